// A broken property found while fuzzing: report it and abort, which libFuzzer
// records as a crash with its input.
#ifndef TOVELANDRIX_FUZZ_FUZZ_CHECK_H
#define TOVELANDRIX_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

#endif

// The floor process under a JPEG scan: decodes the whole file and exits. The
// whole `timing-adjust engine` process on the same file is measured against
// it.
#include <cstdio>
#include <string>

#include "jpeg_floor.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: utl_bench_jpeg_floor FILE.jpg\n");
        return 2;
    }
    std::string error;
    if (!tovelandrix::bench::decode_jpeg_rows(argv[1], &error)) {
        std::fprintf(stderr, "utl_bench_jpeg_floor: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

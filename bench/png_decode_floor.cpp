// The floor process under a PNG scan: decodes the file and exits. The whole
// `timing-adjust engine` process on the same file is measured against it.
#include <cstdio>
#include <string>

#include "png_floor.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: utl_bench_png_floor FILE.png\n");
        return 2;
    }
    std::string error;
    if (!tovelandrix::bench::decode_png_rows(argv[1], &error)) {
        std::fprintf(stderr, "utl_bench_png_floor: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Decoding a PNG with libpng and doing nothing else: every row into one
// reused buffer. The floor that any analysis of a PNG scan stands on.
#ifndef TOVELANDRIX_BENCH_PNG_FLOOR_H
#define TOVELANDRIX_BENCH_PNG_FLOOR_H

#include <string>

namespace tovelandrix::bench {

// Decodes the whole file; false with a message in *error when libpng cannot.
bool decode_png_rows(const std::string& path, std::string* error);

}  // namespace tovelandrix::bench

#endif

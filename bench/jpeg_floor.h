// Decoding a JPEG with libjpeg-turbo to gray and doing nothing else: every
// row into one reused buffer. What a JPEG scan costs decoded whole.
#ifndef TOVELANDRIX_BENCH_JPEG_FLOOR_H
#define TOVELANDRIX_BENCH_JPEG_FLOOR_H

#include <string>

namespace tovelandrix::bench {

// Decodes the whole file; false with a message in *error when libjpeg cannot.
bool decode_jpeg_rows(const std::string& path, std::string* error);

}  // namespace tovelandrix::bench

#endif

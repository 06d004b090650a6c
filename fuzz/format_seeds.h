// Scan-file seeds in the formats written here byte by byte or through the
// codec libraries: JPEG (libjpeg), bilevel CCITT Group 4 TIFF (libtiff), and
// PDF pages holding the image raw, as DCT, CCITT and JBIG2 data (with
// globals), under Flate with either predictor, LZW with and without early
// change, the ASCII filters and chains of them, on a page inside nested page
// tree nodes and inside forms drawn by forms; pages that show their image
// mirrored or turned by /Rotate, images made negative by /Decode, and a JPEG
// turned by its EXIF orientation.
#ifndef TOVELANDRIX_FUZZ_FORMAT_SEEDS_H
#define TOVELANDRIX_FUZZ_FORMAT_SEEDS_H

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovelandrix::fuzz {

// Writes the seeds of a gray picture of width x height 600-dpi pixels into
// dir, named "<prefix>-<format>", each the option byte then the file.
void write_format_seeds(const std::filesystem::path& dir, const std::string& prefix, int width, int height,
                        const std::vector<std::uint8_t>& pixels);

}  // namespace tovelandrix::fuzz

#endif

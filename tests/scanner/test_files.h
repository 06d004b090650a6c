// Writes small image files for the scanner tests through libpng and libtiff,
// and raw bytes for the files no encoder would write.
#ifndef TOVELANDRIX_TESTS_SCANNER_TEST_FILES_H
#define TOVELANDRIX_TESTS_SCANNER_TEST_FILES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovelandrix::testing {

// A fresh directory, removed with everything in it when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Samples are interleaved per pixel, row after row; 16-bit values where the
// depth is 16, indices for a palette image.
struct png_options {
    int colour_type = 0;  // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    bool interlaced = false;
    std::optional<std::uint32_t> pixels_per_unit;  // pHYs, both directions
    int phys_unit = 1;                             // PNG_RESOLUTION_METER or _UNKNOWN
    std::vector<std::uint8_t> palette_rgb;         // 3 bytes per entry
};
void write_png(const std::string& path, int width, int height, const std::vector<std::uint16_t>& samples,
               const png_options& options);

struct tiff_options {
    int photometric = 1;  // PHOTOMETRIC_*
    int bits = 8;
    int samples_per_pixel = 1;
    int compression = 1;  // COMPRESSION_*
    bool tiled = false;
    int tile_size = 16;
    int rows_per_strip = 5;
    std::optional<float> resolution;  // both directions
    int resolution_unit = 2;          // RESUNIT_*
    std::vector<std::uint16_t> colour_map;  // 3 x 256 entries for a palette image
    int predictor = 1;                      // PREDICTOR_NONE or _HORIZONTAL (LZW, Deflate)
    bool big_endian = false;                // "MM" byte order instead of the host's
};
void write_tiff(const std::string& path, int width, int height, const std::vector<std::uint16_t>& samples,
                const tiff_options& options);

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// One PNG chunk with its length and CRC.
std::string png_chunk(const std::string& type, const std::string& data);
std::string big_endian32(std::uint32_t v);

}  // namespace tovelandrix::testing

#endif

// The format readers behind load_gray_image, and what they share.
#ifndef TOVELANDRIX_HOST_IMAGE_READERS_H
#define TOVELANDRIX_HOST_IMAGE_READERS_H

#include <cstdint>
#include <memory>
#include <string>

#include "gray_image.h"
#include "random_access_file.h"

namespace tovelandrix::host::detail {

// A load failure: image_load_error with the message "<path>: <reason>".
[[noreturn]] void fail(const std::string& path, const std::string& reason);

// Refuses zero dimensions and anything beyond gray_image_max_dimension, so
// that nothing is allocated for an absurd header.
void check_dimensions(const std::string& path, std::uint64_t width, std::uint64_t height);

// Refuses a stated resolution more than 0.1 % away from 600 dpi in either
// direction, unless the options say to take the pixels as 600-dpi pixels.
// A file that states no resolution passes.
void check_resolution(const std::string& path, double x_dpi, double y_dpi, const image_load_options& options);

// Each reader decodes the file load_gray_image opened and recognised.
using scan_file = std::shared_ptr<const random_access_file>;
std::shared_ptr<const gray_image> read_png(const scan_file& file, const image_load_options& options);
std::shared_ptr<const gray_image> read_tiff(const scan_file& file, const image_load_options& options);
std::shared_ptr<const gray_image> read_pgm(const scan_file& file, const image_load_options& options);

}  // namespace tovelandrix::host::detail

#endif

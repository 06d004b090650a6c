// Writing gray images as PNG files, into an output file the caller commits.
#ifndef TOVELANDRIX_HOST_PNG_WRITER_H
#define TOVELANDRIX_HOST_PNG_WRITER_H

#include "gray_image.h"
#include "gray_rows.h"
#include "output_file.h"

namespace tovelandrix::host {

// 600 dpi, as the pHYs chunk states it.
constexpr unsigned int png_600dpi_px_per_metre = 23622;

// rows are 8-bit gray (8-bit RGB when rows.channels is 3), or packed 1-bit
// gray (a set bit white) when bit_depth is 1; px_per_metre 0 states no
// resolution. Throws output_file_error.
void write_png(const gray_rows& rows, output_file& out, unsigned int px_per_metre, int bit_depth = 8);

// Writes the image as an 8-bit gray PNG stating this resolution (none when
// 0) into out's temporary file, which the caller then commits (or drops);
// throws output_file_error.
void write_gray_png(const gray_image& image, double dots_per_inch, output_file& out);

}  // namespace tovelandrix::host

#endif

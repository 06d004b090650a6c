// The nominal chart as a file, as 'timing-adjust chart' writes it and the
// Python module's write_printable_chart: the file's extension chooses the
// vector PDF to print at true size or a 600-dpi raster. Both are written
// through host/output, so a failure leaves what was there untouched.
#ifndef TIMING_ADJUST_CHART_FILE_H
#define TIMING_ADJUST_CHART_FILE_H

#include <string>

#include "chart_terms.h"

namespace timing_adjust {

struct written_chart {
    bool printable_pdf = false;  // else a raster of width x height pixels
    int width = 0;
    int height = 0;
};

// Writes the chart of kind on paper p to path: .pdf (the vector chart with
// its printing note, drawn by the overlay module), .png, .tif, .tiff or
// .pgm (a 600-dpi raster), whatever the case of the extension. Throws
// usage_failure for another extension, output_file_error when the file
// cannot be written, std::runtime_error when the overlay module cannot be
// loaded.
written_chart write_chart_file(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                               const std::string& path);

}  // namespace timing_adjust

#endif

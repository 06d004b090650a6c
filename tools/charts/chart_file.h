// The nominal chart as a file, as 'timing-adjust chart' writes it and the
// Python module's write_printable_chart: the vector PDF to print at true
// size or a 600-dpi raster. Both are written through host/output, so a
// failure leaves what was there untouched.
#ifndef TIMING_ADJUST_CHART_FILE_H
#define TIMING_ADJUST_CHART_FILE_H

#include <string>

#include "chart_terms.h"
#include "output_file.h"

namespace timing_adjust {

struct written_chart {
    bool printable_pdf = false;  // else a raster of width x height pixels
    int width = 0;
    int height = 0;
};

// The format a file name's extension names, whatever its case: "pdf",
// "png", "tiff" (.tif or .tiff) or "pgm". Throws usage_failure for another.
std::string chart_format_of_name(const std::string& path);

// Writes the chart of kind on paper p into out (not committed) in format
// ("pdf": the vector chart with its printing note, drawn by the overlay
// module; "png", "tiff" or "pgm": a 600-dpi raster). Throws output_file_error
// when it cannot be written, std::runtime_error when the overlay module
// cannot be loaded.
written_chart write_chart(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p, const std::string& format,
                          tovelandrix::host::output_file& out);

// The same into the file path, in the format its extension names, put in
// place when complete.
written_chart write_chart_file(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                               const std::string& path);

}  // namespace timing_adjust

#endif

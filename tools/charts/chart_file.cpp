/*
 * Turns a chart kind and paper into a file. The extension picks the format, and write_chart either
 * draws the printable PDF or renders a nominal raster and encodes it into an uncommitted output.
 * write_chart_file commits that output only once writing has returned.
 */
#include "chart_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "chart_synth.h"
#include "cli_failure.h"
#include "file_name_text.h"
#include "image_writer.h"
#include "loaded_overlay.h"
#include "output_set.h"

namespace timing_adjust {

std::string chart_format_of_name(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The extension is lowercased first, so "Chart.TIFF" gives ".tiff" and then "tiff", and ".PNG"
    // matches like ".png".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".pdf") return "pdf";
    if (ext == ".png") return "png";
    if (ext == ".tif" || ext == ".tiff") return "tiff";
    if (ext == ".pgm") return "pgm";
    throw usage_failure(tovelandrix::host::file_name_text(path) +
                        ": unknown output type (expected .pdf, .png, .tif or .pgm)");
}

written_chart write_chart(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p, const std::string& format,
                          tovelandrix::host::output_file& out) {
    using namespace tovelandrix::host;
    written_chart written;
    try {
        // The PDF path returns before any rendering, so width and height keep their zero defaults.
        if (format == "pdf") {
            write_printable_chart_loaded(kind, p, out);
            written.printable_pdf = true;
            return written;
        }
        chart_params params;  // nominal: no misalignment, clean black on white
        params.kind = kind;
        params.paper = p;
        const auto image = render_chart(params);
        write_image(*image, out, image_format_from_name(format));
        written.width = image->width();
        written.height = image->height();
    } catch (const synth_error& e) {
        throw usage_failure(e.what());
    }
    return written;
}

written_chart write_chart_file(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                               const std::string& path) {
    const std::string format = chart_format_of_name(path);
    tovelandrix::host::output_set outputs;
    const written_chart written = write_chart(kind, p, format, outputs.add(path));
    // Reached only when write_chart returned without throwing.
    outputs.commit();
    return written;
}

}  // namespace timing_adjust

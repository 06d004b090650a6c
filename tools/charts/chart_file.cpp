#include "chart_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "chart_synth.h"
#include "cli_failure.h"
#include "image_writer.h"
#include "loaded_overlay.h"

namespace timing_adjust {
namespace {

std::string lower_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

written_chart write_chart_file(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                               const std::string& path) {
    using namespace tovelandrix::host;
    const std::string ext = lower_extension(path);
    written_chart written;
    try {
        if (ext == ".pdf") {
            write_printable_chart_loaded(kind, p, path);
            written.printable_pdf = true;
            return written;
        }
        if (ext != ".png" && ext != ".tif" && ext != ".tiff" && ext != ".pgm") {
            throw usage_failure(path + ": unknown output type (expected .pdf, .png, .tif or .pgm)");
        }
        chart_params params;  // nominal: no misalignment, clean black on white
        params.kind = kind;
        params.paper = p;
        const auto image = render_chart(params);
        write_image(*image, path, image_format_from_path(path));
        written.width = image->width();
        written.height = image->height();
    } catch (const synth_error& e) {
        throw usage_failure(e.what());
    }
    return written;
}

}  // namespace timing_adjust

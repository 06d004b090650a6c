#include "scan_input.h"

#include <cmath>

#include "cli_failure.h"
#include "paper_format.h"
#include "probe_windows.h"

namespace timing_adjust {
namespace {

using tovelandrix::host::format_of;
using tovelandrix::host::paper;

// A chart scan covers the whole sheet. Anything much smaller than the
// smaller sheet is another picture, or a scan at a lower resolution; the
// margin leaves room for scans cropped a little inside the sheet.
constexpr double smallest_share_of_sheet = 0.8;

// Kept around each probe window: the edge finder reads the window alone, and
// the margin keeps a finder reading a few pixels more from decoding the scan
// again.
constexpr int probe_window_margin = 16;

std::vector<tovelandrix::host::pixel_rect> probe_window_blocks() {
    std::vector<tovelandrix::host::pixel_rect> blocks;
    for (const tovelandrix::host::probe_window& w : tovelandrix::host::all_probe_windows()) {
        blocks.push_back({w.pixels.x - probe_window_margin, w.pixels.y - probe_window_margin,
                          w.pixels.width + 2 * probe_window_margin, w.pixels.height + 2 * probe_window_margin});
    }
    return blocks;
}

}  // namespace

std::shared_ptr<const tovelandrix::host::gray_image> load_scan(const std::string& path, bool assume_600dpi, int page,
                                                               bool windows_only) {
    std::shared_ptr<const tovelandrix::host::gray_image> image;
    try {
        tovelandrix::host::image_load_options options;
        options.assume_600dpi = assume_600dpi;
        options.page = page;
        if (windows_only) options.keep_only = probe_window_blocks();
        image = tovelandrix::host::load_gray_image(path, options);
    } catch (const tovelandrix::host::image_load_error& e) {
        throw usage_failure(e.what());
    }
    check_scan_size(*image, path);
    return image;
}

void check_scan_size(const tovelandrix::host::gray_image& image, const std::string& path) {
    const auto& a3 = format_of(paper::a3);
    const auto& ledger = format_of(paper::ledger_11x17);
    const int min_w = static_cast<int>(std::ceil(smallest_share_of_sheet * std::min(a3.width_px, ledger.width_px)));
    const int min_h = static_cast<int>(std::ceil(smallest_share_of_sheet * std::min(a3.length_px, ledger.length_px)));
    if (image.width() < min_w || image.height() < min_h) {
        throw usage_failure(path + ": image of " + std::to_string(image.width()) + " x " +
                            std::to_string(image.height()) +
                            " pixels is too small for a 600-dpi scan of a chart sheet (at least " +
                            std::to_string(min_w) + " x " + std::to_string(min_h) + " pixels)");
    }
}

}  // namespace timing_adjust

#include "scan_input.h"

#include <cmath>

#include "cli_failure.h"
#include "paper_format.h"

namespace timing_adjust {
namespace {

using tovelandrix::host::format_of;
using tovelandrix::host::paper;

// A chart scan covers the whole sheet. Anything much smaller than the
// smaller sheet is another picture, or a scan at a lower resolution; the
// margin leaves room for scans cropped a little inside the sheet.
constexpr double smallest_share_of_sheet = 0.8;

}  // namespace

std::shared_ptr<const tovelandrix::host::gray_image> load_scan(const std::string& path, bool assume_600dpi, int page) {
    std::shared_ptr<const tovelandrix::host::gray_image> image;
    try {
        tovelandrix::host::image_load_options options;
        options.assume_600dpi = assume_600dpi;
        options.page = page;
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

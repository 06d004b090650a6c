/*
 * Decides a DP scan's paper from its pixel size against each paper's sheet at the scan's
 * resolution, reconciles that with a paper the caller gave, and refuses a reference and target on
 * different papers; each refusal is a usage_failure that starts with the caller's lead.
 */
#include "dp_paper.h"

#include <cmath>
#include <cstdlib>

#include "cli_failure.h"
#include "file_name_text.h"
#include "paper_format.h"
#include "vocabulary.h"

namespace timing_adjust {
namespace {

// A sheet's pixels at dpi; 600 dpi is the papers' own pixel size.
int pixels_at(int pixels_600dpi, double dpi) {
    // Exact 600 dpi skips the arithmetic; otherwise it rounds to the nearest pixel: 7016 pixels at
    // 300 dpi give 3508.
    return dpi == 600 ? pixels_600dpi : static_cast<int>(std::lround(pixels_600dpi * dpi / 600));
}

std::string sheet_sizes(double dpi) {
    std::string text;
    for (const paper_word& w : paper_words) {
        const tovelandrix::host::paper_format& f = tovelandrix::host::format_of(w.paper);
        // Each paper in paper_words order becomes "name (w x h)", with " or " only between
        // entries.
        text += std::string(text.empty() ? "" : " or ") + w.name + " (" + std::to_string(pixels_at(f.width_px, dpi)) +
                " x " + std::to_string(pixels_at(f.length_px, dpi)) + ")";
    }
    return text;
}

std::string dpi_text(double dpi) { return std::to_string(std::lround(dpi)) + " dpi"; }

}  // namespace

std::optional<tovelandrix::host::paper> paper_of_size(const tovelandrix::host::gray_image& scan, double dpi) {
    for (const paper_word& w : paper_words) {
        const tovelandrix::host::paper_format& f = tovelandrix::host::format_of(w.paper);
        // Within 2 %: fifty times the difference may not exceed the sheet's size, so a 3508-pixel
        // side accepts 3438 to 3578.
        const auto near = [](int size, int sheet) { return std::abs(size - sheet) * 50 <= sheet; };
        // The first paper whose width and height both fit wins; width is compared only with width
        // and height with length.
        if (near(scan.width(), pixels_at(f.width_px, dpi)) && near(scan.height(), pixels_at(f.length_px, dpi))) {
            return w.paper;
        }
    }
    return std::nullopt;
}

tovelandrix::host::paper dp_scan_paper(std::optional<tovelandrix::host::paper> given, const std::string& path,
                                       const tovelandrix::host::gray_image& scan, double dpi,
                                       const dp_paper_words& words) {
    const std::optional<tovelandrix::host::paper> found = paper_of_size(scan, dpi);
    const std::string size = std::to_string(scan.width()) + " x " + std::to_string(scan.height()) + " pixels";
    // A given paper that contradicts the size is refused, not silently overridden.
    if (found && given && *found != *given) {
        throw usage_failure(std::string(words.lead) + words.paper_argument + " " + name_of(*given) +
                            " contradicts the scans: " + tovelandrix::host::file_name_text(path) + " is " + size + ", the sheet of " + name_of(*found) +
                            " at " + dpi_text(dpi));
    }
    if (found) return *found;
    // A given paper is used only when the size names none.
    if (given) return *given;
    throw usage_failure(std::string(words.lead) + tovelandrix::host::file_name_text(path) + " is " + size + ", the sheet of no paper at " + dpi_text(dpi) +
                        " (" + sheet_sizes(dpi) + "); give " + words.paper_argument);
}

void check_same_paper(const std::string& reference, tovelandrix::host::paper reference_paper,
                      const std::string& target, tovelandrix::host::paper target_paper, const dp_paper_words& words) {
    // Compares papers already decided, so dp_scan_paper must run first for each scan.
    if (reference_paper != target_paper) {
        throw usage_failure(std::string(words.lead) + "the reference " + tovelandrix::host::file_name_text(reference) + " is a sheet of " +
                            name_of(reference_paper) + ", the target " + tovelandrix::host::file_name_text(target) + " one of " + name_of(target_paper));
    }
}

}  // namespace timing_adjust

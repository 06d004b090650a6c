#include "dp_paper.h"

#include <cstdlib>

#include "cli_failure.h"
#include "file_name_text.h"
#include "paper_format.h"
#include "vocabulary.h"

namespace timing_adjust {
namespace {

std::string sheet_sizes() {
    std::string text;
    for (const paper_word& w : paper_words) {
        const tovelandrix::host::paper_format& f = tovelandrix::host::format_of(w.paper);
        text += std::string(text.empty() ? "" : " or ") + w.name + " (" + std::to_string(f.width_px) + " x " +
                std::to_string(f.length_px) + ")";
    }
    return text;
}

}  // namespace

std::optional<tovelandrix::host::paper> paper_of_size(const tovelandrix::host::gray_image& scan) {
    for (const paper_word& w : paper_words) {
        const tovelandrix::host::paper_format& f = tovelandrix::host::format_of(w.paper);
        const auto near = [](int size, int sheet) { return std::abs(size - sheet) * 50 <= sheet; };
        if (near(scan.width(), f.width_px) && near(scan.height(), f.length_px)) return w.paper;
    }
    return std::nullopt;
}

tovelandrix::host::paper dp_scan_paper(std::optional<tovelandrix::host::paper> given, const std::string& path,
                                       const tovelandrix::host::gray_image& scan, const dp_paper_words& words) {
    const std::optional<tovelandrix::host::paper> found = paper_of_size(scan);
    const std::string size = std::to_string(scan.width()) + " x " + std::to_string(scan.height()) + " pixels";
    if (found && given && *found != *given) {
        throw usage_failure(std::string(words.lead) + words.paper_argument + " " + name_of(*given) +
                            " contradicts the scans: " + tovelandrix::host::file_name_text(path) + " is " + size + ", the sheet of " + name_of(*found) +
                            " at 600 dpi");
    }
    if (found) return *found;
    if (given) return *given;
    throw usage_failure(std::string(words.lead) + tovelandrix::host::file_name_text(path) + " is " + size + ", the sheet of no paper at 600 dpi (" +
                        sheet_sizes() + "); give " + words.paper_argument);
}

void check_same_paper(const std::string& reference, tovelandrix::host::paper reference_paper,
                      const std::string& target, tovelandrix::host::paper target_paper, const dp_paper_words& words) {
    if (reference_paper != target_paper) {
        throw usage_failure(std::string(words.lead) + "the reference " + tovelandrix::host::file_name_text(reference) + " is a sheet of " +
                            name_of(reference_paper) + ", the target " + tovelandrix::host::file_name_text(target) + " one of " + name_of(target_paper));
    }
}

}  // namespace timing_adjust

// Running the library's chart analyses on a scan through the image-backed
// scanner, and what each probe did.
#ifndef TIMING_ADJUST_CHART_ANALYSIS_H
#define TIMING_ADJUST_CHART_ANALYSIS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expected_results.h"
#include "gray_image.h"
#include "image_scanner.h"
#include "probe_windows.h"
#include "utl_lib_adjust.h"

namespace timing_adjust {

// One probe as the scanner saw it, tied to its probe table entry.
struct probe_report {
    int entry = -1;     // table entry; -1 if the window matches none (never for the library's own probes)
    std::string group;  // "DESTINATION", "SET_DIR", "H_REAR", "V_TOP", "H_FRONT", "V_BOTTOM"
    tovelandrix::host::pixel_window window;  // the pixels requested
    unsigned edge_dir = 0;
    unsigned code = 0;                        // the scanner's code, 0 when found
    std::optional<unsigned> position_tenths;  // when found
    tovelandrix::DVC_SCN_CALIB_POSI_ATTR_ attr{};  // the window as the facade received it
    int row = -1;  // the table row whose entry it is; -1 with entry
};

struct chart_analysis {
    std::string scan_path;
    int page = 1;  // the page of the scan file, from 1
    std::shared_ptr<const tovelandrix::host::gray_image> image;
    tovelandrix::host::probe_table table = tovelandrix::host::probe_table::engine;
    unsigned int code = 0;
    tovelandrix::_utl_lib_adjust_edge_info edge_info{};
    std::vector<probe_report> probes;
    std::vector<int> planned_entries;  // the entries this analysis probes when nothing fails
};

struct engine_analysis : chart_analysis {
    bool full_chart = true;
    std::optional<tovelandrix::_utl_lib_adjust_engine_result> result;  // when code is 0
};

// The engine analysis (full chart, or the reduced set) and, when it answers
// 0, the engine adjustment. The scanner must be the installed backend.
engine_analysis run_engine_analysis(tovelandrix::host::image_scanner& scanner, std::string scan_path,
                                    std::shared_ptr<const tovelandrix::host::gray_image> image, bool full_chart);

// The DP analysis of one chart on the given paper (destination 0 or 1).
chart_analysis run_dp_analysis(tovelandrix::host::image_scanner& scanner, std::string scan_path,
                               std::shared_ptr<const tovelandrix::host::gray_image> image, unsigned int destination);

struct dp_pair_analysis {
    chart_analysis reference;
    chart_analysis target;
    tovelandrix::host::onestep_sizes steps;
    std::optional<tovelandrix::_utl_lib_adjust_dp_result> result;  // when both analyses answer 0
};

// Both DP analyses on the same paper and, when both answer 0, the DP
// adjustment with the scanner answering the given one-step sizes.
dp_pair_analysis run_dp_pair(tovelandrix::host::image_scanner& scanner, std::string reference_path,
                             std::shared_ptr<const tovelandrix::host::gray_image> reference,
                             std::string target_path, std::shared_ptr<const tovelandrix::host::gray_image> target,
                             unsigned int destination, const tovelandrix::host::onestep_sizes& steps);

// The probe table row the analysis used.
int analysis_row(const chart_analysis& analysis);

// The planned windows of that row that no probe reached.
std::vector<tovelandrix::host::probe_window> unprobed_windows(const chart_analysis& analysis);

// The group of a probe window, as the command names it.
std::string group_name(const tovelandrix::host::probe_window& window);

}  // namespace timing_adjust

#endif

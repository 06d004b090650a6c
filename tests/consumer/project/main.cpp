// Runs both analyses and both adjustments through the installed library, on a
// backend that answers every window with the middle of its search range.
#include <cstdio>
#include <cstring>
#include <string>

#include <utl_lib_adjust.h>

#include "scanner_backend.h"

namespace {

// Answers every probe at once with code 0. A window whose ctl[1] is below 2 is placed along x from
// start_x and width, and any other along y from start_y and height.
class centre_backend final : public tovelandrix::host::scanner_backend {
public:
    unsigned int find_edge(const tovelandrix::DVC_SCN_CALIB_POSI_ATTR_& w, unsigned int* pos) override {
        const bool along_x = w.ctl[1] < 2;
        *pos = along_x ? (w.start_x - 1) + w.width * 5 : (w.start_y - 1) + w.height * 5;
        return 0;
    }
    // Fills the same three step sizes whatever the second argument is, so the dp adjustment always
    // gets nonzero steps.
    unsigned int fill_onestep_data(tovelandrix::DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* d, unsigned int) override {
        d->sub_scale_step = 1000;
        d->timing_step = 4233;
        d->center_step = 4233;
        return 0;
    }
};

// Keeps only the most recent trace line, which the destination check compares against the expected
// text.
class line_sink final : public tovelandrix::host::trace_sink {
public:
    void write(int, int, int, const std::string& line) override { last = line; }
    std::string last;
};

int failures = 0;
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    using namespace tovelandrix;
    line_sink sink;
    host::scoped_trace_sink trace_guard(sink);

    // This first analysis must run before backend_guard exists, so that no backend answers the
    // destination probe.
    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_edge_info info;
    // Without a scanner the destination probe fails and says so.
    check(engine.analyze_edge_info(&info, 1) == UTL_LIB_ADJUST_ERR_DESTINATION, "destination code");
    check(sink.last == "utl_lib_adjust_engine_timing::analyze_edge_info check_destination -ERR-\n", "trace line");

    centre_backend backend;
    host::scoped_scanner_backend backend_guard(backend);
    check(engine.analyze_edge_info(&info, 1) == UTL_LIB_ADJUST_OK, "engine analysis");
    check(info.destination == 0 && info.h_front[0] == 6461, "engine record");  // entry 12: 5906 + 1110 / 2
    _utl_lib_adjust_engine_result result;
    check(engine.calc_engine_adjust(info, &result) == UTL_LIB_ADJUST_OK, "engine adjustment");

    utl_lib_adjust_dp_timing dp;
    _utl_lib_adjust_edge_info ref;
    std::memset(&ref, 0, sizeof ref);
    check(dp.analyze_edge_info(&ref) == UTL_LIB_ADJUST_OK, "dp analysis");
    // The steps start at 9, so the zero check below fails if calc_dp_adjust leaves any of them
    // unwritten.
    _utl_lib_adjust_dp_result steps{9, 9, 9};
    // Passing ref as both reference and target gives identical charts, for which every step must
    // be zero.
    check(dp.calc_dp_adjust(ref, ref, &steps, 1) == UTL_LIB_ADJUST_OK, "dp adjustment");
    check(steps.sub_scale == 0 && steps.timing == 0 && steps.center == 0, "dp identical charts");

    std::printf("consumer: timing %d center %d main_scale %d sub_scale %d\n", result.timing, result.center,
                result.main_scale, result.sub_scale);
    return failures == 0 ? 0 : 1;
}

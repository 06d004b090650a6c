// Fuzz target: the chart analyses and the image-data probes against a
// scanner facade whose answers (codes, positions, exceptions) come from the
// fuzz input, then the calculations on whatever the analyses produced.
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_layouts.h"
#include "fuzzed_scanner.h"
#include "quiet_trace.h"
#include "utl_lib_adjust.h"

namespace {

using namespace tovelandrix;
using fuzz::analyses_header;

// True when all n values are zero, and also true when n is 0.
bool all_zero(const unsigned short* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

// Runs the four image-data probes on one attribute and one position taken from the input. dest
// starts at 7 so that a failing check_destination can be seen to leave it alone. A facade
// exception ends the checks without a failure.
void fuzz_probes(fuzz::fuzz_input& in, const analyses_header& h) {
    const auto attr = in.take<_utl_lib_calib_posi_attr>();
    utl_lib_adjust_image_data probe;
    unsigned int pos = in.take<std::uint32_t>();
    unsigned int dest = 7;
    try {
        probe.get_calib_posi_data(attr, &pos);
        const unsigned int set_dir = probe.check_original_set_dir(attr);
        FUZZ_CHECK(set_dir == 0 || set_dir == UTL_LIB_ADJUST_ERR_SET_DIR);
        const unsigned int page = probe.page_check(attr);
        FUZZ_CHECK(page == 0 || page == UTL_LIB_ADJUST_ERR_PAGE);
        const unsigned int rc = probe.check_destination(attr, &pos, &dest, h.near_a, h.near_b);
        // On success dest is 0 or 1; on the destination error it must still be 7.
        FUZZ_CHECK(rc == 0 ? dest <= 1 : rc == UTL_LIB_ADJUST_ERR_DESTINATION && dest == 7);
    } catch (const fuzz::fuzzed_facade_error&) {
    }
}

void fuzz_engine_analysis(fuzz::fuzz_input& in, const analyses_header& h, _utl_lib_adjust_edge_info& info) {
    fuzz::fuzzed_scanner scanner(in);
    host::scoped_scanner_backend installed(scanner);
    fuzz::counting_trace trace;
    unsigned int rc = 0;
    try {
        rc = utl_lib_adjust_engine_timing().analyze_edge_info(&info, h.full_chart);
    } catch (const fuzz::fuzzed_facade_error&) {
        // A facade exception must come before any trace line has been written.
        FUZZ_CHECK(trace.lines == 0);
        return;
    }
    FUZZ_CHECK(rc == 0 || rc == 8 || rc == 9 || rc == 10 || rc == 11 || rc == 42 || rc == 255);
    FUZZ_CHECK(trace.lines == (rc == 0 ? 0 : 1));
    // On the destination error the whole edge info is zeroed, whatever the input put there.
    if (rc == UTL_LIB_ADJUST_ERR_DESTINATION) {
        _utl_lib_adjust_edge_info zero;
        std::memset(&zero, 0, sizeof zero);
        FUZZ_CHECK(std::memcmp(&info, &zero, sizeof zero) == 0);
        return;
    }
    FUZZ_CHECK(info.destination <= 1);
    if (rc != 0) return;
    // A full chart (full_chart 1) takes 24 probes and any other chart takes 7. In the latter case
    // the fields that have no probe stay zero.
    FUZZ_CHECK(scanner.probes == (h.full_chart == 1 ? 24u : 7u));
    if (h.full_chart != 1) {
        FUZZ_CHECK(all_zero(info.v_top + 3, 3) && all_zero(info.v_bottom, 6));
        FUZZ_CHECK(all_zero(info.h_front + 1, 4) && all_zero(info.h_rear + 1, 4));
    }
}

void fuzz_dp_analysis(fuzz::fuzz_input& in, const analyses_header& h, _utl_lib_adjust_edge_info& info) {
    fuzz::fuzzed_scanner scanner(in);
    host::scoped_scanner_backend installed(scanner);
    fuzz::counting_trace trace;
    // The destination comes from the header before the snapshot is taken, so the checks below
    // compare against that value.
    info.destination = h.dp_destination;
    const _utl_lib_adjust_edge_info before = info;
    unsigned int rc = 0;
    try {
        rc = utl_lib_adjust_dp_timing().analyze_edge_info(&info);
    } catch (const fuzz::fuzzed_facade_error&) {
        FUZZ_CHECK(trace.lines == 0);
        return;
    }
    FUZZ_CHECK(rc == 0 || rc == 8 || rc == 9 || rc == 10 || rc == 11 || rc == 18 || rc == 42);
    FUZZ_CHECK(trace.lines == (rc == 0 ? 0 : 1));
    // Fields the DP analysis never writes keep what the caller put there.
    FUZZ_CHECK(std::memcmp(info.v_top + 3, before.v_top + 3, 3 * sizeof(short)) == 0);
    FUZZ_CHECK(std::memcmp(info.v_bottom + 3, before.v_bottom + 3, 3 * sizeof(short)) == 0);
    FUZZ_CHECK(std::memcmp(info.h_front + 1, before.h_front + 1, 4 * sizeof(short)) == 0);
    FUZZ_CHECK(std::memcmp(info.h_rear + 1, before.h_rear + 1, 4 * sizeof(short)) == 0);
    FUZZ_CHECK(info.destination == before.destination);
    // A set-direction error leaves the whole struct untouched.
    if (rc == UTL_LIB_ADJUST_ERR_SET_DIR) FUZZ_CHECK(std::memcmp(&info, &before, sizeof info) == 0);
    if (rc == 0) FUZZ_CHECK(scanner.probes == 9);
}

void fuzz_dp_adjust(fuzz::fuzz_input& in, const analyses_header& h, const _utl_lib_adjust_edge_info& reference,
                    const _utl_lib_adjust_edge_info& target) {
    fuzz::fuzzed_scanner scanner(in);
    host::scoped_scanner_backend installed(scanner);
    _utl_lib_adjust_dp_result result;
    // The 0x5A fill makes any write into result show up against untouched.
    std::memset(&result, 0x5A, sizeof result);
    const _utl_lib_adjust_dp_result untouched = result;
    try {
        FUZZ_CHECK(utl_lib_adjust_dp_timing().calc_dp_adjust(reference, target, &result, h.calc_enable) == 0);
    } catch (const fuzz::fuzzed_facade_error&) {
        // Nothing is written before the facade has answered.
        FUZZ_CHECK(std::memcmp(&result, &untouched, sizeof result) == 0);
    }
    // Exactly one onestep request is made, whether calc_dp_adjust returned or threw.
    FUZZ_CHECK(scanner.onestep_requests == 1);
    if (h.calc_enable == 0) FUZZ_CHECK(std::memcmp(&result, &untouched, sizeof result) == 0);
}

}  // namespace

// The input is read in a fixed order: the header, the two edge infos, then the scanner answers for
// the probes, the two analyses and the DP adjustment. The engine and DP infos feed calc_dp_adjust,
// and calc_engine_adjust runs at the end on whatever the engine analysis left, whether or not it
// succeeded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fuzz_input in(data, size);
    const auto h = in.take<analyses_header>();
    auto engine_info = in.take<_utl_lib_adjust_edge_info>();
    auto dp_info = in.take<_utl_lib_adjust_edge_info>();
    {
        // This scanner's scope covers only the probes and ends before the engine analysis installs
        // its own.
        fuzz::fuzzed_scanner scanner(in);
        host::scoped_scanner_backend installed(scanner);
        fuzz_probes(in, h);
    }
    fuzz_engine_analysis(in, h, engine_info);
    fuzz_dp_analysis(in, h, dp_info);
    fuzz_dp_adjust(in, h, engine_info, dp_info);
    _utl_lib_adjust_engine_result result;
    utl_lib_adjust_engine_timing().calc_engine_adjust(engine_info, &result);
    return 0;
}

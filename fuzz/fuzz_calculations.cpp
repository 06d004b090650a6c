// Fuzz target: arbitrary records, formula arguments, step data and
// calc_enable through every calculation of the library.
//
// Input: reference record, target record (48 bytes each), formula
// arguments, step sizes, flags and a result record to start from.
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_layouts.h"
#include "quiet_trace.h"
#include "scripted_scanner.h"
#include "utl_lib_adjust.h"

namespace {

using namespace tovelandrix;
using namespace tovelandrix::fuzz;

// Compares raw bytes, so padding bytes inside a record count as well as its fields.
bool same(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// Runs every formula on the reference record with the fuzzed arguments; only the angle and margin
// outputs are checked, and the other calls must just return.
void fuzz_formulas(const _utl_lib_adjust_edge_info& info, const formula_arguments& args,
                   const _utl_lib_adjust_engine_result& start) {
    utl_lib_adjust_calc_impl calc;
    short timing = 0;
    short center = 0;
    double scale = 0.0;
    short angle[4] = {};
    calc.calc_timing(info, &timing, args.ref_pos);
    calc.calc_center(info, &center, args.paper_width);
    calc.calc_main_scale(info, &scale, args.main_span);
    // Writes into the same scale as the main-scale call, so only the sub-scale value is left;
    // neither is checked.
    calc.calc_sub_scale(info, &scale, args.sub_span);
    calc.calc_angle(info, angle, args.probe_origin);
    // angle[3] takes the top term again, so it always mirrors angle[0].
    FUZZ_CHECK(static_cast<std::uint16_t>(angle[3]) == static_cast<std::uint16_t>(-angle[0]));

    // Starts from the fuzzed record so that calc_margin meets arbitrary prior contents.
    _utl_lib_adjust_engine_result result = start;
    calc.calc_margin(info, &result, args.paper_width, args.paper_length);
    // Every byte before margin must still be what start held, so calc_margin writes only from
    // margin onward.
    FUZZ_CHECK(same(&result, &start, offsetof(_utl_lib_adjust_engine_result, margin)));
}

// Runs the whole engine adjustment on one record twice, once from the fuzzed start and once from a
// zeroed record; both calls must return UTL_LIB_ADJUST_OK.
void fuzz_engine_adjust(const _utl_lib_adjust_edge_info& info, const _utl_lib_adjust_engine_result& start) {
    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_engine_result from_start = start;
    _utl_lib_adjust_engine_result from_zero;
    // memset clears every byte, padding included, which the byte comparison below relies on.
    std::memset(&from_zero, 0, sizeof from_zero);
    FUZZ_CHECK(engine.calc_engine_adjust(info, &from_start) == UTL_LIB_ADJUST_OK);
    FUZZ_CHECK(engine.calc_engine_adjust(info, &from_zero) == UTL_LIB_ADJUST_OK);
    // What the record held before is never read.
    FUZZ_CHECK(same(&from_start, &from_zero, sizeof from_zero));
    // Every 16-bit input stays inside these ranges: nothing is clipped or wrapped.
    FUZZ_CHECK(from_zero.main_scale >= -10588 && from_zero.main_scale <= 12588);
    FUZZ_CHECK(from_zero.sub_scale >= -10588 && from_zero.sub_scale <= 12588);
    // The ten remaining outputs: timing, center, four angles and four margins, all held to the
    // same bound.
    const short lengths[] = {from_zero.timing,    from_zero.center,    from_zero.angle[0],  from_zero.angle[1],
                             from_zero.angle[2],  from_zero.angle[3],  from_zero.margin[0], from_zero.margin[1],
                             from_zero.margin[2], from_zero.margin[3]};
    for (short v : lengths) FUZZ_CHECK(v >= -13871 && v <= 13871);
}

// Runs the DP adjustment twice on the same pair, with one-step data answered by the scripted
// scanner installed here.
void fuzz_dp_adjust(const _utl_lib_adjust_edge_info& reference, const _utl_lib_adjust_edge_info& target,
                    const dp_arguments& args) {
    host::scripted_scanner scanner;
    host::scoped_scanner_backend installed(scanner);
    // With bit 0 of steps_answered clear, no step sizes are scripted, so the scanner's unscripted
    // answer is what DP gets.
    if (args.steps_answered & 1) scanner.set_onestep(args.sub_scale_step, args.timing_step, args.center_step);
    utl_lib_adjust_dp_timing dp;
    _utl_lib_adjust_dp_result first;
    _utl_lib_adjust_dp_result second;
    // 0x5A marks bytes the call leaves alone; the zeroed second record gives the same inputs a
    // different starting content.
    std::memset(&first, 0x5A, sizeof first);
    std::memset(&second, 0, sizeof second);
    const _utl_lib_adjust_dp_result untouched = first;
    FUZZ_CHECK(dp.calc_dp_adjust(reference, target, &first, args.calc_enable) == UTL_LIB_ADJUST_OK);
    FUZZ_CHECK(dp.calc_dp_adjust(reference, target, &second, args.calc_enable) == UTL_LIB_ADJUST_OK);
    // Each call asks for one-step data exactly once, even when calc_enable is 0.
    FUZZ_CHECK(scanner.onestep_calls().size() == 2);
    // With calc_enable 0 the record must be byte-for-byte as before; otherwise both starting
    // contents must give identical bytes.
    if (args.calc_enable == 0) {
        FUZZ_CHECK(same(&first, &untouched, sizeof first));
    } else {
        FUZZ_CHECK(same(&first, &second, sizeof first));
    }
}

void fuzz_conversions(const convert_arguments& args) {
    // The engine table accepts rows 0 and 1 with entries 0 to 22, the DP table the same rows with
    // entries 0 to 8; entry 12, for example, is accepted by the engine table only.
    const bool in_engine = args.row < 2 && args.entry < 23;
    const bool in_dp = args.row < 2 && args.entry < 9;
    _utl_lib_calib_posi_attr engine_attr;
    _utl_lib_calib_posi_attr dp_attr;
    std::memset(&engine_attr, 0xA5, sizeof engine_attr);
    std::memset(&dp_attr, 0xA5, sizeof dp_attr);
    utl_lib_adjust_engine_timing().edge_param_convert(&engine_attr, args.row, args.entry);
    utl_lib_adjust_dp_timing().edge_param_convert(&dp_attr, args.row, args.entry);
    // The three bytes after ctl are never written.
    FUZZ_CHECK(engine_attr.reserved[0] == 0xA5 && engine_attr.reserved[2] == 0xA5);
    FUZZ_CHECK(dp_attr.reserved[0] == 0xA5 && dp_attr.reserved[2] == 0xA5);
    // Table windows start at tenths plus one; refused ones are all zero.
    FUZZ_CHECK(in_engine ? engine_attr.start_x % 10 == 1 : engine_attr.start_x == 0 && engine_attr.width == 0);
    FUZZ_CHECK(in_dp ? dp_attr.start_x % 10 == 1 : dp_attr.start_x == 0 && dp_attr.width == 0);
}

}  // namespace

// Reads six fixed records in this order; a short input leaves the later ones zero-filled.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fuzz_input in(data, size);
    // Counts every trace line written during the whole call, for the check at the end.
    fuzz::counting_trace trace;
    const auto reference = in.take<_utl_lib_adjust_edge_info>();
    const auto target = in.take<_utl_lib_adjust_edge_info>();
    const auto formulas = in.take<formula_arguments>();
    const auto dp = in.take<dp_arguments>();
    const auto convert = in.take<convert_arguments>();
    const auto start = in.take<_utl_lib_adjust_engine_result>();

    fuzz_formulas(reference, formulas, start);
    fuzz_engine_adjust(reference, start);
    // The target record goes through the engine adjustment and the DP adjustment, but not through
    // the separate formula calls.
    fuzz_engine_adjust(target, start);
    fuzz_dp_adjust(reference, target, dp);
    fuzz_conversions(convert);
    FUZZ_CHECK(trace.lines == 0);  // calculations never trace
    return 0;
}

/*
 * Runs the calc formulas and calc_engine_adjust over a record set and prints every result as text
 * lines, so two builds can be compared line by line. For each record, run_formulas draws six
 * 16-bit arguments. It calls each single-value formula and calc_angle with fixed arguments and
 * then with one drawn argument. It then calls calc_margin on three result records filled at
 * random, one per size pair. The generator is always consumed in the same order for each record,
 * so the lines depend only on the seed and the records.
 */
#include "sections.h"

#include <cstring>

namespace tovelandrix::differential {
namespace {

// Values some_argument picks from half the time, covering 0, 1, 2, the signed 16-bit boundary
// 32767/32768 and 65535 along with fixed values in between.
constexpr unsigned short argument_extremes[] = {0, 1, 2, 236, 472, 590, 5905, 5906, 9094, 9095, 32767, 32768, 65535};

// one_in(2) is drawn before pick or u16, so the number of generator calls per argument is fixed by
// the first draw alone.
unsigned short some_argument(prng& rng) { return rng.one_in(2) ? rng.pick(argument_extremes) : rng.u16(); }

// A result record of arbitrary contents.
_utl_lib_adjust_engine_result random_result(prng& rng) {
    // Each field gets its own draw. The memcpy below fills the result record with these bytes,
    // relying on the record being exactly twelve 16-bit fields with no padding.
    short fields[12];
    for (short& f : fields) f = static_cast<short>(rng.u16());
    _utl_lib_adjust_engine_result result;
    static_assert(sizeof fields == sizeof result, "twelve 16-bit fields");
    std::memcpy(&result, fields, sizeof result);
    return result;
}

}  // namespace

void run_formulas(output& out, prng& rng, const std::vector<_utl_lib_adjust_edge_info>& records) {
    utl_lib_adjust_calc_impl calc;
    for (std::size_t n = 0; n < records.size(); ++n) {
        const _utl_lib_adjust_edge_info& info = records[n];
        // Six draws, one per statement, so their order is the same under every compiler.
        const unsigned short ref_pos = some_argument(rng);
        const unsigned short width = some_argument(rng);
        const unsigned short length = some_argument(rng);
        const unsigned short main_span = some_argument(rng);
        const unsigned short sub_span = some_argument(rng);
        const unsigned short origin = some_argument(rng);

        // Each formula is called first with fixed arguments and last with the drawn one; the drawn
        // argument is printed in parentheses after its results.
        short timing[2];
        calc.calc_timing(info, &timing[0], 472);
        calc.calc_timing(info, &timing[1], ref_pos);
        short center[3];
        calc.calc_center(info, &center[0], 7015);
        calc.calc_center(info, &center[1], 6600);
        calc.calc_center(info, &center[2], width);
        // Doubles are printed through format_double as bit patterns, so results that differ in the
        // last bit show as different lines.
        double main_scale[3];
        calc.calc_main_scale(info, &main_scale[0], 6070);
        calc.calc_main_scale(info, &main_scale[1], 5655);
        calc.calc_main_scale(info, &main_scale[2], main_span);
        double sub_scale[3];
        calc.calc_sub_scale(info, &sub_scale[0], 8976);
        calc.calc_sub_scale(info, &sub_scale[1], 9255);
        calc.calc_sub_scale(info, &sub_scale[2], sub_span);
        // calc_angle writes four shorts per call, one row of this array each.
        short angle[2][4];
        calc.calc_angle(info, angle[0], 590);
        calc.calc_angle(info, angle[1], origin);

        out.line("formulas %zu rec=%s timing=%d,%d(%u) center=%d,%d,%d(%u)", n, format_record(info).c_str(), timing[0],
                 timing[1], ref_pos, center[0], center[1], center[2], width);
        out.line("formulas %zu main=%s,%s,%s(%u) sub=%s,%s,%s(%u)", n, format_double(main_scale[0]).c_str(),
                 format_double(main_scale[1]).c_str(), format_double(main_scale[2]).c_str(), main_span,
                 format_double(sub_scale[0]).c_str(), format_double(sub_scale[1]).c_str(),
                 format_double(sub_scale[2]).c_str(), sub_span);
        out.line("formulas %zu angle=%d,%d,%d,%d;%d,%d,%d,%d(%u)", n, angle[0][0], angle[0][1], angle[0][2],
                 angle[0][3], angle[1][0], angle[1][1], angle[1][2], angle[1][3], origin);

        // calc_margin reads timing and center from the record and must leave
        // every other field as it was.
        const unsigned short sizes[][2] = {{7015, 9921}, {6600, 10200}, {width, length}};
        for (const auto& size : sizes) {
            _utl_lib_adjust_engine_result result = random_result(rng);
            // Three times in four the record gets the timing and center just computed for the
            // first fixed arguments; otherwise the random values stay, so calc_margin also sees
            // inconsistent inputs.
            if (!rng.one_in(4)) {
                result.timing = timing[0];
                result.center = center[0];
            }
            calc.calc_margin(info, &result, size[0], size[1]);
            out.line("formulas %zu margin(%u,%u)=%s", n, size[0], size[1], format_engine_result(result).c_str());
        }
    }
}

void run_engine_adjust(output& out, const std::vector<_utl_lib_adjust_edge_info>& records) {
    utl_lib_adjust_engine_timing engine;
    for (std::size_t n = 0; n < records.size(); ++n) {
        _utl_lib_adjust_engine_result result;
        // The 0x6B fill makes any field calc_engine_adjust leaves unwritten print as the same
        // fixed value on every build instead of stack contents.
        std::memset(&result, 0x6B, sizeof result);
        const unsigned int rc = engine.calc_engine_adjust(records[n], &result);
        out.line("engine_adjust %zu rec=%s rc=%u result=%s", n, format_record(records[n]).c_str(), rc,
                 format_engine_result(result).c_str());
    }
}

}  // namespace tovelandrix::differential

/*
 * Drives the engine and dp edge analyses and the dp adjustment against a scripted scanner whose
 * answers come from the seeded generator, and prints one line per run. Each run builds a fresh
 * scripted_scanner and installs it with scoped_scanner_backend for that run only. It then scripts
 * an answer for each probe call, sometimes makes one call throw, and starts from a record of
 * random positions. The printed line holds the return code or the throw, the whole record, the
 * probe count, a hash of the probed windows and the trace text. Any difference between builds in
 * control flow or arithmetic therefore shows up in the output.
 */
#include "sections.h"

#include <cstring>

#include "scripted_scanner.h"

namespace tovelandrix::differential {
namespace {

// These are positions in tenths around 655350, which is 65535 pixels, the largest unsigned short,
// together with the largest signed and unsigned 32-bit values.
constexpr unsigned int large_positions[] = {655350, 655359, 655360, 655369, 999999, 0x7FFFFFFFu, 0xFFFFFFFFu};
constexpr unsigned int failure_codes[] = {1, 2, 8, 42, 255, 0x5C00, 0x80000000u, 0xFFFFFFFFu};

// A facade position in tenths of a pixel near a pixel position.
unsigned int tenths_near(prng& rng, std::int32_t pixels, std::int32_t spread) {
    // The pixel is clamped at zero before scaling, then a random tenth from 0 to 9 is added. For
    // example, 6335 pixels with spread 2 gives 63330 to 63379.
    std::int32_t p = pixels + rng.between(-spread, spread);
    if (p < 0) p = 0;
    return static_cast<unsigned int>(p) * 10u + rng.below(10);
}

// The failure draw comes first and the position draws follow, the second only when the first
// misses. Changing this order shifts every later draw for a given seed.
host::scripted_answer some_answer(prng& rng, unsigned int pos_tenths, std::uint32_t failure_odds) {
    host::scripted_answer answer;
    answer.code = rng.one_in(failure_odds) ? rng.pick(failure_codes) : 0u;
    if (rng.one_in(50)) {
        answer.pos_tenths = rng.pick(large_positions);
    } else if (!rng.one_in(40)) {  // now and then the facade leaves the variable alone
        answer.pos_tenths = pos_tenths;
    }
    return answer;
}

// Every position slot and the destination start random, so slots an analysis leaves unwritten
// appear as noise in the printed record.
_utl_lib_adjust_edge_info random_record(prng& rng) {
    _utl_lib_adjust_edge_info info;
    for (unsigned i = 0; i < position_count; ++i) position(info, i) = rng.u16();
    info.destination = rng.u32();
    return info;
}

void print_run(output& out, const char* what, std::size_t n, const char* outcome, unsigned int rc,
               const _utl_lib_adjust_edge_info& info, const trace_lines& trace, const host::scripted_scanner& scanner) {
    const auto& probes = scanner.probes();
    out.line("%s %zu %s rc=%u rec=%s probes=%zu windows=%016llx trace=%s", what, n, outcome, rc,
             format_record(info).c_str(), probes.size(),
             static_cast<unsigned long long>(windows_hash(probes)),
             trace.joined().c_str());
}

}  // namespace

// Each line is prefixed with its three leading arguments, and each newline becomes a backslash and
// an n. This keeps all of a run's trace on its one output line.
void trace_lines::write(int a, int b, int c, const std::string& line) {
    char head[48];
    std::snprintf(head, sizeof head, "[%d,%d,%d]", a, b, c);
    text_ += head;
    for (char ch : line) {
        if (ch == '\n') {
            text_ += "\\n";
        } else {
            text_ += ch;
        }
    }
}

void run_engine_analyses(output& out, prng& rng, unsigned count) {
    // Mode 1 is listed three times, so it is picked three times as often as 0, 2 or 255.
    const unsigned char modes[] = {1, 1, 1, 0, 2, 255};
    // Destination probe answers around the 6335-pixel midpoint and the two layouts.
    const std::int32_t destination_pixels[] = {6335, 6336, 6128, 6542, 0, 65535};
    for (unsigned n = 0; n < count; ++n) {
        host::scripted_scanner scanner;
        host::scoped_scanner_backend installed(scanner);
        trace_lines trace;
        const unsigned char mode = rng.one_in(8) ? static_cast<unsigned char>(rng.u32()) : rng.pick(modes);
        // In about one run of three, failures are scripted once in 12 calls instead of once in
        // 400.
        const std::uint32_t failure_odds = rng.one_in(3) ? 12 : 400;
        // Call 0 answers the destination probe. Calls 1 to 25 share one base pixel, and about a
        // quarter of them use a spread of 10000 instead of 40.
        scanner.answer_call(0, some_answer(rng, tenths_near(rng, rng.pick(destination_pixels), 2), failure_odds));
        const std::int32_t base = rng.between(0, 10200);
        for (std::size_t call = 1; call < 26; ++call) {
            scanner.answer_call(call, some_answer(rng, tenths_near(rng, base, rng.one_in(4) ? 10000 : 40), failure_odds));
        }
        // About one run in 20 makes one of the 26 scripted calls throw.
        if (rng.one_in(20)) scanner.throw_on_call(rng.below(26));

        _utl_lib_adjust_edge_info info = random_record(rng);
        unsigned int rc = 0;
        const char* outcome = "returned";
        // A thrown scanner error leaves rc at 0, and the record is printed as the analysis left
        // it.
        try {
            rc = utl_lib_adjust_engine_timing().analyze_edge_info(&info, mode);
        } catch (const host::scripted_scanner_error&) {
            outcome = "threw";
        }
        char what[32];
        std::snprintf(what, sizeof what, "engine_analysis(%u)", mode);
        print_run(out, what, n, outcome, rc, info, trace, scanner);
    }
}

void run_dp_analyses(output& out, prng& rng, unsigned count) {
    // Besides 0, 1 and 2, the list holds values whose lowest byte is 0 or 1 but whose upper bytes
    // are not zero.
    const unsigned int destinations[] = {0, 1, 0, 1, 2, 256, 257, 0xFFFFFF01u};
    for (unsigned n = 0; n < count; ++n) {
        host::scripted_scanner scanner;
        host::scoped_scanner_backend installed(scanner);
        trace_lines trace;
        const std::uint32_t failure_odds = rng.one_in(3) ? 10 : 400;
        // Groups of three whose spread lies on either side of the 35-pixel limit.
        const std::int32_t top = rng.between(100, 300);
        const std::int32_t bottom = rng.between(4200, 4900);
        const std::int32_t spread = rng.one_in(2) ? 18 : 40;
        // Call 0 gets position 0. Calls 1 to 3 fall near top, calls 4 to 6 near bottom, and calls
        // 7 and 8 near 500 and 6500 pixels.
        scanner.answer_call(0, some_answer(rng, 0, failure_odds));
        for (std::size_t call = 1; call <= 3; ++call) {
            // Half the spread on each side keeps each group within 18 or 40 pixels, before the
            // random tenths are added.
            scanner.answer_call(call, some_answer(rng, tenths_near(rng, top, spread / 2), failure_odds));
        }
        for (std::size_t call = 4; call <= 6; ++call) {
            scanner.answer_call(call, some_answer(rng, tenths_near(rng, bottom, spread / 2), failure_odds));
        }
        scanner.answer_call(7, some_answer(rng, tenths_near(rng, 500, 200), failure_odds));
        scanner.answer_call(8, some_answer(rng, tenths_near(rng, 6500, 200), failure_odds));
        if (rng.one_in(20)) scanner.throw_on_call(rng.below(9));

        _utl_lib_adjust_edge_info info = random_record(rng);
        info.destination = rng.one_in(8) ? rng.u32() : rng.pick(destinations);
        unsigned int rc = 0;
        const char* outcome = "returned";
        try {
            rc = utl_lib_adjust_dp_timing().analyze_edge_info(&info);
        } catch (const host::scripted_scanner_error&) {
            outcome = "threw";
        }
        print_run(out, "dp_analysis", n, outcome, rc, info, trace, scanner);
    }
}

void run_dp_adjust(output& out, const std::vector<dp_case>& cases) {
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const dp_case& c = cases[n];
        host::scripted_scanner scanner;
        host::scoped_scanner_backend installed(scanner);
        // When steps_answered is false, no step sizes are scripted, and the line marks the case's
        // steps as unanswered.
        if (c.steps_answered) scanner.set_onestep(c.sub_scale_step, c.timing_step, c.center_step);
        _utl_lib_adjust_dp_result result;
        // The 0x5A fill makes any result field the call leaves unwritten show in the printed
        // values.
        std::memset(&result, 0x5A, sizeof result);
        const unsigned int rc = utl_lib_adjust_dp_timing().calc_dp_adjust(c.reference, c.target, &result, c.calc_enable);
        out.line("dp_adjust %zu ref=%s tgt=%s steps=%s%u,%u,%u enable=%u rc=%u requests=%zu result=%d,%d,%d", n,
                 format_record(c.reference).c_str(), format_record(c.target).c_str(), c.steps_answered ? "" : "unanswered:",
                 c.sub_scale_step, c.timing_step, c.center_step, c.calc_enable, rc, scanner.onestep_calls().size(),
                 result.sub_scale, result.timing, result.center);
    }
}

}  // namespace tovelandrix::differential

/*
 * Exercises the four image-data probes against a scripted scanner for every pair of answer code
 * and reported position. Each pair gets a fresh scanner whose default answer is that pair, and a
 * window built by edge_param_convert from a random row and entry. The window is then passed to
 * get_calib_posi_data, check_original_set_dir, page_check and check_destination with several near
 * pairs. Results are printed together with the count and hash of the windows the scanner received.
 * A last call with an unconfigured scanner shows what get_calib_posi_data leaves in its output.
 */
#include "sections.h"

#include <cstring>

#include "scripted_scanner.h"

namespace tovelandrix::differential {
namespace {

// Reported positions at 0, at the 16- and 32-bit boundaries and at neighbouring pairs such as
// 9/10, 63359/63360/63361 and 655359/655360.
constexpr unsigned int positions[] = {0,     1,     9,     10,    19,         63355,      63359,      63360,
                                      63361, 65535, 65536, 655359, 655360, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
// Answer codes: zero, one, a small value and all bits set.
constexpr unsigned int codes[] = {0, 1, 42, 0xFFFFFFFFu};

_utl_lib_calib_posi_attr some_window(prng& rng) {
    _utl_lib_calib_posi_attr attr;
    // Cleared first so any field edge_param_convert does not set has the same value in every build
    // and in the window hash.
    std::memset(&attr, 0, sizeof attr);
    const auto row = static_cast<unsigned char>(rng.below(2));  // drawn in a fixed order
    // Entry is drawn in [0, 23), row in [0, 2).
    const auto entry = static_cast<unsigned char>(rng.below(23));
    utl_lib_adjust_engine_timing().edge_param_convert(&attr, row, entry);
    return attr;
}

}  // namespace

void run_probes(output& out, prng& rng) {
    using host::scripted_answer;
    for (unsigned int code : codes) {
        for (unsigned int reported : positions) {
            // A new scanner per pair, so probes() counts only this iteration's windows.
            host::scripted_scanner scanner;
            host::scoped_scanner_backend installed(scanner);
            scanner.set_default_answer(scripted_answer{code, reported});
            utl_lib_adjust_image_data probe;
            const _utl_lib_calib_posi_attr attr = some_window(rng);

            // A sentinel, so a call that does not write pos prints this value.
            unsigned int pos = 0x12345678u;
            const unsigned int get_code = probe.get_calib_posi_data(attr, &pos);
            const unsigned int set_dir = probe.check_original_set_dir(attr);
            const unsigned int page = probe.page_check(attr);
            out.line("probe code=%u reported=%u get=%u pos=%u set_dir=%u page=%u", code, reported, get_code, pos,
                     set_dir, page);

            const unsigned short nears[][2] = {{6543, 6127}, {0, 0}, {65535, 65535}, {65535, 0}, {1, 2}};
            for (const auto& near : nears) {
                // Both outputs start from sentinels for the same reason.
                unsigned int dpos = 0xDEADBEEFu;
                unsigned int dest = 0x5A5A5A5Au;
                const unsigned int dest_code = probe.check_destination(attr, &dpos, &dest, near[0], near[1]);
                out.line("destination code=%u reported=%u near=%u,%u rc=%u pos=%u dest=%u", code, reported, near[0],
                         near[1], dest_code, dpos, dest);
            }
            // windows_hash uses the little-endian byte form of each window, so the hash matches on
            // big-endian targets.
            out.line("probe windows=%zu hash=%016llx", scanner.probes().size(),
                     static_cast<unsigned long long>(windows_hash(scanner.probes())));
        }
    }
    // With no position written by the facade the variable keeps what the caller had.
    host::scripted_scanner scanner;
    host::scoped_scanner_backend installed(scanner);
    unsigned int pos = 4242424;
    // No default answer is set on this scanner.
    const unsigned int code = utl_lib_adjust_image_data().get_calib_posi_data(some_window(rng), &pos);
    out.line("probe untouched code=%u pos=%u", code, pos);
}

}  // namespace tovelandrix::differential

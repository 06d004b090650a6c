/*
 * Feeds a set of row and entry pairs through both the engine and the dp edge_param_convert, and
 * prints the resulting window bytes side by side, one line per pair.
 */
#include "sections.h"

#include <cstring>

namespace tovelandrix::differential {

void run_conversions(output& out) {
    const unsigned char rows[] = {0, 1, 2, 255};
    for (unsigned char row : rows) {
        // Entries run 0 through 24, then 101, 178 and 255; the next step, to 332, ends the loop.
        for (unsigned entry = 0; entry < 256; entry = entry < 24 ? entry + 1 : entry + 77) {
            // A window full of 0xA5 shows which bytes each conversion leaves alone.
            _utl_lib_calib_posi_attr engine_attr;
            _utl_lib_calib_posi_attr dp_attr;
            std::memset(&engine_attr, 0xA5, sizeof engine_attr);
            std::memset(&dp_attr, 0xA5, sizeof dp_attr);
            utl_lib_adjust_engine_timing().edge_param_convert(&engine_attr, row, static_cast<unsigned char>(entry));
            utl_lib_adjust_dp_timing().edge_param_convert(&dp_attr, row, static_cast<unsigned char>(entry));
            out.line("convert row=%u entry=%u engine=%s dp=%s", row, entry,
                     format_bytes(window_bytes(engine_attr).data(), sizeof engine_attr).c_str(),
                     format_bytes(window_bytes(dp_attr).data(), sizeof dp_attr).c_str());
        }
    }
}

}  // namespace tovelandrix::differential

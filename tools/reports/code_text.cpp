/*
 * Turns numeric codes into the phrases the command prints: why a scanner probe failed, a hex form
 * for any code without words, and the paper a destination number names.
 */
#include "code_text.h"

#include <cstdio>

#include "edge_finder.h"
#include "utl_lib_adjust.h"

namespace timing_adjust {

std::string hex_code(unsigned int code) {
    char text[16];
    // At least four upper-case hex digits: 23553 gives "0x5C01"; 16 bytes hold any 32-bit value.
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

std::string scanner_failure_text(unsigned int code, unsigned int edge_dir) {
    using namespace tovelandrix::host;
    switch (code) {
        case image_scanner_code_no_edge: {
            // Directions 0 and 2 look for light-to-dark edges and 1 and 3 for dark-to-light; 0 and
            // 1 run along x, 2 and 3 along y, so 3 gives "no dark-to-light edge along y".
            const char* kind = (edge_dir == 0 || edge_dir == 2) ? "light-to-dark" : "dark-to-light";
            const char* axis = (edge_dir == 0 || edge_dir == 1) ? "x" : "y";
            return std::string("no ") + kind + " edge along " + axis;
        }
        case image_scanner_code_outside_image:
            return "window outside the image";
        case image_scanner_code_no_image:
            return "no image loaded";
        case image_scanner_code_bad_direction:
            return "unknown edge direction " + std::to_string(edge_dir);
        // A code without words is still named, in hex.
        default:
            return "scanner code " + hex_code(code);
    }
}

std::string paper_text(unsigned int destination) {
    if (destination == 0) return "297 x 420 mm (A3)";
    if (destination == 1) return "11 x 17 in (ledger)";
    // Any other destination is named by its number rather than rejected.
    return "unknown paper (destination " + std::to_string(destination) + ")";
}

}  // namespace timing_adjust

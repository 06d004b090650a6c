/*
 * Turns numeric codes into the words the command prints. The library's return codes get a name and
 * a one-line meaning, the scanner's probe codes a reason tied to the edge direction, and a
 * destination a paper size. Codes without words fall back to text that still carries the number.
 */
#include "code_text.h"

#include <cstdio>

#include "edge_finder.h"
#include "truth_sidecar.h"
#include "utl_lib_adjust.h"

namespace timing_adjust {

std::string library_code_name(unsigned int code) {
    const std::string name = tovelandrix::host::code_name(code);
    // The toolkit's name table answers "unknown" for a code it lacks; such a code is shown with
    // its number instead, so 77 gives "UNKNOWN_CODE_77".
    return name == "unknown" ? "UNKNOWN_CODE_" + std::to_string(code) : name;
}

std::string library_code_meaning(unsigned int code) {
    using namespace tovelandrix;
    switch (code) {
        case UTL_LIB_ADJUST_OK:
            return "every probe found its edge";
        case UTL_LIB_ADJUST_ERR_H_REAR:
            return "an H_REAR probe found no edge";
        case UTL_LIB_ADJUST_ERR_H_FRONT:
            return "an H_FRONT probe found no edge";
        case UTL_LIB_ADJUST_ERR_V_TOP:
            return "a V_TOP probe found no edge";
        case UTL_LIB_ADJUST_ERR_V_BOTTOM:
            return "a V_BOTTOM probe found no edge";
        case UTL_LIB_ADJUST_ERR_DIFFER:
            return "the three positions of one probe group spread by 36 pixels or more";
        case UTL_LIB_ADJUST_ERR_SET_DIR:
            return "the set-direction probe found no edge (chart missing, or laid the wrong way)";
        case UTL_LIB_ADJUST_ERR_PAGE:
            return "the page probe found no edge";
        case UTL_LIB_ADJUST_ERR_DESTINATION:
            return "the destination probe found no edge (paper size not recognised)";
        default:
            return "a code the library does not document";
    }
}

std::string hex_code(unsigned int code) {
    char text[16];
    // At least four uppercase hex digits after 0x: 300 gives "0x012C". Larger codes take more
    // digits, and the buffer holds a 32-bit value in full.
    std::snprintf(text, sizeof text, "0x%04X", code);
    return text;
}

std::string scanner_failure_text(unsigned int code, unsigned int edge_dir) {
    using namespace tovelandrix::host;
    switch (code) {
        case image_scanner_code_no_edge: {
            // Directions 0 and 2 look for light-to-dark edges, the others dark-to-light; 0 and 1
            // run along x, the others along y. So 3 reads "no dark-to-light edge along y".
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
        default:
            // Codes without their own text are shown in hex.
            return "scanner code " + hex_code(code);
    }
}

std::string paper_text(unsigned int destination) {
    if (destination == 0) return "297 x 420 mm (A3)";
    if (destination == 1) return "11 x 17 in (ledger)";
    // Any destination other than 0 or 1 is shown by its number instead of a paper.
    return "unknown paper (destination " + std::to_string(destination) + ")";
}

}  // namespace timing_adjust

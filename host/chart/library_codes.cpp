/*
 * Turns the adjustment library's return codes into words. documented_code_name maps each
 * documented code to its macro name or nullptr, library_code_name adds a numbered fallback for the
 * rest, and library_code_meaning says what each code means for the chart. The two switches list
 * the same nine codes, so a code added to one belongs in the other too.
 */
#include "library_codes.h"

#include "utl_lib_adjust.h"

namespace tovelandrix::host {

// A code outside the nine cases gives nullptr, which is how library_code_name tells a documented
// code from an unknown one.
const char* documented_code_name(unsigned int code) {
    switch (code) {
        case UTL_LIB_ADJUST_OK:
            return "UTL_LIB_ADJUST_OK";
        case UTL_LIB_ADJUST_ERR_H_REAR:
            return "UTL_LIB_ADJUST_ERR_H_REAR";
        case UTL_LIB_ADJUST_ERR_H_FRONT:
            return "UTL_LIB_ADJUST_ERR_H_FRONT";
        case UTL_LIB_ADJUST_ERR_V_TOP:
            return "UTL_LIB_ADJUST_ERR_V_TOP";
        case UTL_LIB_ADJUST_ERR_V_BOTTOM:
            return "UTL_LIB_ADJUST_ERR_V_BOTTOM";
        case UTL_LIB_ADJUST_ERR_DIFFER:
            return "UTL_LIB_ADJUST_ERR_DIFFER";
        case UTL_LIB_ADJUST_ERR_SET_DIR:
            return "UTL_LIB_ADJUST_ERR_SET_DIR";
        case UTL_LIB_ADJUST_ERR_PAGE:
            return "UTL_LIB_ADJUST_ERR_PAGE";
        case UTL_LIB_ADJUST_ERR_DESTINATION:
            return "UTL_LIB_ADJUST_ERR_DESTINATION";
        default:
            return nullptr;
    }
}

std::string library_code_name(unsigned int code) {
    const char* name = documented_code_name(code);
    // An undocumented code such as 42 becomes "UNKNOWN_CODE_42", so every code still gets a
    // printable name.
    return name != nullptr ? name : "UNKNOWN_CODE_" + std::to_string(code);
}

std::string library_code_meaning(unsigned int code) {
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
            // dp_spread_limit_px is the largest spread still accepted, so the message names the
            // first refused one: with 35 it reads "36 pixels or more".
            return "the three positions of one probe group spread by " + std::to_string(dp_spread_limit_px + 1) +
                   " pixels or more";
        case UTL_LIB_ADJUST_ERR_SET_DIR:
            return "the set-direction probe found no edge (chart missing, or laid the wrong way)";
        case UTL_LIB_ADJUST_ERR_PAGE:
            return "the page probe found no edge";
        case UTL_LIB_ADJUST_ERR_DESTINATION:
            return "the destination probe found no edge (paper size not recognised)";
        default:
            // Unlike library_code_name, an unknown code gets one fixed sentence without its
            // number.
            return "a code the library does not document";
    }
}

}  // namespace tovelandrix::host

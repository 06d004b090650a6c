/*
 * Holds the two paper formats as constants and maps papers and chart kinds to and from their
 * names. format_of and chart_kind_name throw chart_term_error for an enum value outside their
 * cases, and paper_from_name throws it for a name it does not recognise.
 */
#include "paper_format.h"

#include <string>

namespace tovelandrix::host {
namespace {

// 297 x 420 mm is 7015.7 x 9921.3 px, 11 x 17 in exactly 6600 x 10200 px; the
// scan holds the whole pixels of the sheet.
constexpr paper_format a3_format{297.0, 420.0, 7015, 9921, 0, "a3"};
// 279.4 x 431.8 mm is exactly 11 x 17 in, so at 600 dpi it gives whole pixels. Destination 1
// selects the second table row.
constexpr paper_format ledger_format{279.4, 431.8, 6600, 10200, 1, "ledger_11x17"};

}  // namespace

const paper_format& format_of(paper p) {
    switch (p) {
        case paper::a3:
            return a3_format;
        case paper::ledger_11x17:
            return ledger_format;
    }
    throw chart_term_error("unknown paper (expected a3 or ledger_11x17)");
}

paper paper_from_name(const char* name) {
    // A null name is treated as empty, so it reaches the error as '' instead of building a string
    // from a null pointer.
    const std::string n = name != nullptr ? name : "";
    if (n == "a3") return paper::a3;
    // Three spellings are accepted for ledger, and only one for A3.
    if (n == "ledger_11x17" || n == "11x17" || n == "ledger") return paper::ledger_11x17;
    throw chart_term_error("unknown paper '" + n + "' (expected a3 or ledger_11x17)");
}

const char* chart_kind_name(chart_kind kind) {
    switch (kind) {
        case chart_kind::engine:
            return "engine";
        case chart_kind::dp:
            return "dp";
    }
    throw chart_term_error("unknown chart kind (expected engine or dp)");
}

}  // namespace tovelandrix::host

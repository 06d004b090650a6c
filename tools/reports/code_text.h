// Words for the codes the command shows: the image-backed scanner's probe
// codes, and the library's return codes from the chart's vocabulary.
#ifndef TIMING_ADJUST_CODE_TEXT_H
#define TIMING_ADJUST_CODE_TEXT_H

#include <string>

#include "library_codes.h"

namespace timing_adjust {

// The library's codes in words come from the chart's vocabulary.
using tovelandrix::host::library_code_meaning;
using tovelandrix::host::library_code_name;

// Why the scanner found no edge in a window with this edge direction.
std::string scanner_failure_text(unsigned int code, unsigned int edge_dir);
// "0x5C01"
std::string hex_code(unsigned int code);

// The paper that destination names: "297 x 420 mm (A3)" or "11 x 17 in (ledger)".
std::string paper_text(unsigned int destination);

}  // namespace timing_adjust

#endif

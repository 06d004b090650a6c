// Words for the codes the command shows: the library's return codes and the
// image-backed scanner's probe codes.
#ifndef TIMING_ADJUST_CODE_TEXT_H
#define TIMING_ADJUST_CODE_TEXT_H

#include <string>

namespace timing_adjust {

// "UTL_LIB_ADJUST_ERR_H_REAR" and so on.
std::string library_code_name(unsigned int code);
// What the library means by the code ("an H_REAR probe found no edge").
std::string library_code_meaning(unsigned int code);
// Why the scanner found no edge in a window with this edge direction.
std::string scanner_failure_text(unsigned int code, unsigned int edge_dir);
// "0x5C01"
std::string hex_code(unsigned int code);

// The paper that destination names: "297 x 420 mm (A3)" or "11 x 17 in (ledger)".
std::string paper_text(unsigned int destination);

}  // namespace timing_adjust

#endif

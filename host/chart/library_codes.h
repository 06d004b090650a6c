// The library's return codes in words: their names and what each means for
// the chart, and the limits behind them.
#ifndef TOVELANDRIX_HOST_CHART_LIBRARY_CODES_H
#define TOVELANDRIX_HOST_CHART_LIBRARY_CODES_H

#include <string>

namespace tovelandrix::host {

// The largest spread, in pixels, of the three positions of a DP probe group
// that the DP analysis still accepts.
constexpr int dp_spread_limit_px = 35;

// "UTL_LIB_ADJUST_OK", "UTL_LIB_ADJUST_ERR_H_REAR", ...; nullptr for a code
// the library does not document.
const char* documented_code_name(unsigned int code);

// The documented name, or "UNKNOWN_CODE_<code>".
std::string library_code_name(unsigned int code);

// What the library means by the code ("an H_REAR probe found no edge").
std::string library_code_meaning(unsigned int code);

}  // namespace tovelandrix::host

#endif

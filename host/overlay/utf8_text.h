// Text for cairo, which draws only valid UTF-8: a file name may hold any
// bytes, and a picture must still show it.
#ifndef TOVELANDRIX_HOST_OVERLAY_UTF8_TEXT_H
#define TOVELANDRIX_HOST_OVERLAY_UTF8_TEXT_H

#include <string>

namespace tovelandrix::host {

// The text with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD; valid text comes back unchanged.
std::string valid_utf8(const std::string& text);

}  // namespace tovelandrix::host

#endif

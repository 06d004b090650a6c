/*
 * Turns a file name into text that a one-line message can hold. Printable ASCII and well-formed
 * UTF-8 characters are copied as they are, while C0 controls, DEL, C1 controls and bytes that
 * start no valid character become backslash escapes. file_name_text walks the name and sends each
 * control byte to append_escaped, which falls back to append_octal; it asks utf8_length how many
 * bytes make a valid character.
 */
#include "file_name_text.h"

namespace tovelandrix::host {
namespace {

// Writes three octal digits, high to low; 0x1b gives \033 since 0x1b>>6 is 0, (0x1b>>3)&7 is 3 and
// 0x1b&7 is 3. Three digits cover any byte up to 0377.
void append_octal(std::string& out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// Only controls with a C letter escape get it; the others, such as 0x1b and 0x7f, become octal
// (0x7f gives \177).
void append_escaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\v': out += "\\v"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: append_octal(out, byte);
    }
}

// The length of the well-formed UTF-8 character at name[i], or 0 when the
// bytes there are not one (a stray byte a terminal may take as a C1 control).
std::size_t utf8_length(const std::string& name, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(name[k]); };
    const unsigned char lead = at(i);
    std::size_t n = 0;
    // Narrowed for some leads to refuse overlong forms, surrogates and code points past U+10FFFF:
    // after 0xe0 the second byte must be at least 0xa0, after 0xed at most 0x9f, after 0xf0 at
    // least 0x90, after 0xf4 at most 0x8f. Leads 0x80 to 0xc1 and 0xf5 up fall to the else.
    unsigned low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is refused before any byte past it is read.
    if (i + n > name.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
    }
    return n;
}

}  // namespace

std::string file_name_text(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += name[i++];
            continue;
        }
        if (byte < 0x20 || byte == 0x7f) {
            append_escaped(out, byte);
            ++i;
            continue;
        }
        const std::size_t n = utf8_length(name, i);
        // U+0080..U+009F, the C1 controls, are control characters too.
        const bool c1_control = n == 2 && byte == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0;
        // An invalid byte escapes only the lead, so a valid character right after a stray byte is
        // still kept; a C1 control escapes both its bytes, so C2 9B gives \302\233.
        if (n == 0 || c1_control) {
            const std::size_t stop = n == 0 ? i + 1 : i + n;
            for (; i < stop; ++i) append_octal(out, static_cast<unsigned char>(name[i]));
            continue;
        }
        out.append(name, i, n);
        i += n;
    }
    return out;
}

}  // namespace tovelandrix::host

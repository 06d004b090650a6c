/*
 * Copies a string, keeping every well-formed UTF-8 sequence and putting U+FFFD in place of each
 * byte that does not start one.
 */
#include "utf8_text.h"

namespace tovelandrix::host {
namespace {

// Length of the well-formed sequence starting at s[i], or 0.
std::size_t sequence_length(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // Checks that byte k exists and lies in [lo, hi], so a truncated sequence at the end yields 0.
    const auto in = [&](std::size_t k, unsigned lo, unsigned hi) { return k < s.size() && byte(k) >= lo && byte(k) <= hi; };
    const unsigned b = byte(i);
    if (b < 0x80) return 1;
    // C0 and C1 could only encode overlong forms of ASCII, so two-byte leads start at C2.
    if (b >= 0xC2 && b <= 0xDF) return in(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        const unsigned hi = b == 0xED ? 0x9F : 0xBF;  // no surrogates
        return in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        return in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    // Reached for lone continuation bytes 80..BF, C0, C1 and F5..FF.
    return 0;
}

}  // namespace

std::string valid_utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequence_length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skips only the bad lead byte, so the bytes after it are tried again: "\xC3(" becomes
            // U+FFFD followed by "(".
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

}  // namespace tovelandrix::host

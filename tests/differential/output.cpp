/*
 * Turns values into text that prints the same on every target for equal bits. output::line writes
 * one printf-formatted line to the file given at construction. format_record prints the 22
 * positions in four semicolon-terminated groups followed by the destination. format_engine_result
 * prints the twelve result fields. format_bytes and format_double print raw bytes as hex, and
 * fnv1a folds bytes into a 64-bit hash.
 */
#include "output.h"

#include <cstring>

namespace tovelandrix::differential {

void output::line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
    // The line feed is added here, so formats passed to line carry none.
    std::fputc('\n', file_);
}

std::string format_record(const _utl_lib_adjust_edge_info& info) {
    std::string s;
    // 16 bytes hold a comma plus the five digits of a 16-bit value, or "d" plus ten digits of a
    // 32-bit destination, with the terminator.
    char buf[16];
    const unsigned short* groups[] = {info.v_top, info.v_bottom, info.h_front, info.h_rear};
    const int sizes[] = {6, 6, 5, 5};
    for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < sizes[g]; ++i) {
            // The first value of a group has no comma, so a group prints as e.g. "472,472,236;".
            std::snprintf(buf, sizeof buf, i == 0 ? "%u" : ",%u", static_cast<unsigned>(groups[g][i]));
            s += buf;
        }
        s += ';';
    }
    std::snprintf(buf, sizeof buf, "d%u", info.destination);
    return s + buf;
}

std::string format_engine_result(const _utl_lib_adjust_engine_result& r) {
    // Twelve values of at most six characters ("-32768") plus eleven commas need 84 bytes with the
    // terminator, well under 160.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", r.main_scale, r.sub_scale, r.timing,
                  r.center, r.angle[0], r.angle[1], r.angle[2], r.angle[3], r.margin[0], r.margin[1], r.margin[2],
                  r.margin[3]);
    return buf;
}

std::string format_bytes(const void* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first, so each byte prints as two lowercase hex digits in memory order.
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string format_double(double value) {
    // Only a NaN compares unequal to itself.
    if (value != value) return "nan";
    std::uint64_t bits;
    // The bits are copied rather than read through a cast; 1.0 prints as 3ff0000000000000.
    std::memcpy(&bits, &value, sizeof bits);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
    return buf;
}

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // Xor then multiply per byte. Passing the previous hash as the seed lets a caller continue
        // over several buffers, as windows_hash does.
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace tovelandrix::differential

// Plain-text output of the differential driver. Every value is printed in a
// form that is identical on every target when its bits are: integers in
// decimal, doubles as their bit pattern, NaN without its sign.
#ifndef TOVELANDRIX_TESTS_DIFFERENTIAL_OUTPUT_H
#define TOVELANDRIX_TESTS_DIFFERENTIAL_OUTPUT_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "utl_lib_adjust.h"

namespace tovelandrix::differential {

class output {
public:
    explicit output(std::FILE* file) : file_(file) {}

#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void line(const char* format, ...);

    std::FILE* file() const { return file_; }

private:
    std::FILE* file_;
};

std::string format_record(const _utl_lib_adjust_edge_info& info);
std::string format_engine_result(const _utl_lib_adjust_engine_result& result);
std::string format_bytes(const void* data, std::size_t size);
// The bit pattern of a double in hex; every NaN prints as "nan" (the sign
// and payload of a NaN differ between CPUs and carry no meaning).
std::string format_double(double value);
// FNV-1a over bytes, to summarise long logs in one value.
std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash = 0xCBF29CE484222325ull);

// A probe window (the library's or the facade's record: the same fields) as
// its 24 bytes with every integer in little-endian order, whatever the CPU's:
// a window with the same values prints the same on every target, big-endian
// ones included.
template <typename Window>
std::string window_bytes(const Window& w) {
    static_assert(sizeof(Window) == 24, "a probe window is 24 bytes");
    std::string s;
    for (const unsigned int v : {w.start_x, w.start_y, w.width, w.height}) {
        for (int shift = 0; shift < 32; shift += 8) s += static_cast<char>((v >> shift) & 0xFFu);
    }
    for (const unsigned char c : w.ctl) s += static_cast<char>(c);
    for (const unsigned char c : w.reserved) s += static_cast<char>(c);
    return s;
}

// FNV-1a over the windows' bytes in order, as window_bytes gives them.
template <typename Windows>
std::uint64_t windows_hash(const Windows& windows) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const auto& w : windows) {
        const std::string bytes = window_bytes(w);
        hash = fnv1a(bytes.data(), bytes.size(), hash);
    }
    return hash;
}

}  // namespace tovelandrix::differential

#endif

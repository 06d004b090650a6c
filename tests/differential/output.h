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

}  // namespace tovelandrix::differential

#endif

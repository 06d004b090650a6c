// Builds edge-information records for tests, group by group.
#ifndef TOVELANDRIX_TESTS_RECORD_BUILDER_H
#define TOVELANDRIX_TESTS_RECORD_BUILDER_H

#include <algorithm>
#include <array>
#include <cstring>

#include "utl_lib_adjust.h"

namespace tovelandrix::testing {

// The record is zeroed before the arrays are copied in, so every field not set here and every
// padding byte is 0; that lets same_bytes compare two built records byte for byte.
inline _utl_lib_adjust_edge_info make_record(const std::array<unsigned short, 6>& v_top,
                                             const std::array<unsigned short, 6>& v_bottom,
                                             const std::array<unsigned short, 5>& h_front,
                                             const std::array<unsigned short, 5>& h_rear,
                                             unsigned int destination) {
    _utl_lib_adjust_edge_info r;
    std::memset(&r, 0, sizeof r);
    std::copy(v_top.begin(), v_top.end(), r.v_top);
    std::copy(v_bottom.begin(), v_bottom.end(), r.v_bottom);
    std::copy(h_front.begin(), h_front.end(), r.h_front);
    std::copy(h_rear.begin(), h_rear.end(), r.h_rear);
    r.destination = destination;
    return r;
}

// With the default destination of 0 every byte of the record is zero.
inline _utl_lib_adjust_edge_info zero_record(unsigned int destination = 0) {
    _utl_lib_adjust_edge_info r;
    std::memset(&r, 0, sizeof r);
    r.destination = destination;
    return r;
}

// A record with every byte set to the same non-zero value.
inline _utl_lib_adjust_edge_info filled_record(unsigned char byte) {
    _utl_lib_adjust_edge_info r;
    std::memset(&r, byte, sizeof r);
    return r;
}

// Padding bytes are compared too, so two records with equal fields can differ here unless both
// were cleared by memset, as the builders above do.
inline bool same_bytes(const _utl_lib_adjust_edge_info& a, const _utl_lib_adjust_edge_info& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace tovelandrix::testing

#endif

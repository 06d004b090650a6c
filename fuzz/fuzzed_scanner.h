// A scanner backend whose every answer (found or not, the code, the position,
// leaving the position alone, throwing) is read from the fuzz input.
#ifndef TOVELANDRIX_FUZZ_FUZZED_SCANNER_H
#define TOVELANDRIX_FUZZ_FUZZED_SCANNER_H

#include <stdexcept>

#include "fuzz_input.h"
#include "scanner_backend.h"

namespace tovelandrix::fuzz {

// What the fuzzed facade throws; the library must let it pass unchanged.
class fuzzed_facade_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class fuzzed_scanner final : public host::scanner_backend {
public:
    explicit fuzzed_scanner(fuzz_input& in) : in_(in) {}

    // One answer byte, then what it calls for. An exhausted input answers
    // "no edge", so every analysis ends.
    unsigned int find_edge(const DVC_SCN_CALIB_POSI_ATTR_&, unsigned int* pos_tenths) override {
        ++probes;
        if (in_.exhausted()) return 1;
        const auto kind = in_.take<std::uint8_t>();
        switch (kind % 4) {
            case 0:  // found
                *pos_tenths = in_.take<std::uint32_t>();
                return 0;
            case 1: {  // not found, with any non-zero code, the position perhaps written
                const std::uint32_t code = in_.take<std::uint32_t>() | 1u;
                if (kind & 4) *pos_tenths = in_.take<std::uint32_t>();
                return code;
            }
            case 2:  // found, the position variable left as it was
                return 0;
            default:
                throw fuzzed_facade_error("fuzzed facade failure");
        }
    }

    unsigned int fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int) override {
        ++onestep_requests;
        const auto kind = in_.take<std::uint8_t>();
        switch (kind % 3) {
            case 0:
                data->sub_scale_step = in_.take<std::uint16_t>();
                data->timing_step = in_.take<std::uint16_t>();
                data->center_step = in_.take<std::uint16_t>();
                return 0;
            case 1:  // fails without filling the record
                return 1;
            default:
                throw fuzzed_facade_error("fuzzed one-step failure");
        }
    }

    unsigned probes = 0;
    unsigned onestep_requests = 0;

private:
    fuzz_input& in_;
};

}  // namespace tovelandrix::fuzz

#endif

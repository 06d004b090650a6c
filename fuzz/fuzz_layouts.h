// Layouts of the fixed parts of the fuzz inputs, shared by the targets and
// the seed writer. Native byte order; inputs are not meant to travel.
#ifndef TOVELANDRIX_FUZZ_FUZZ_LAYOUTS_H
#define TOVELANDRIX_FUZZ_FUZZ_LAYOUTS_H

#include <cstdint>
#include <type_traits>

namespace tovelandrix::fuzz {

// fuzz_calculations: reference record, target record, formula_arguments,
// dp_arguments, convert_arguments, then a result record to start from.
struct formula_arguments {
    std::uint16_t ref_pos, paper_width, paper_length, main_span, sub_span, probe_origin;
};

struct dp_arguments {
    std::uint16_t sub_scale_step, timing_step, center_step;
    std::uint8_t steps_answered, calc_enable;
};

struct convert_arguments {
    std::uint8_t row, entry;
};

// fuzz_analyses: analyses_header, the record handed to the engine analysis,
// the record handed to the DP analysis, then a probe window and a position
// for the image-data probes, then the facade's answers (fuzzed_scanner.h).
struct analyses_header {
    std::uint32_t dp_destination;
    std::uint16_t near_a, near_b;
    std::uint8_t full_chart;
    std::uint8_t calc_enable;
    std::uint16_t spare;  // fills the record out: seeds carry no padding bytes
};

// Seeds are written with memcpy: no padding may hide in the records.
static_assert(std::has_unique_object_representations_v<formula_arguments> &&
                  std::has_unique_object_representations_v<dp_arguments> &&
                  std::has_unique_object_representations_v<convert_arguments> &&
                  std::has_unique_object_representations_v<analyses_header>,
              "fuzz input records without padding");

}  // namespace tovelandrix::fuzz

#endif

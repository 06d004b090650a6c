// The sections of the differential run, one per group of library operations.
#ifndef TOVELANDRIX_TESTS_DIFFERENTIAL_SECTIONS_H
#define TOVELANDRIX_TESTS_DIFFERENTIAL_SECTIONS_H

#include <string>
#include <vector>

#include "output.h"
#include "prng.h"
#include "record_sets.h"
#include "scanner_backend.h"

namespace tovelandrix::differential {

// edge_param_convert of both classes over every row and entry, in range and out.
void run_conversions(output& out);
// The four image-data probes over extreme facade answers.
void run_probes(output& out, prng& rng);
// The six formulas with the layouts' arguments and with arbitrary ones.
void run_formulas(output& out, prng& rng, const std::vector<_utl_lib_adjust_edge_info>& records);
// calc_engine_adjust.
void run_engine_adjust(output& out, const std::vector<_utl_lib_adjust_edge_info>& records);
// Both chart analyses against a scripted facade with seeded answers,
// failures and exceptions.
void run_engine_analyses(output& out, prng& rng, unsigned count);
void run_dp_analyses(output& out, prng& rng, unsigned count);
// calc_dp_adjust.
void run_dp_adjust(output& out, const std::vector<dp_case>& cases);
// Results stated for the library, independent of any build; returns the
// number of mismatches.
int check_documented_values(output& out);

// Collects the trace lines of one call.
class trace_lines final : public host::trace_sink {
public:
    trace_lines() : guard_(*this) {}
    void write(int a, int b, int c, const std::string& line) override;
    // All lines as one printable string (line feeds shown as "\n").
    std::string joined() const { return text_; }

private:
    std::string text_;
    host::scoped_trace_sink guard_;
};

}  // namespace tovelandrix::differential

#endif

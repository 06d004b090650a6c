// The words the command and the Python module share for papers and chart
// kinds: one table each, read by the command line's checks, its help, the
// Python arguments and the reports.
#ifndef TIMING_ADJUST_VOCABULARY_H
#define TIMING_ADJUST_VOCABULARY_H

#include <iterator>
#include <string>

#include "chart_terms.h"

namespace timing_adjust {

struct paper_word {
    const char* name;  // as given and reported: "a3", "11x17"
    tovelandrix::host::paper paper;
    const char* size;  // shown after the name in help and errors; nullptr for none
};

inline constexpr paper_word paper_words[] = {
    {"a3", tovelandrix::host::paper::a3, "297 x 420 mm"},
    {"11x17", tovelandrix::host::paper::ledger_11x17, nullptr},
};

struct chart_kind_word {
    const char* name;   // the subcommand and argument: "engine", "dp"
    const char* title;  // in sentences: "engine", "DP"
    tovelandrix::host::chart_kind kind;
};

inline constexpr chart_kind_word chart_kind_words[] = {
    {"engine", "engine", tovelandrix::host::chart_kind::engine},
    {"dp", "DP", tovelandrix::host::chart_kind::dp},
};

// "a3 (297 x 420 mm) or 11x17"
std::string paper_choices();
// Throws usage_failure naming the choices.
tovelandrix::host::paper paper_named(const std::string& name);
const char* name_of(tovelandrix::host::paper paper);

// Throws usage_failure naming the choices.
tovelandrix::host::chart_kind chart_kind_named(const std::string& name);
const chart_kind_word& word_of(tovelandrix::host::chart_kind kind);

}  // namespace timing_adjust

#endif

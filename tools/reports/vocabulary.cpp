/*
 * Looks up papers and chart kinds in the tables of vocabulary.h by exact, case-sensitive name. It
 * also builds the list of choices that the errors quote. A lookup by name throws usage_failure for
 * an unknown word. A lookup by value falls back instead: an empty name for a paper, the first
 * chart-kind word for a kind.
 */
#include "vocabulary.h"

#include "cli_failure.h"

namespace timing_adjust {

using tovelandrix::host::chart_kind;
using tovelandrix::host::paper;

std::string paper_choices() {
    std::string text;
    const std::size_t count = std::size(paper_words);
    for (std::size_t i = 0; i < count; ++i) {
        // Joins with ", " and puts " or " before the last name; the two papers give "a3 (297 x 420
        // mm) or 11x17".
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += paper_words[i].name;
        if (paper_words[i].size != nullptr) text.append(" (").append(paper_words[i].size).append(")");
    }
    return text;
}

paper paper_named(const std::string& name) {
    for (const paper_word& w : paper_words) {
        if (name == w.name) return w.paper;
    }
    throw usage_failure("paper '" + name + "': expected " + paper_choices());
}

const char* name_of(paper p) {
    for (const paper_word& w : paper_words) {
        if (w.paper == p) return w.name;
    }
    return "";
}

chart_kind chart_kind_named(const std::string& name) {
    std::string choices;
    const std::size_t count = std::size(chart_kind_words);
    for (std::size_t i = 0; i < count; ++i) {
        if (name == chart_kind_words[i].name) return chart_kind_words[i].kind;
        // The list grows only past names that did not match, so it is complete exactly when the
        // loop ends without a match, which is the only time it is used.
        if (i > 0) choices += i + 1 == count ? " or " : ", ";
        choices += chart_kind_words[i].name;
    }
    throw usage_failure("chart kind '" + name + "': expected " + choices);
}

const chart_kind_word& word_of(chart_kind kind) {
    for (const chart_kind_word& w : chart_kind_words) {
        if (w.kind == kind) return w;
    }
    return chart_kind_words[0];
}

}  // namespace timing_adjust

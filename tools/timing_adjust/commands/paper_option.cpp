/*
 * Adds a --paper option whose words come from paper_words: the validator accepts only those names,
 * rewrites the accepted name to its enum's number, and CLI11 then reads that number into the paper
 * value.
 */
#include <string>

#include "command.h"
#include "vocabulary.h"

namespace timing_adjust {

CLI::Option* add_paper_option(CLI::App* sub, tovelandrix::host::paper& paper, const std::string& help) {
    std::string names;
    // The choice list for help and errors: two words x and y give "{x,y}".
    for (const paper_word& w : paper_words) names += (names.empty() ? "{" : ",") + std::string(w.name);
    names += '}';
    // The name becomes the enum's number, which CLI11 then reads into paper.
    const CLI::Validator papers(
        [names](std::string& input) -> std::string {
            for (const paper_word& w : paper_words) {
                if (input == w.name) {
                    input = std::to_string(static_cast<int>(w.paper));
                    return std::string();
                }
            }
            return input + " not in " + names;
        },
        names);
    return sub->add_option("--paper", paper, help)->type_name("TEXT")->transform(papers);
}

}  // namespace timing_adjust

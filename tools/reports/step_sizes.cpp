/*
 * Turns the --steps text into the DP's one-step sizes. It splits the text at commas, requires
 * exactly three fields, reads each one as plain decimal digits from 1 to 65535, and stores them in
 * order as the sub-scale, timing and center steps. Every rejection goes through refuse, which
 * throws usage_failure with the text, the reason and the expected form.
 */
#include "step_sizes.h"

#include <cctype>
#include <vector>

#include "cli_failure.h"

namespace timing_adjust {
namespace {

[[noreturn]] void refuse(const std::string& text, const std::string& why) {
    throw usage_failure("--steps " + text + ": " + why +
                        "; expected SUB,TIMING,CENTER, three whole numbers from 1 to 65535 "
                        "(0.00001 %, 0.00001 mm, 0.00001 mm), for example 1000,4233,4233");
}

}  // namespace

tovelandrix::host::onestep_sizes parse_step_sizes(const std::string& text) {
    // Starting with one empty field makes "" one empty value, "1,,2" three values with an empty
    // middle one, and a trailing comma an empty last value.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 3) refuse(text, "there are " + std::to_string(parts.size()) + " values, not 3");
    unsigned short values[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& p = parts[i];
        if (p.empty()) refuse(text, "value " + std::to_string(i + 1) + " is empty");
        unsigned long v = 0;
        for (char c : p) {
            // Signs, spaces and decimal points are refused here, so " 5" and "+5" fail.
            if (!std::isdigit(static_cast<unsigned char>(c))) refuse(text, "'" + p + "' is not a whole number");
            v = v * 10 + static_cast<unsigned long>(c - '0');
            // Checking after every digit stops v before it can grow without bound: "70000" is
            // refused at its fifth digit, once v reaches 70000.
            if (v > 65535) refuse(text, "'" + p + "' is larger than 65535");
        }
        if (v == 0) refuse(text, "a step of 0 has no size");
        values[i] = static_cast<unsigned short>(v);
    }
    tovelandrix::host::onestep_sizes steps;
    steps.sub_scale_step = values[0];
    steps.timing_step = values[1];
    steps.center_step = values[2];
    return steps;
}

}  // namespace timing_adjust

#include <string>

#include "command.h"

namespace timing_adjust {

CLI::Option* decimal_integer(CLI::Option* option, long long lowest, long long highest) {
    // CLI11 reads "010" as octal and refuses "08"; here every integer is
    // decimal, as a `seq -w` loop writes it, and nothing else is one.
    const CLI::Validator decimal(
        [](std::string& input) -> std::string {
            const std::size_t sign = !input.empty() && (input[0] == '+' || input[0] == '-') ? 1 : 0;
            if (input.size() == sign || input.find_first_not_of("0123456789", sign) != std::string::npos) {
                return input + " is not a decimal integer";
            }
            const std::size_t first = input.find_first_not_of('0', sign);
            input = input.substr(0, sign) + (first == std::string::npos ? "0" : input.substr(first));
            return std::string();
        },
        std::string());
    // The range shown without spaces, so that the manual's option lines stay
    // whole.
    return option
        ->check(CLI::Range(lowest, highest).description("[" + std::to_string(lowest) + ".." + std::to_string(highest) + "]"))
        ->transform(decimal);
}

}  // namespace timing_adjust

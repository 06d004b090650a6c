/*
 * Adds an output to the set, taking "-" as standard output, any other name as a file.
 */
#include "command.h"

namespace timing_adjust {

tovelandrix::host::output_file& add_output(tovelandrix::host::output_set& outputs, const std::string& name) {
    return name == "-" ? outputs.add_standard_output() : outputs.add(name);
}

}  // namespace timing_adjust

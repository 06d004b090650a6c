// Directories the command writes pictures and scans into.
#ifndef TIMING_ADJUST_OUTPUT_DIRECTORY_H
#define TIMING_ADJUST_OUTPUT_DIRECTORY_H

#include <string>

namespace timing_adjust {

// Creates dir and its parents when missing; throws usage_failure when that
// fails or a file of that name is in the way.
void make_output_directory(const std::string& dir);

// A new, empty directory under the system's temporary directory whose name
// starts with prefix; throws usage_failure when none can be made.
std::string make_temporary_directory(const std::string& prefix);

}  // namespace timing_adjust

#endif

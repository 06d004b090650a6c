// The version of the JSON objects the command prints; every object carries it
// as "schema". MAJOR.MINOR: a new field raises the minor number, a field
// renamed, removed or given another type or meaning raises the major number
// (and sets the minor back to 0). The build reads this line to write the JSON
// Schema file, so the version lives here only.
#ifndef TIMING_ADJUST_OUTPUT_SCHEMA_H
#define TIMING_ADJUST_OUTPUT_SCHEMA_H

namespace timing_adjust {

constexpr char output_schema_version[] = "3.0";

}  // namespace timing_adjust

#endif

// What decoding a scan file holds in memory beyond the windows it keeps,
// told from its header alone: for deciding how many scans may be decoded at
// once before any of them is.
#ifndef TOVELANDRIX_HOST_DECODING_MEMORY_H
#define TOVELANDRIX_HOST_DECODING_MEMORY_H

#include <cstdint>
#include <string>

namespace tovelandrix::host {

// The bytes a decoding of the file at path holds whatever it keeps: the
// coefficients of a progressive JPEG (2 bytes a sample of each component,
// kept until its last scan) and the decoded rows of an interlaced PNG (all
// kept until its last pass). 0 for every other file (a decoding keeps the
// windows asked for, or its rows are read from the file), and for a file
// whose header cannot be read (its decoding says why).
std::uint64_t decoding_memory_need(const std::string& path);

}  // namespace tovelandrix::host

#endif

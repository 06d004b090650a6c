#ifndef TOVELANDRIX_FUZZ_SCAN_SEEDS_H
#define TOVELANDRIX_FUZZ_SCAN_SEEDS_H

#include <filesystem>

namespace tovelandrix::fuzz {

// Writes the scan-file seeds into dir; whole_scans adds full-size charts
// (large: for fuzzing runs, not for the quick replay).
void write_scan_seeds(const std::filesystem::path& dir, bool whole_scans);

}  // namespace tovelandrix::fuzz

#endif

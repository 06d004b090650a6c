#ifndef TOVELANDRIX_SRC_DP_PROBE_TABLE_H
#define TOVELANDRIX_SRC_DP_PROBE_TABLE_H

#include "probe/probe_entry.h"

namespace tovelandrix::detail {

constexpr unsigned int dp_probe_entries = 9;

// Row 0: 297 x 420 mm paper; row 1: 11 x 17 in paper.
extern const probe_entry dp_probe_table[probe_table_rows][dp_probe_entries];

}  // namespace tovelandrix::detail

#endif

#ifndef TOVELANDRIX_SRC_ENGINE_PROBE_TABLE_H
#define TOVELANDRIX_SRC_ENGINE_PROBE_TABLE_H

#include "probe/probe_entry.h"

namespace tovelandrix::detail {

constexpr unsigned int engine_probe_entries = 23;

// Row 0: 297 x 420 mm paper; row 1: 11 x 17 in paper.
extern const probe_entry engine_probe_table[probe_table_rows][engine_probe_entries];

}  // namespace tovelandrix::detail

#endif

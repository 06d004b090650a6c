// One entry of a compiled-in probe table and its conversion into a probe window.
#ifndef TOVELANDRIX_SRC_PROBE_ENTRY_H
#define TOVELANDRIX_SRC_PROBE_ENTRY_H

#include <cstring>

#include "utl_lib_adjust.h"

namespace tovelandrix::detail {

struct probe_entry {
    unsigned int start_x;  // whole pixels
    unsigned int start_y;  // whole pixels
    unsigned int width;
    unsigned int height;
    unsigned char ctl[5];
};

// Both probe tables have one row per paper.
constexpr unsigned int probe_table_rows = 2;

// Converts table[row][entry] into *attr: starts to tenths of a pixel plus 1,
// sizes and ctl copied, the three bytes after ctl left alone. A row or entry
// outside the table writes an all-zero window instead, so the table is never
// read out of bounds and no scanner finds an edge in the result.
template <unsigned int Entries>
void convert_probe_entry(const probe_entry (&table)[probe_table_rows][Entries], _utl_lib_calib_posi_attr* attr,
                         unsigned char row, unsigned char entry) {
    if (row >= probe_table_rows || entry >= Entries) {
        attr->start_x = 0;
        attr->start_y = 0;
        attr->width = 0;
        attr->height = 0;
        std::memset(attr->ctl, 0, sizeof attr->ctl);
        return;
    }
    const probe_entry& e = table[row][entry];
    attr->start_x = e.start_x * 10 + 1;
    attr->start_y = e.start_y * 10 + 1;
    attr->width = e.width;
    attr->height = e.height;
    std::memcpy(attr->ctl, e.ctl, sizeof attr->ctl);
}

}  // namespace tovelandrix::detail

#endif

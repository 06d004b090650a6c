/*
 * Builds the probe window catalog by asking the library's engine or DP timing object to convert
 * each table entry into its position attributes. From those attributes it derives the pixel
 * rectangle and the control values, then names the group and field each entry fills. probe_windows
 * does one row, and all_probe_windows joins both rows of both tables. The naming helpers encode
 * each table's entry layout and must stay in step with engine_table_entries and dp_table_entries.
 */
#include "probe_windows.h"

#include <cstring>

#include "utl_lib_adjust.h"

namespace tovelandrix::host {
namespace {

// Over the 23 engine entries: 0 is set-direction with an empty field, 1-5 are h_rear[0-4], 6-11
// are v_top[0-5], 12-16 are h_front[0-4] and 17-22 are v_bottom[0-5].
void name_engine_entry(int e, probe_window& w) {
    if (e == 0) {
        w.group = probe_group::set_direction;
    } else if (e <= 5) {
        w.group = probe_group::h_rear;
        w.field = "h_rear[" + std::to_string(e - 1) + "]";
    } else if (e <= 11) {
        w.group = probe_group::v_top;
        w.field = "v_top[" + std::to_string(e - 6) + "]";
    } else if (e <= 16) {
        w.group = probe_group::h_front;  // entry 12 is also the destination probe
        w.field = "h_front[" + std::to_string(e - 12) + "]";
    } else {
        w.group = probe_group::v_bottom;
        w.field = "v_bottom[" + std::to_string(e - 17) + "]";
    }
}

// Over the 9 DP entries: 0 is set-direction, 1 is h_rear[0], 2 is h_front[0], 3-5 are v_top[0-2]
// and 6-8 are v_bottom[0-2].
void name_dp_entry(int e, probe_window& w) {
    if (e == 0) {
        w.group = probe_group::set_direction;
    } else if (e == 1) {
        w.group = probe_group::h_rear;
        w.field = "h_rear[0]";
    } else if (e == 2) {
        w.group = probe_group::h_front;
        w.field = "h_front[0]";
    } else if (e <= 5) {
        w.group = probe_group::v_top;
        w.field = "v_top[" + std::to_string(e - 3) + "]";
    } else {
        w.group = probe_group::v_bottom;
        w.field = "v_bottom[" + std::to_string(e - 6) + "]";
    }
}

}  // namespace

const char* table_name(probe_table table) { return table == probe_table::engine ? "engine" : "dp"; }

int table_entries(probe_table table) { return table == probe_table::engine ? engine_table_entries : dp_table_entries; }

const char* probe_group_name(probe_group group) {
    switch (group) {
        case probe_group::destination: return "DESTINATION";
        case probe_group::set_direction: return "SET_DIR";
        case probe_group::h_rear: return "H_REAR";
        case probe_group::v_top: return "V_TOP";
        case probe_group::h_front: return "H_FRONT";
        case probe_group::v_bottom: return "V_BOTTOM";
    }
    return "?";
}

std::vector<probe_window> probe_windows(probe_table table, int row) {
    const int entries = table_entries(table);
    std::vector<probe_window> out;
    for (int e = 0; e < entries; ++e) {
        _utl_lib_calib_posi_attr attr;
        // Zeroing first means any attribute edge_param_convert leaves unset reads as 0 rather than
        // as stack garbage.
        std::memset(&attr, 0, sizeof attr);
        if (table == probe_table::engine) {
            utl_lib_adjust_engine_timing().edge_param_convert(&attr, static_cast<unsigned char>(row),
                                                              static_cast<unsigned char>(e));
        } else {
            utl_lib_adjust_dp_timing().edge_param_convert(&attr, static_cast<unsigned char>(row),
                                                          static_cast<unsigned char>(e));
        }
        probe_window w{};
        w.table = table;
        w.row = row;
        w.entry = e;
        // Copies the library's attribute record byte for byte into the facade's record, sized by
        // the library's type.
        std::memcpy(&w.attr, &attr, sizeof attr);
        // The start values lose one and are divided by ten with truncation, so a start_x of 1001
        // gives pixel column 100. Width and height are taken as they are.
        w.pixels = pixel_rect{static_cast<int>((attr.start_x - 1) / 10), static_cast<int>((attr.start_y - 1) / 10),
                              static_cast<int>(attr.width), static_cast<int>(attr.height)};
        // edge_dir drives searches_x (0 or 1) and to_dark (0 or 2).
        w.edge_dir = attr.ctl[1];
        w.threshold = attr.ctl[3];
        w.confirm = attr.ctl[4];
        if (table == probe_table::engine) {
            name_engine_entry(e, w);
        } else {
            name_dp_entry(e, w);
        }
        out.push_back(w);
    }
    return out;
}

std::vector<probe_window> all_probe_windows() {
    std::vector<probe_window> all;
    // The order is engine rows 0 and 1, then DP rows 0 and 1: 2 x 23 + 2 x 9 = 64 windows.
    for (probe_table t : {probe_table::engine, probe_table::dp}) {
        for (int row = 0; row < 2; ++row) {
            const std::vector<probe_window> part = probe_windows(t, row);
            all.insert(all.end(), part.begin(), part.end());
        }
    }
    return all;
}

}  // namespace tovelandrix::host

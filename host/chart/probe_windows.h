// The probe windows of the library's engine and DP tables, as the scanner
// facade receives them, with what each one is for.
#ifndef TOVELANDRIX_HOST_CHART_PROBE_WINDOWS_H
#define TOVELANDRIX_HOST_CHART_PROBE_WINDOWS_H

#include <string>
#include <vector>

#include "dvc_scn_facade.h"
#include "pixel_rect.h"

namespace tovelandrix::host {

enum class probe_table { engine, dp };
const char* table_name(probe_table table);

// Entries of one row of each table.
constexpr int engine_table_entries = 23;
constexpr int dp_table_entries = 9;
int table_entries(probe_table table);

// What a probe is for. The engine's destination probe reads entry 12, the
// window of h_front[0], before anything else.
enum class probe_group { destination, set_direction, h_rear, v_top, h_front, v_bottom };

// "DESTINATION", "SET_DIR", "H_REAR", "V_TOP", "H_FRONT", "V_BOTTOM".
const char* probe_group_name(probe_group group);

// The engine analysis's first probe: entry 12 of row 0.
constexpr int destination_entry = 12;

struct probe_window {
    probe_table table;
    int row;    // 0 or 1, the paper's destination
    int entry;  // index in the table row
    probe_group group;  // set_direction, h_rear, v_top, h_front or v_bottom (never destination)
    std::string field;  // the edge-information field it fills ("h_rear[0]"), empty for set-direction
    DVC_SCN_CALIB_POSI_ATTR_ attr;  // the 24 bytes the facade receives
    pixel_rect pixels;              // the pixels the window covers
    int edge_dir;   // ctl[1]
    int threshold;  // ctl[3]
    int confirm;    // ctl[4]

    bool searches_x() const { return edge_dir == 0 || edge_dir == 1; }
    bool to_dark() const { return edge_dir == 0 || edge_dir == 2; }
};

// Every window of one row of a table, in entry order, built by the library's
// own edge_param_convert.
std::vector<probe_window> probe_windows(probe_table table, int row);

// All four: engine rows 0 and 1, then DP rows 0 and 1.
std::vector<probe_window> all_probe_windows();

}  // namespace tovelandrix::host

#endif

// The probe windows of the library's engine and DP tables, as the scanner
// facade receives them, with what each one is for.
#ifndef TOVELANDRIX_HOST_SYNTH_PROBE_WINDOWS_H
#define TOVELANDRIX_HOST_SYNTH_PROBE_WINDOWS_H

#include <string>
#include <vector>

#include "dvc_scn_facade.h"
#include "raster.h"

namespace tovelandrix::host {

enum class probe_table { engine, dp };
const char* table_name(probe_table table);

struct probe_window {
    probe_table table;
    int row;    // 0 or 1, the paper's destination
    int entry;  // index in the table row
    std::string probe;  // "set-direction", "H_REAR", "V_TOP", "H_FRONT", "V_BOTTOM"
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

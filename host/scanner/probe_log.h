// What a scanner did with each probe, named by the probe table entry it read.
#ifndef TOVELANDRIX_HOST_PROBE_LOG_H
#define TOVELANDRIX_HOST_PROBE_LOG_H

#include <vector>

#include "edge_finder.h"
#include "probe_windows.h"
#include "scanner_backend.h"

namespace tovelandrix::host {

// What the edge finder gave for one probe (code, position, levels and the
// part of the window inside the image that was examined), and which probe.
struct probe_record : edge_result {
    DVC_SCN_CALIB_POSI_ATTR_ window;  // as the facade received it
    // The entry of the probe table being read whose window this is, and what
    // it is for; -1 (and group h_rear) when the window is in no row of it.
    // The two rows of a table share some windows, always under one entry.
    int entry = -1;
    probe_group group = probe_group::h_rear;
    unsigned edge_dir;  // ctl[1]
    // The window's other candidate edge was answered (image_scanner::
    // set_other_edge_windows): position and other_position are swapped.
    bool took_other = false;
};

// A scanner backend that keeps a log of its probes, each named by its entry
// in the table the library is reading.
class logging_scanner : public scanner_backend {
public:
    // Empties the log; the probes that follow read windows of this table.
    virtual void start_log(probe_table table) = 0;
    virtual const std::vector<probe_record>& log() const = 0;
};

}  // namespace tovelandrix::host

#endif

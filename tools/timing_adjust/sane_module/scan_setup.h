// Setting an open SANE device up for a chart scan: the source asked for,
// 8-bit gray, the resolution the request names (scan_resolution), the
// sheet's size where the device takes one, the largest area, then the
// user's own device options.
#ifndef TIMING_ADJUST_SCAN_SETUP_H
#define TIMING_ADJUST_SCAN_SETUP_H

#include "sane_options.h"
#include "scanner_module.h"

namespace timing_adjust {

struct scan_setup {
    double dpi = 0;       // the resolution the device will scan at
    bool feeder = false;  // the source is a document feeder
};

// Throws sane_failure naming the device and what it offers instead.
scan_setup set_up_scan(sane_options& options, const scan_request& request);

// Whether a source's name is that of a document feeder ("ADF",
// "Automatic Document Feeder", "ADF Duplex").
bool is_feeder_source(const std::string& source);

}  // namespace timing_adjust

#endif

// A chart scanned on an office flatbed: the sheet as the machine's frame
// renders it, laid on a bed with a margin of bed around it, tilted, scanned
// at any resolution and written turned by quarter turns. The truth stays in
// the machine frame; the placement says where that frame lies in the image.
#ifndef TOVELANDRIX_HOST_SYNTH_OFFICE_SCAN_H
#define TOVELANDRIX_HOST_SYNTH_OFFICE_SCAN_H

#include <memory>

#include "chart_params.h"
#include "gray_image.h"
#include "placement.h"
#include "scene.h"

namespace tovelandrix::host {

// Throws invalid_chart_error naming the first bad value.
void validate_office_scan(const office_scan& office);

// The machine frame's placement in such a scan: the turn that undoes the
// written one, the sheet's corner, angle and the resolution's scale.
struct placed_scene {
    scene sc;
    placement truth;
};

// The functions below lay the chart out as office says, whatever
// params.office holds.

// The machine-frame scene of the chart laid out as the office scan shows it.
placed_scene place_on_bed(const chart_params& params, const office_scan& office);

struct placed_scan {
    std::shared_ptr<gray_image> image;
    placement truth;
};

// The whole scan.
placed_scan render_office_scan(const chart_params& params, const office_scan& office);

// Only what an analysis reads is rendered: the bed and the sheet's edges
// (a band along every border reaching 5 mm onto the sheet all along
// its sides) and every probe
// window of both tables and rows, mapped; every other pixel holds the
// paper level. Each rendered pixel equals that of render_office_scan.
placed_scan render_office_scan_probed(const chart_params& params, const office_scan& office);

// The scan params describe, where params.office says it was made: the
// machine frame's render_chart for the machine's own scan, else
// render_office_scan. Throws invalid_chart_error like validate_params and
// validate_office_scan.
std::shared_ptr<gray_image> render_scan(const chart_params& params);

}  // namespace tovelandrix::host

#endif

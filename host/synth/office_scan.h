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

// The map of an image of width x height pixels turned clockwise by quarter
// turns onto the turned image.
affine_map quarter_turn_map(int quarter_turns, int width, int height);

// The distance of a photograph's camera from the sheet's centre: the
// sheet's length.
double camera_distance_mm(double sheet_length_mm);

// The machine frame's placement in such a scan: the turn that undoes the
// written one, the sheet's corner, angle and the resolution's scale. A
// photograph's scene sees the sheet through its view instead, which no
// placement maps: its placement holds at the sheet's corner only.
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

// Only what an analysis reads is rendered (not for a photograph): the bed and the sheet's edges
// (a band along every border reaching 5 mm onto the sheet all along
// its sides) and every probe
// window of both tables and rows, mapped; every other pixel holds the
// paper level. Each rendered pixel equals that of render_office_scan.
placed_scan render_office_scan_probed(const chart_params& params, const office_scan& office);

// The scan params describe, where params.office says it was made, with the
// defects params.defects names: render_scan_raster (scan_defects.h) for a
// gray scan; colour planes out of register (an RGB scan) are refused.
// Throws invalid_chart_error like validate_scan.
std::shared_ptr<gray_image> render_scan(const chart_params& params);

}  // namespace tovelandrix::host

#endif

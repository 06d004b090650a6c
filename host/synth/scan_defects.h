// The scan as written, with the defects real scans have: the chart's scene
// where the scan was made (the machine frame, a bed, a photograph), a pen
// stroke on the sheet and dirt on the glass laid over it before the blur,
// the marks printed in colour planes out of register, and the crop. None
// changes the chart's truth; the truth file records each.
#ifndef TOVELANDRIX_HOST_SYNTH_SCAN_DEFECTS_H
#define TOVELANDRIX_HOST_SYNTH_SCAN_DEFECTS_H

#include <array>
#include <nlohmann/json.hpp>

#include "chart_params.h"
#include "pixel_rect.h"
#include "raster.h"
#include "scene.h"

namespace tovelandrix::host {

// Checks the parameters as a scan: validate_params, validate_office_scan, a
// DP chart in the machine's own scanner (another resolution at most), and
// that the crop leaves an image and the line lies in it. Throws
// invalid_chart_error naming settings as naming says.
void validate_scan(const chart_params& params, setting_naming naming = setting_naming::keyword);

// Where everything of a scan lies.
struct scan_layout {
    scene sc;               // the whole image (turned as written, before the crop), every defect drawn in
    pixel_rect kept;        // the part of sc's image the crop keeps
    int quarter_turns = 0;  // of the written image, clockwise
    // The crop in pixels of the scan, as the image lies before its turn:
    // top, rear (left), bottom, front (right).
    std::array<int, 4> crop_px{};
    // The line's middle in pixels of the scan from the image's left border,
    // before the crop and the turn.
    double line_x_px = 0;
};

// Validates (validate_scan) and lays the scan out.
scan_layout lay_out_scan(const chart_params& params);

// The scan as written: gray, or RGB (three samples a pixel) for colour
// planes out of register. Every pixel that the crop keeps equals the same
// pixel of the uncropped image.
raster render_scan_raster(const chart_params& params);

// Whether the scan is written as a photograph: no resolution stated.
inline bool states_resolution(const chart_params& params) { return !params.office.photographed(); }

// The truth file's record of the defects: each one's settings and where it
// lies in the written image, and the written image's size; null when the
// scan has none (the truth file then has no "defects").
nlohmann::json defects_json(const chart_params& params);

}  // namespace tovelandrix::host

#endif

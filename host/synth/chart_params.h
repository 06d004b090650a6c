// What a synthesized chart scan is made of: which chart, on which paper, how
// the print or the document processor misplaced it, and how the scanner saw it.
#ifndef TOVELANDRIX_HOST_SYNTH_CHART_PARAMS_H
#define TOVELANDRIX_HOST_SYNTH_CHART_PARAMS_H

#include <stdexcept>

#include "chart_terms.h"
#include "output_file.h"  // output_file_error, thrown by the writers

namespace tovelandrix::host {

// Engine chart: the printed image is turned by skew_mrad about the paper
// centre, scaled about it by main_scale_pct (across) and sub_scale_pct
// (along), then shifted by du_mm (lateral) and dv_mm (leading-edge timing).
// DP chart: the whole sheet is turned by skew_mrad about its centre, its
// sub-scan coordinate multiplied by 1 + sub_scale_pct / 100 (the DP's
// magnification, counted from the leading edge), then shifted by du_mm and
// dv_mm; main_scale_pct must be 0.
struct misalignment {
    double du_mm = 0.0;
    double dv_mm = 0.0;
    double main_scale_pct = 0.0;
    double sub_scale_pct = 0.0;
    double skew_mrad = 0.0;
};

// How the scanner renders the sheet: exact area coverage, then a Gaussian
// blur, gray levels (toner, paper, and background where there is no paper),
// additive Gaussian noise reproducible from the seed, 8-bit rounding, and an
// optional turn of the sheet by 180 degrees.
struct scan_model {
    double blur_sigma_px = 0.0;
    double noise_sigma = 0.0;
    int toner = 0;
    int paper_level = 255;
    int background = 255;
    unsigned seed = 0;
    bool turned_180 = false;
};

// Where the scan was made: the defaults are the machine's own scanner, the
// sheet in the machine's frame at 600 dpi; otherwise (engine charts) an
// office flatbed, the sheet laid on its bed (office_scan.h renders it). A DP
// chart may only be scanned at another resolution, in the machine's frame.
struct office_scan {
    double bed_mm = 0;      // bed at the background level (with the scan's noise) beyond the sheet's bounding box on every side, 0..100
    double tilt_deg = 0;    // the sheet turned about its centre, clockwise on the image (y down), -10..10
    int dpi = 600;          // 150..1200
    int rotate_deg = 0;     // the written image turned clockwise by 0, 90, 180 or 270 degrees
    // A photograph instead of a scan: the sheet (tilted on the bed as above)
    // seen by a camera turned about the image's horizontal axis by
    // perspective_deg (positive: the sheet's top side farther away, shorter)
    // and about its vertical axis by perspective_side_deg (positive: the
    // right side farther away, shorter), -45..45 each; the camera lies one
    // sheet length from the sheet's centre, and the scale at the centre is
    // that of dpi. The image states no resolution.
    double perspective_deg = 0;
    double perspective_side_deg = 0;

    bool photographed() const { return perspective_deg != 0 || perspective_side_deg != 0; }
    // The machine's own scan: rendered in the machine frame as it always was.
    bool machine_frame() const {
        return bed_mm == 0 && tilt_deg == 0 && dpi == 600 && rotate_deg == 0 && !photographed();
    }
};

// Defects that real scans have (scan_defects.h draws them); the defaults are
// none, and none changes the chart's truth.
struct scan_defects {
    // The scanner's automatic crop cut this much too much, mm off each side
    // of the image before its quarter turn (office_scan::rotate_deg): the
    // first rows (top), the first columns (rear, x = 0), the last rows
    // (bottom), the last columns (front); 0..50 each, rounded to whole
    // pixels of the scan's resolution.
    double crop_top_mm = 0;
    double crop_rear_mm = 0;
    double crop_bottom_mm = 0;
    double crop_front_mm = 0;
    // Dirt on the scanner's glass: a line along the feed, parallel to the
    // image's y axis through the whole image, its middle line_mm from the
    // image's left border (before the crop and the quarter turn), line_px
    // pixels of the scan wide (0: no line), of gray level line_level over
    // whatever lies under it. Drawn into the scene, so blurred and noisy
    // like the rest.
    double line_mm = 0;
    double line_px = 0;
    int line_level = 0;
    // A pen stroke on the sheet: a straight segment from (u0, v0) to (u1,
    // v1), sheet millimetres (u from the rear edge, v from the leading
    // edge), stroke_px 600-dpi pixels wide (0: no stroke), its ends cut
    // square at the two points, of gray level stroke_level. It moves with the sheet.
    double stroke_u0_mm = 0;
    double stroke_v0_mm = 0;
    double stroke_u1_mm = 0;
    double stroke_v1_mm = 0;
    double stroke_px = 0;
    int stroke_level = 0;
    // Colour planes out of register: the marks printed as full cyan,
    // magenta, yellow and black, cyan moved by (dx, dy), magenta by 2 (dx,
    // dy) and yellow by 3 (dx, dy) from black, in 600-dpi pixels along the
    // chart's u (across, towards the front) and v (along, later) axes;
    // black stays where the chart's truth has it. Either non-zero makes the
    // scan RGB.
    double misregister_dx_px = 0;
    double misregister_dy_px = 0;

    bool cropped() const { return crop_top_mm != 0 || crop_rear_mm != 0 || crop_bottom_mm != 0 || crop_front_mm != 0; }
    bool line() const { return line_px != 0; }
    bool stroke() const { return stroke_px != 0; }
    bool colour() const { return misregister_dx_px != 0 || misregister_dy_px != 0; }
    bool any() const { return cropped() || line() || stroke() || colour(); }
};

struct chart_params {
    chart_kind kind = chart_kind::engine;
    tovelandrix::host::paper paper = tovelandrix::host::paper::a3;
    misalignment mis;
    scan_model scan;
    office_scan office;
    scan_defects defects;
};

// Everything the synthesizer refuses or fails at.
class synth_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parameters outside what the synthesizer can render faithfully.
class invalid_chart_error : public synth_error {
public:
    using synth_error::synth_error;
};

}  // namespace tovelandrix::host

#endif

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

    // The machine's own scan: rendered in the machine frame as it always was.
    bool machine_frame() const { return bed_mm == 0 && tilt_deg == 0 && dpi == 600 && rotate_deg == 0; }
};

struct chart_params {
    chart_kind kind = chart_kind::engine;
    tovelandrix::host::paper paper = tovelandrix::host::paper::a3;
    misalignment mis;
    scan_model scan;
    office_scan office;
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

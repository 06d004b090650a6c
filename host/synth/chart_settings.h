// The settings of a synthesized chart scan a caller chooses, one entry each:
// the command's option and the Python keyword are both made from this table,
// in its order, so that a new setting is one more entry here.
#ifndef TOVELANDRIX_HOST_SYNTH_CHART_SETTINGS_H
#define TOVELANDRIX_HOST_SYNTH_CHART_SETTINGS_H

#include <limits>
#include <string>
#include <tuple>

#include "chart_params.h"

namespace tovelandrix::host {

// Which charts a setting applies to.
enum class setting_charts { both, engine_only };

// A setting is an aggregate, and the table builds each entry in brace order: option, keyword,
// help, field, lowest, highest. Reordering the members would therefore change the meaning of every
// entry. T fixes the type of both the field and the bounds; Charts is part of the type rather than
// a stored member, so chart_settings_of can drop a setting from its type alone.
template <class T, setting_charts Charts = setting_charts::both>
struct chart_setting {
    using value_type = T;
    // It is static constexpr so that detail::if_applies can test it in an if constexpr on the
    // Setting type, with no object needed.
    static constexpr setting_charts charts = Charts;
    const char* option;   // the command's, "--du-mm"
    // The keyword and the field need not share a name: blur fills blur_sigma_px and rotate fills
    // rotate_deg, so only the accessor decides which field a setting sets.
    const char* keyword;  // Python's, "du_mm"
    // Several help texts refer to other settings by their command spelling, such as --background,
    // --rotate and --dpi.
    const char* help;
    // A captureless lambda converts to this function pointer; it returns a reference into the
    // chart_params it is given, so one entry serves both reading a default from chart_params{} and
    // writing a chosen value.
    T& (*field)(chart_params&);
    // The values the synthesizer takes (a flag takes both); the command's
    // help states them and validate_params refuses any other.
    T lowest{};
    // The bounds of seed (0 to the largest unsigned) and of the flag (false to true) cover every
    // value of their types, so those two settings admit anything.
    T highest{};
};

// A setting's value or range as the help and the messages write it: 0.5,
// 1e+308, inf; never hundreds of digits.
std::string setting_number_text(double value);

// The defaults are those of a chart_params{}.
inline auto chart_settings() {
    using c = setting_charts;
    // make_tuple keeps each entry's own type, so double, int, unsigned and bool settings sit side
    // by side, and code that walks the tuple sees T and Charts per entry. The return type is
    // therefore deduced and changes whenever an entry is added. There are 33 entries. Six are
    // engine_only: main scale, bed, tilt, rotate and the two perspective angles. The tuple is
    // rebuilt on each call.
    return std::make_tuple(
        chart_setting<double>{"--du-mm", "du_mm", "Lateral shift across the feed, mm (towards the front side)",
                              [](chart_params& p) -> double& { return p.mis.du_mm; }, -50.0, 50.0},
        chart_setting<double>{"--dv-mm", "dv_mm", "Shift along the feed, mm (positive: late)",
                              [](chart_params& p) -> double& { return p.mis.dv_mm; }, -50.0, 50.0},
        chart_setting<double, c::engine_only>{"--main-scale-pct", "main_scale_pct",
                                              "Main-scan (across) scale error, percent",
                                              [](chart_params& p) -> double& { return p.mis.main_scale_pct; }, -10.0,
                                              10.0},
        chart_setting<double>{"--sub-scale-pct", "sub_scale_pct", "Sub-scan (along) scale error, percent",
                              [](chart_params& p) -> double& { return p.mis.sub_scale_pct; }, -10.0, 10.0},
        chart_setting<double>{"--skew-mrad", "skew_mrad", "Skew, milliradians",
                              [](chart_params& p) -> double& { return p.mis.skew_mrad; }, -50.0, 50.0},
        chart_setting<double>{"--blur", "blur", "Scanner blur, Gaussian sigma in pixels",
                              [](chart_params& p) -> double& { return p.scan.blur_sigma_px; }, 0.0, 10.0},
        chart_setting<double>{"--noise", "noise", "Scanner noise, Gaussian sigma in gray levels",
                              [](chart_params& p) -> double& { return p.scan.noise_sigma; }, 0.0, 64.0},
        chart_setting<int>{"--toner", "toner", "Gray level of toner",
                           [](chart_params& p) -> int& { return p.scan.toner; }, 0, 255},
        chart_setting<int>{"--paper-level", "paper_level", "Gray level of paper",
                           [](chart_params& p) -> int& { return p.scan.paper_level; }, 0, 255},
        chart_setting<int>{"--background", "background", "Gray level where there is no paper",
                           [](chart_params& p) -> int& { return p.scan.background; }, 0, 255},
        chart_setting<unsigned>{"--seed", "seed", "Seed of the noise",
                                [](chart_params& p) -> unsigned& { return p.scan.seed; }, 0u,
                                std::numeric_limits<unsigned>::max()},
        chart_setting<bool>{"--turned-180", "turned_180", "The sheet lies turned by 180 degrees",
                            [](chart_params& p) -> bool& { return p.scan.turned_180; }, false, true},
        chart_setting<double, c::engine_only>{
            "--bed", "bed_mm", "Scanned on an office flatbed: this many mm of bed (at the --background level) around the sheet",
            [](chart_params& p) -> double& { return p.office.bed_mm; }, 0.0, 100.0},
        chart_setting<double, c::engine_only>{"--tilt-deg", "tilt_deg", "The sheet tilted on the bed, degrees clockwise",
                                              [](chart_params& p) -> double& { return p.office.tilt_deg; }, -10.0,
                                              10.0},
        chart_setting<int>{"--dpi", "dpi", "Resolution of the scan, dpi",
                                           [](chart_params& p) -> int& { return p.office.dpi; }, 150, 1200},
        chart_setting<int, c::engine_only>{
            "--rotate", "rotate",
            "The written image turned clockwise by 90, 180 or 270 degrees (engine --rotate 360-N undoes it)",
            [](chart_params& p) -> int& { return p.office.rotate_deg; }, 0, 270},
        // Defects of real scans; the defaults draw none.
        chart_setting<double>{
            "--crop-top-mm", "crop_top_mm",
            "Crop cut too much: mm removed from the image's top (its first rows), as scanned, before --rotate turns it",
            [](chart_params& p) -> double& { return p.defects.crop_top_mm; }, 0.0, 50.0},
        chart_setting<double>{
            "--crop-rear-mm", "crop_rear_mm",
            "Crop cut too much: mm removed from the image's rear side (its first columns, x = 0), as scanned, before "
            "--rotate turns it",
            [](chart_params& p) -> double& { return p.defects.crop_rear_mm; }, 0.0, 50.0},
        chart_setting<double>{
            "--crop-bottom-mm", "crop_bottom_mm",
            "Crop cut too much: mm removed from the image's bottom (its last rows), as scanned, before --rotate "
            "turns it",
            [](chart_params& p) -> double& { return p.defects.crop_bottom_mm; }, 0.0, 50.0},
        chart_setting<double>{
            "--crop-front-mm", "crop_front_mm",
            "Crop cut too much: mm removed from the image's front side (its last columns), as scanned, before --rotate "
            "turns it",
            [](chart_params& p) -> double& { return p.defects.crop_front_mm; }, 0.0, 50.0},
        chart_setting<double>{"--line-mm", "line_mm",
                              "Dirt on the glass: a line along the feed (the image's y axis, through the whole "
                              "image), its middle this many mm from the image's left border as scanned (before the "
                              "crop and --rotate)",
                              [](chart_params& p) -> double& { return p.defects.line_mm; }, 0.0, 500.0},
        chart_setting<double>{"--line-px", "line_px", "Width of that line, pixels of the scan; 0 draws none",
                              [](chart_params& p) -> double& { return p.defects.line_px; }, 0.0, 10.0},
        chart_setting<int>{"--line-level", "line_level", "Gray level of that line (0 black, 255 white)",
                           [](chart_params& p) -> int& { return p.defects.line_level; }, 0, 255},
        chart_setting<double>{"--stroke-u0-mm", "stroke_u0_mm",
                              "A pen stroke on the sheet, a straight segment from (u0, v0) to (u1, v1): u0, mm from "
                              "the sheet's rear edge",
                              [](chart_params& p) -> double& { return p.defects.stroke_u0_mm; }, 0.0, 500.0},
        chart_setting<double>{"--stroke-v0-mm", "stroke_v0_mm", "The stroke's v0, mm from the sheet's leading edge",
                              [](chart_params& p) -> double& { return p.defects.stroke_v0_mm; }, 0.0, 500.0},
        chart_setting<double>{"--stroke-u1-mm", "stroke_u1_mm", "The stroke's u1, mm from the sheet's rear edge",
                              [](chart_params& p) -> double& { return p.defects.stroke_u1_mm; }, 0.0, 500.0},
        chart_setting<double>{"--stroke-v1-mm", "stroke_v1_mm", "The stroke's v1, mm from the sheet's leading edge",
                              [](chart_params& p) -> double& { return p.defects.stroke_v1_mm; }, 0.0, 500.0},
        chart_setting<double>{"--stroke-px", "stroke_px",
                              "Width of the stroke, 600-dpi pixels, its ends cut square; 0 draws none",
                              [](chart_params& p) -> double& { return p.defects.stroke_px; }, 0.0, 10.0},
        chart_setting<int>{"--stroke-level", "stroke_level", "Gray level of the stroke (0 black, 255 white)",
                           [](chart_params& p) -> int& { return p.defects.stroke_level; }, 0, 255},
        chart_setting<double, c::engine_only>{
            "--perspective-deg", "perspective_deg",
            "Photographed instead of scanned: the sheet seen turned about the image's horizontal axis, degrees "
            "(positive: its top side farther away and shorter), the camera one sheet length from the sheet's centre; "
            "the sheet on the --background, the image stating no resolution (--dpi gives the scale at the centre)",
            [](chart_params& p) -> double& { return p.office.perspective_deg; }, -45.0, 45.0},
        chart_setting<double, c::engine_only>{
            "--perspective-side-deg", "perspective_side_deg",
            "Photographed: the sheet seen turned about the image's vertical axis, degrees (positive: its right "
            "side farther away and shorter)",
            [](chart_params& p) -> double& { return p.office.perspective_side_deg; }, -45.0, 45.0},
        chart_setting<double>{"--misregister-dx-px", "misregister_dx_px",
                              "Colour planes out of register, written as RGB: black printed as C, M, Y and K, cyan "
                              "moved DX, magenta 2 DX, yellow 3 DX 600-dpi pixels across from black (positive: "
                              "towards the front side)",
                              [](chart_params& p) -> double& { return p.defects.misregister_dx_px; }, -10.0, 10.0},
        chart_setting<double>{"--misregister-dy-px", "misregister_dy_px",
                              "The same along the feed: cyan moved DY, magenta 2 DY, yellow 3 DY 600-dpi pixels "
                              "from black (positive: later, towards the trailing edge)",
                              [](chart_params& p) -> double& { return p.defects.misregister_dy_px; }, -10.0, 10.0});
}

namespace detail {
// Turns one setting into a tuple of zero or one element so that tuple_cat can splice together the
// settings that are kept; the choice is made at compile time from Kind and the Setting type.
template <chart_kind Kind, class Setting>
auto if_applies(const Setting& s) {
    // Only the DP chart drops anything; for the engine chart every setting is kept, engine_only
    // ones included.
    if constexpr (Kind == chart_kind::dp && Setting::charts == setting_charts::engine_only) {
        // The empty tuple adds nothing to tuple_cat. The two branches return different types,
        // which a deduced return type allows only because if constexpr discards the branch not
        // taken.
        return std::tuple<>();
    } else {
        return std::make_tuple(s);
    }
}
}  // namespace detail

// The settings of one chart kind, in the table's order.
template <chart_kind Kind>
auto chart_settings_of() {
    // Expands the whole table into a pack, wraps each entry with if_applies and concatenates the
    // results, so the list keeps the table's order with the dropped entries closed up. For the DP
    // chart that gives 27 of the 33 entries. Because main_scale_pct drops out, du_mm and dv_mm are
    // followed directly by sub_scale_pct.
    return std::apply([](const auto&... s) { return std::tuple_cat(detail::if_applies<Kind>(s)...); },
                      chart_settings());
}

}  // namespace tovelandrix::host

#endif

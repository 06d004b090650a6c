// The settings of a synthesized chart scan a caller chooses, one entry each:
// the command's option and the Python keyword are both made from this table,
// in its order, so that a new setting is one more entry here.
#ifndef TOVELANDRIX_HOST_SYNTH_CHART_SETTINGS_H
#define TOVELANDRIX_HOST_SYNTH_CHART_SETTINGS_H

#include <tuple>

#include "chart_params.h"

namespace tovelandrix::host {

// Which charts a setting applies to.
enum class setting_charts { both, engine_only };

// What the command line checks before the synthesizer sees the value.
enum class setting_check { none, non_negative, gray_level };

template <class T, setting_charts Charts = setting_charts::both>
struct chart_setting {
    using value_type = T;
    static constexpr setting_charts charts = Charts;
    const char* option;   // the command's, "--du-mm"
    const char* keyword;  // Python's, "du_mm"
    const char* help;
    T& (*field)(chart_params&);
    setting_check check = setting_check::none;
};

// The defaults are those of a chart_params{}.
inline auto chart_settings() {
    using c = setting_charts;
    using k = setting_check;
    return std::make_tuple(
        chart_setting<double>{"--du-mm", "du_mm", "Lateral shift across the feed, mm (towards the front side)",
                              [](chart_params& p) -> double& { return p.mis.du_mm; }},
        chart_setting<double>{"--dv-mm", "dv_mm", "Shift along the feed, mm (positive: late)",
                              [](chart_params& p) -> double& { return p.mis.dv_mm; }},
        chart_setting<double, c::engine_only>{"--main-scale-pct", "main_scale_pct",
                                              "Main-scan (across) scale error, percent",
                                              [](chart_params& p) -> double& { return p.mis.main_scale_pct; }},
        chart_setting<double>{"--sub-scale-pct", "sub_scale_pct", "Sub-scan (along) scale error, percent",
                              [](chart_params& p) -> double& { return p.mis.sub_scale_pct; }},
        chart_setting<double>{"--skew-mrad", "skew_mrad", "Skew, milliradians",
                              [](chart_params& p) -> double& { return p.mis.skew_mrad; }},
        chart_setting<double>{"--blur", "blur", "Scanner blur, Gaussian sigma in pixels",
                              [](chart_params& p) -> double& { return p.scan.blur_sigma_px; }, k::non_negative},
        chart_setting<double>{"--noise", "noise", "Scanner noise, Gaussian sigma in gray levels",
                              [](chart_params& p) -> double& { return p.scan.noise_sigma; }, k::non_negative},
        chart_setting<int>{"--toner", "toner", "Gray level of toner",
                           [](chart_params& p) -> int& { return p.scan.toner; }, k::gray_level},
        chart_setting<int>{"--paper-level", "paper_level", "Gray level of paper",
                           [](chart_params& p) -> int& { return p.scan.paper_level; }, k::gray_level},
        chart_setting<int>{"--background", "background", "Gray level where there is no paper",
                           [](chart_params& p) -> int& { return p.scan.background; }, k::gray_level},
        chart_setting<unsigned>{"--seed", "seed", "Seed of the noise",
                                [](chart_params& p) -> unsigned& { return p.scan.seed; }},
        chart_setting<bool>{"--turned-180", "turned_180", "The sheet lies turned by 180 degrees",
                            [](chart_params& p) -> bool& { return p.scan.turned_180; }},
        chart_setting<double, c::engine_only>{
            "--bed", "bed_mm",
            "Scanned on an office flatbed: this many mm of bed (at the --background level) around the sheet, 0..100",
            [](chart_params& p) -> double& { return p.office.bed_mm; }, k::non_negative},
        chart_setting<double, c::engine_only>{"--tilt-deg", "tilt_deg",
                                              "The sheet tilted on the bed, degrees clockwise, -10..10",
                                              [](chart_params& p) -> double& { return p.office.tilt_deg; }},
        chart_setting<int, c::engine_only>{"--dpi", "dpi", "Resolution of the scan, 150..1200 dpi",
                                           [](chart_params& p) -> int& { return p.office.dpi; }},
        chart_setting<int, c::engine_only>{
            "--rotate", "rotate",
            "The written image turned clockwise by 90, 180 or 270 degrees (engine --rotate 360-N undoes it)",
            [](chart_params& p) -> int& { return p.office.rotate_deg; }});
}

namespace detail {
template <chart_kind Kind, class Setting>
auto if_applies(const Setting& s) {
    if constexpr (Kind == chart_kind::dp && Setting::charts == setting_charts::engine_only) {
        return std::tuple<>();
    } else {
        return std::make_tuple(s);
    }
}
}  // namespace detail

// The settings of one chart kind, in the table's order.
template <chart_kind Kind>
auto chart_settings_of() {
    return std::apply([](const auto&... s) { return std::tuple_cat(detail::if_applies<Kind>(s)...); },
                      chart_settings());
}

}  // namespace tovelandrix::host

#endif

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

template <class T, setting_charts Charts = setting_charts::both>
struct chart_setting {
    using value_type = T;
    static constexpr setting_charts charts = Charts;
    const char* option;   // the command's, "--du-mm"
    const char* keyword;  // Python's, "du_mm"
    const char* help;
    T& (*field)(chart_params&);
    // The values the synthesizer takes (a flag takes both); the command's
    // help states them and validate_params refuses any other.
    T lowest{};
    T highest{};
};

// A setting's value or range as the help and the messages write it: 0.5,
// 1e+308, inf; never hundreds of digits.
std::string setting_number_text(double value);

// The defaults are those of a chart_params{}.
inline auto chart_settings() {
    using c = setting_charts;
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
            [](chart_params& p) -> int& { return p.office.rotate_deg; }, 0, 270});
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

#include "scene.h"

#include <cmath>
#include <string>

#include "paper_format.h"

namespace tovelandrix::host {
namespace {

void require(bool ok, const std::string& message) {
    if (!ok) throw invalid_chart_error(message);
}

void require_range(double value, double lo, double hi, const char* name, const char* unit) {
    require(std::isfinite(value) && value >= lo && value <= hi,
            std::string(name) + " must lie within " + std::to_string(lo) + " to " + std::to_string(hi) + " " +
                unit + " (got " + std::to_string(value) + ")");
}

void require_level(int value, const char* name) {
    require(value >= 0 && value <= 255,
            std::string(name) + " must be a gray level 0 to 255 (got " + std::to_string(value) + ")");
}

quad place(const affine_map& m, double u0, double v0, double u1, double v1) {
    return {m.apply({u0, v0}), m.apply({u1, v0}), m.apply({u1, v1}), m.apply({u0, v1})};
}

affine_map scaled_to_pixels(const affine_map& mm) {
    affine_map k;
    k.xx = px_per_mm;
    k.yy = px_per_mm;
    return k.after(mm);
}

}  // namespace

quad scene::sheet_quad() const { return place(sheet_map, 0.0, 0.0, sheet_width_mm, sheet_length_mm); }

quad scene::mark_quad(const chart_rect& mark) const { return place(print_map, mark.u0, mark.v0, mark.u1, mark.v1); }

affine_map engine_print_placement(const misalignment& mis, double width_mm, double length_mm) {
    const double uc = width_mm / 2.0;
    const double vc = length_mm / 2.0;
    const double a = mis.skew_mrad / 1000.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double sm = 1.0 + mis.main_scale_pct / 100.0;
    const double ss = 1.0 + mis.sub_scale_pct / 100.0;
    // u' = uc + sm ((u - uc) c - (v - vc) s) + du, v' = vc + ss ((u - uc) s + (v - vc) c) + dv
    affine_map m;
    m.xx = sm * c;
    m.xy = -sm * s;
    m.x0 = uc - sm * (uc * c - vc * s) + mis.du_mm;
    m.yx = ss * s;
    m.yy = ss * c;
    m.y0 = vc - ss * (uc * s + vc * c) + mis.dv_mm;
    return m;
}

affine_map dp_sheet_placement(const misalignment& mis, double width_mm, double length_mm) {
    const double uc = width_mm / 2.0;
    const double vc = length_mm / 2.0;
    const double a = mis.skew_mrad / 1000.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double mag = 1.0 + mis.sub_scale_pct / 100.0;
    // Turned about the centre, then v' = v (1 + s) + dv, u' = u + du.
    affine_map m;
    m.xx = c;
    m.xy = -s;
    m.x0 = uc - (uc * c - vc * s) + mis.du_mm;
    m.yx = mag * s;
    m.yy = mag * c;
    m.y0 = mag * (vc - (uc * s + vc * c)) + mis.dv_mm;
    return m;
}

void validate_params(const chart_params& params) {
    require(params.kind == chart_kind::engine || params.kind == chart_kind::dp,
            "unknown chart kind (expected engine or dp)");
    require(params.paper == paper::a3 || params.paper == paper::ledger_11x17,
            "unknown paper (expected a3 or ledger_11x17)");
    const misalignment& m = params.mis;
    require_range(m.du_mm, -50.0, 50.0, "lateral offset du", "mm");
    require_range(m.dv_mm, -50.0, 50.0, "timing offset dv", "mm");
    require_range(m.main_scale_pct, -10.0, 10.0, "main-scan scale error", "%");
    require_range(m.sub_scale_pct, -10.0, 10.0, "sub-scan scale error", "%");
    require_range(m.skew_mrad, -50.0, 50.0, "skew", "mrad");
    require(params.kind != chart_kind::dp || m.main_scale_pct == 0.0,
            "a DP chart has no main-scan scale error (the DP magnification is sub_scale_pct)");
    const scan_model& s = params.scan;
    require_range(s.blur_sigma_px, 0.0, 10.0, "blur sigma", "px");
    require_range(s.noise_sigma, 0.0, 64.0, "noise sigma", "gray levels");
    require_level(s.toner, "toner level");
    require_level(s.paper_level, "paper level");
    require_level(s.background, "background level");
    require(s.toner < s.paper_level, "the toner level (" + std::to_string(s.toner) +
                                         ") must be darker than the paper level (" +
                                         std::to_string(s.paper_level) + ")");
}

scene make_scene(const chart_params& params) {
    validate_params(params);
    const paper_format& f = format_of(params.paper);
    scene sc;
    sc.width = f.width_px;
    sc.height = f.length_px;
    sc.sheet_width_mm = f.width_mm;
    sc.sheet_length_mm = f.length_mm;
    sc.marks = chart_marks(params.kind, params.paper);
    sc.toner = params.scan.toner;
    sc.paper_level = params.scan.paper_level;
    sc.background = params.scan.background;

    affine_map sheet_mm;  // identity: the engine scan is of the sheet, aligned with it
    affine_map print_mm;
    if (params.kind == chart_kind::engine) {
        print_mm = engine_print_placement(params.mis, f.width_mm, f.length_mm);
        // The print must land on the sheet for the scene to be a printed sheet.
        const affine_map to_sheet = sheet_mm.inverse().after(print_mm);
        for (const chart_rect& mark : sc.marks) {
            for (point corner : {point{mark.u0, mark.v0}, point{mark.u1, mark.v0}, point{mark.u1, mark.v1},
                                 point{mark.u0, mark.v1}}) {
                const point p = to_sheet.apply(corner);
                require(p.x >= 0.0 && p.x <= f.width_mm && p.y >= 0.0 && p.y <= f.length_mm,
                        "the misalignment places the " + mark.name + " off the sheet");
            }
        }
    } else {
        sheet_mm = dp_sheet_placement(params.mis, f.width_mm, f.length_mm);
        print_mm = sheet_mm;
    }
    sc.sheet_map = scaled_to_pixels(sheet_mm);
    sc.print_map = scaled_to_pixels(print_mm);
    if (params.scan.turned_180) {
        affine_map turn;
        turn.xx = -1.0;
        turn.yy = -1.0;
        turn.x0 = sc.width;
        turn.y0 = sc.height;
        sc.sheet_map = turn.after(sc.sheet_map);
        sc.print_map = turn.after(sc.print_map);
    }
    return sc;
}

}  // namespace tovelandrix::host

/*
 * Turns chart parameters into a checked scene. validate_params checks the chart kind, the paper,
 * every setting against its range in the settings' table, and the combinations of defects and
 * misalignment, throwing invalid_chart_error at the first failure. make_scene then takes the
 * sheet's size from the paper format and places the sheet and the print in millimetres. For an
 * engine chart a misaligned print sits on an aligned sheet; for a DP chart the sheet and print
 * move together. Both maps are then scaled to pixels and, if asked, turned 180 degrees, and the
 * quad methods carry rectangles through them and through a photograph's view.
 */
#include "scene.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "chart_settings.h"
#include "paper_format.h"

namespace tovelandrix::host {
namespace {

void require(bool ok, const std::string& message) {
    if (!ok) throw invalid_chart_error(message);
}

// Every setting within its range, as the settings' table gives it.
template <class Setting>
void require_in_range(const Setting& setting, const chart_params& params, setting_naming naming) {
    // The field accessor takes a non-const chart_params, so the const is cast away just to read
    // the value through it.
    const double value = setting.field(const_cast<chart_params&>(params));
    const double lo = setting.lowest, hi = setting.highest;
    // A NaN or infinite value fails isfinite before any comparison; with a range of 0 to 10, a
    // value of 12 gives "... must lie within 0 to 10 (got 12)".
    require(std::isfinite(value) && value >= lo && value <= hi,
            std::string(naming == setting_naming::option ? setting.option : setting.keyword) + " must lie within " +
                setting_number_text(lo) + " to " + setting_number_text(hi) + " (got " + setting_number_text(value) +
                ")");
}

// The corners go (u0,v0), (u1,v0), (u1,v1), (u0,v1), so they stay in order around the quad after a
// turn or shear.
quad place(const affine_map& m, double u0, double v0, double u1, double v1) {
    return {m.apply({u0, v0}), m.apply({u1, v0}), m.apply({u1, v1}), m.apply({u0, v1})};
}

// The defects' settings that do not go together, or do not fit the sheet.
void validate_defects(const chart_params& params, setting_naming naming) {
    const auto name = [naming](const char* option, const char* keyword) {
        return std::string(naming == setting_naming::option ? option : keyword);
    };
    const scan_defects& d = params.defects;
    // Settings of a line without its width are refused rather than ignored: with no line, its
    // width and level must both be 0.
    require(d.line() || (d.line_mm == 0 && d.line_level == 0),
            "a line along the feed needs its width: " + name("--line-px", "line_px") + " is 0");
    require(!d.line() || !params.office.photographed(),
            "a line along the feed is dirt on a scanner's glass; a photograph (" +
                name("--perspective-deg", "perspective_deg") + ") has none");
    // As for the line: stroke ends or a stroke level given without a stroke width are refused.
    require(d.stroke() || (d.stroke_u0_mm == 0 && d.stroke_v0_mm == 0 && d.stroke_u1_mm == 0 &&
                           d.stroke_v1_mm == 0 && d.stroke_level == 0),
            "a pen stroke needs its width: " + name("--stroke-px", "stroke_px") + " is 0");
    if (d.stroke()) {
        // The two ends need to differ in only one coordinate to give a stroke some length.
        require(d.stroke_u0_mm != d.stroke_u1_mm || d.stroke_v0_mm != d.stroke_v1_mm,
                "the pen stroke has no length: its two ends are the same point");
        const paper_format& f = format_of(params.paper);
        for (const point end : {point{d.stroke_u0_mm, d.stroke_v0_mm}, point{d.stroke_u1_mm, d.stroke_v1_mm}}) {
            // Only the far limits are checked here: an end must not lie past the sheet's width or
            // length.
            require(end.x <= f.width_mm && end.y <= f.length_mm,
                    "the pen stroke's end at " + setting_number_text(end.x) + ", " + setting_number_text(end.y) +
                        " mm lies off the " + setting_number_text(f.width_mm) + " x " +
                        setting_number_text(f.length_mm) + " mm sheet");
        }
    }
    require(params.kind == chart_kind::engine || !params.office.photographed(),
            "a DP chart is scanned by the machine's own scanner, not photographed (" +
                name("--perspective-deg", "perspective_deg") + ")");
}

// The map is identity except for its scale, and after() applies mm first, so 10 mm comes out as 10
// * px_per_mm pixels.
affine_map scaled_to_pixels(const affine_map& mm) {
    affine_map k;
    k.xx = px_per_mm;
    k.yy = px_per_mm;
    return k.after(mm);
}

}  // namespace

quad scene::sheet_quad() const { return seen(place(sheet_map, 0.0, 0.0, sheet_width_mm, sheet_length_mm)); }

quad scene::mark_quad(const chart_rect& mark) const {
    return seen(place(print_map, mark.u0, mark.v0, mark.u1, mark.v1));
}

// The offset is added before print_map, so it moves the mark in chart millimetres, as the colour
// planes' offsets need.
quad scene::mark_quad(const chart_rect& mark, point offset_mm) const {
    return seen(place(print_map, mark.u0 + offset_mm.x, mark.v0 + offset_mm.y, mark.u1 + offset_mm.x,
                      mark.v1 + offset_mm.y));
}

point scene::sheet_point(point mm) const {
    const point p = sheet_map.apply(mm);
    return projective ? view.apply(p) : p;
}

quad scene::seen(quad q) const {
    if (projective) {
        for (point& p : q) p = view.apply(p);
    }
    return q;
}

// Turns by skew_mrad about the sheet's centre, scales the main-scan axis by sm and the sub-scan
// axis by ss, then shifts by du and dv. With no skew and main_scale_pct 1, u = 0 on a 297 mm sheet
// goes to 148.5 - 1.01 * 148.5 = -1.485 mm.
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
    // The offsets are chosen so that the centre (uc, vc) lands on (uc + du, vc + dv).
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
    // The magnification also multiplies the centring term, so the scale runs from v = 0 rather
    // than from the centre. With mag 1.01, vc = 210 lands at 212.1 mm plus dv.
    m.y0 = mag * (vc - (uc * s + vc * c)) + mis.dv_mm;
    return m;
}

void validate_params(const chart_params& params, setting_naming naming) {
    require(params.kind == chart_kind::engine || params.kind == chart_kind::dp,
            "unknown chart kind (expected engine or dp)");
    require(params.paper == paper::a3 || params.paper == paper::ledger_11x17,
            "unknown paper (expected a3 or ledger_11x17)");
    // Folds over the settings' tuple, checking each in table order.
    std::apply([&](const auto&... setting) { (require_in_range(setting, params, naming), ...); }, chart_settings());
    require(params.kind != chart_kind::dp || params.mis.main_scale_pct == 0.0,
            "a DP chart has no main-scan scale error (the DP magnification is sub_scale_pct)");
    const scan_model& s = params.scan;
    // Equal levels are refused as well: toner must be strictly below paper.
    require(s.toner < s.paper_level, "the toner level (" + std::to_string(s.toner) +
                                         ") must be darker than the paper level (" +
                                         std::to_string(s.paper_level) + ")");
    validate_defects(params, naming);
}

// %.15g keeps 0.1 as "0.1" and writes large values in exponent form, such as 1e20 as "1e+20".
std::string setting_number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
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
                // Every corner of every mark must lie on the sheet; a corner exactly on an edge
                // counts as on it.
                require(p.x >= 0.0 && p.x <= f.width_mm && p.y >= 0.0 && p.y <= f.length_mm,
                        "the misalignment places the " + mark.name + " off the sheet");
            }
        }
    } else {
        sheet_mm = dp_sheet_placement(params.mis, f.width_mm, f.length_mm);
        // A DP chart's print is fixed to its sheet, so both maps are the same.
        print_mm = sheet_mm;
    }
    sc.sheet_map = scaled_to_pixels(sheet_mm);
    sc.print_map = scaled_to_pixels(print_mm);
    // The turn follows the pixel scale, so x becomes width - x: on a 7015 px image, pixel 0 goes
    // to 7015.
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

/*
 * Turns a chart's parameters into the layout of a scan: the scene in the machine frame or placed
 * on a bed, each requested defect painted into it, and the window of the turned image that the
 * crop keeps. layout_of does the geometry and the fit checks. validate_scan runs the parameter
 * checks before it. lay_out_scan, render_scan_raster and defects_json all go through lay_out_scan,
 * so every result they give has passed validate_scan first.
 */
#include "scan_defects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chart_settings.h"
#include "office_scan.h"
#include "paper_format.h"
#include "placement.h"
#include "scan_render.h"

namespace tovelandrix::host {
namespace {

// Every check here throws invalid_chart_error, carrying the message it was given.
void require(bool ok, const std::string& message) {
    if (!ok) throw invalid_chart_error(message);
}

// Rounds to hundredths before formatting, so 12.3456 mm reads 12.35 in a message.
std::string mm_text(double mm) { return setting_number_text(std::round(mm * 100) / 100); }

// The layout of a scan whose parameters validate_params and
// validate_office_scan accept; throws invalid_chart_error when the crop or
// the line do not fit the image.
scan_layout layout_of(const chart_params& params, setting_naming naming) {
    // Picks the option spelling or the keyword spelling of a setting, so one message serves either
    // naming.
    const auto name = [naming](const char* option, const char* keyword) {
        return std::string(naming == setting_naming::option ? option : keyword);
    };
    scan_layout out;
    const office_scan& o = params.office;
    // In the machine frame the scene is made directly and quarter_turns stays 0; on a bed the
    // scene is placed and later turned by whole quarter turns taken from rotate_deg.
    if (o.machine_frame()) {
        out.sc = make_scene(params);
    } else {
        out.sc = place_on_bed(params, o).sc;
        out.quarter_turns = quarter_turns_of_degrees(o.rotate_deg);
    }
    scene& sc = out.sc;
    const int turns = out.quarter_turns;
    // The image as the scanner made it, before its turn.
    const int w = (turns & 1) ? sc.height : sc.width;
    const int h = (turns & 1) ? sc.width : sc.height;
    const affine_map turn = quarter_turn_map(turns, w, h);
    // 25.4 mm to the inch, so 300 dpi gives about 11.81 scan pixels per millimetre.
    const double scan_px_per_mm = o.dpi / 25.4;
    const scan_defects& d = params.defects;

    if (d.stroke()) {
        // On the sheet: a rectangle about the segment, mapped with the sheet.
        const point from{d.stroke_u0_mm, d.stroke_v0_mm}, to{d.stroke_u1_mm, d.stroke_v1_mm};
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        // stroke_px becomes sheet millimetres through px_per_mm. n is the segment's unit normal
        // scaled to half that width, so the four corners sit on either side of both ends; true
        // keeps the paint on the sheet only.
        const double half = d.stroke_px / px_per_mm / 2;
        const point n{-(to.y - from.y) / length * half, (to.x - from.x) / length * half};
        sc.paints.push_back(
            {quad{sc.sheet_point({from.x + n.x, from.y + n.y}), sc.sheet_point({to.x + n.x, to.y + n.y}),
                  sc.sheet_point({to.x - n.x, to.y - n.y}), sc.sheet_point({from.x - n.x, from.y - n.y})},
             static_cast<double>(d.stroke_level), true});
    }
    if (d.line()) {
        // On the glass, over the sheet: through the whole image and as far
        // beyond it as the blur reaches.
        out.line_x_px = d.line_mm * scan_px_per_mm;
        // Only the line's middle is checked against the image's right border.
        require(out.line_x_px < w, "the line (" + name("--line-mm", "line_mm") + " " + mm_text(d.line_mm) +
                                       ") lies off the image, which is " + mm_text(w / scan_px_per_mm) + " mm wide");
        const double x0 = out.line_x_px - d.line_px / 2, x1 = out.line_x_px + d.line_px / 2;
        // The quad runs 1000 pixels past the top and bottom, so the blur near the image's ends
        // still sees the line continuing; false lets it cover the background as well as the sheet.
        const double reach = 1000;
        sc.paints.push_back({quad{turn.apply({x0, -reach}), turn.apply({x1, -reach}), turn.apply({x1, h + reach}),
                                  turn.apply({x0, h + reach})},
                             static_cast<double>(d.line_level), false});
    }
    if (d.colour()) {
        sc.colour = true;
        // Plane p is shifted p + 1 steps in sheet millimetres. With dx 1.5 px, cyan moves 1.5 px,
        // magenta 3 and yellow 4.5, while black stays put.
        const point step{d.misregister_dx_px / px_per_mm, d.misregister_dy_px / px_per_mm};
        for (int p = 0; p < 3; ++p) {
            sc.plane_offsets_mm[static_cast<std::size_t>(p)] = {(p + 1) * step.x, (p + 1) * step.y};
        }
    }

    const auto px = [scan_px_per_mm](double mm) { return static_cast<int>(std::lround(mm * scan_px_per_mm)); };
    // Each side's crop is rounded to whole scan pixels, in the order top, rear, bottom, front, on
    // the unturned image.
    out.crop_px = {px(d.crop_top_mm), px(d.crop_rear_mm), px(d.crop_bottom_mm), px(d.crop_front_mm)};
    const int top = out.crop_px[0], rear = out.crop_px[1], bottom = out.crop_px[2], front = out.crop_px[3];
    const int kept_w = w - rear - front, kept_h = h - top - bottom;
    // A 3508 px wide scan with 100 px cut at the rear and 50 px at the front keeps 3358 px; zero
    // or less is refused.
    require(kept_w > 0 && kept_h > 0,
            "the crop leaves no image: it removes " + mm_text(d.crop_rear_mm + d.crop_front_mm) + " mm of the " +
                mm_text(w / scan_px_per_mm) + " mm across and " + mm_text(d.crop_top_mm + d.crop_bottom_mm) +
                " mm of the " + mm_text(h / scan_px_per_mm) + " mm along");
    // The kept part before the turn, and where the turn puts it.
    const point a = turn.apply({static_cast<double>(rear), static_cast<double>(top)});
    const point b = turn.apply({static_cast<double>(rear + kept_w), static_cast<double>(top + kept_h)});
    out.kept.x = static_cast<int>(std::lround(std::min(a.x, b.x)));
    out.kept.y = static_cast<int>(std::lround(std::min(a.y, b.y)));
    // An odd turn count swaps the kept width and height, as it does for the whole image.
    out.kept.width = (turns & 1) ? kept_h : kept_w;
    out.kept.height = (turns & 1) ? kept_w : kept_h;
    return out;
}

}  // namespace

void validate_scan(const chart_params& params, setting_naming naming) {
    // The parameter checks come first because layout_of assumes values they accept.
    validate_params(params, naming);
    validate_office_scan(params.office);
    // The DP measures where its feeder put the sheet in the machine's own
    // scanner: only the resolution may differ.
    const office_scan& o = params.office;
    // An engine chart passes as it is; a DP chart needs bed, tilt and rotation all zero.
    require(params.kind == chart_kind::engine || (o.bed_mm == 0 && o.tilt_deg == 0 && o.rotate_deg == 0),
            "a DP chart is scanned by the machine's own scanner: no bed, tilt or rotation");
    // The layout is built only for its checks and then discarded.
    layout_of(params, naming);
}

scan_layout lay_out_scan(const chart_params& params) {
    // Lays the scan out twice: once inside validate_scan, then again here for the result.
    validate_scan(params);
    return layout_of(params, setting_naming::keyword);
}

raster render_scan_raster(const chart_params& params) {
    const scan_layout layout = lay_out_scan(params);
    // Only the kept window is rendered; each pixel depends only on its position, so it equals the
    // same pixel of the uncropped render.
    return render_scene_window(layout.sc, params.scan, layout.kept);
}

nlohmann::json defects_json(const chart_params& params) {
    using nlohmann::json;
    const scan_defects& d = params.defects;
    const office_scan& o = params.office;
    // With no defect and no photograph, returns JSON null before any layout is made.
    if (!d.any() && !o.photographed()) return nullptr;
    const scan_layout layout = lay_out_scan(params);
    json j = json::object();
    if (d.cropped()) {
        j["crop"] = {{"top_mm", d.crop_top_mm},        {"rear_mm", d.crop_rear_mm},    {"bottom_mm", d.crop_bottom_mm},
                     {"front_mm", d.crop_front_mm},    {"top_px", layout.crop_px[0]},  {"rear_px", layout.crop_px[1]},
                     {"bottom_px", layout.crop_px[2]}, {"front_px", layout.crop_px[3]}};
    }
    if (d.line()) {
        j["line"] = {{"x_mm", d.line_mm}, {"x_px", layout.line_x_px}, {"width_px", d.line_px}, {"level", d.line_level}};
    }
    if (d.stroke()) {
        j["stroke"] = {{"from_mm", {d.stroke_u0_mm, d.stroke_v0_mm}},
                       {"to_mm", {d.stroke_u1_mm, d.stroke_v1_mm}},
                       {"width_px", d.stroke_px},
                       {"level", d.stroke_level}};
    }
    if (o.photographed()) {
        const scene& sc = layout.sc;
        json corners = json::array();
        // The sheet's corners in order rear-leading, front-leading, front-trailing, rear-trailing,
        // mapped into scene pixels and shifted by the kept window's origin, so they are in
        // written-image pixels and may lie outside it.
        for (const point mm : {point{0, 0}, point{sc.sheet_width_mm, 0}, point{sc.sheet_width_mm, sc.sheet_length_mm},
                               point{0, sc.sheet_length_mm}}) {
            const point p = sc.sheet_point(mm);
            corners.push_back({p.x - layout.kept.x, p.y - layout.kept.y});
        }
        j["perspective"] = {{"perspective_deg", o.perspective_deg},
                            {"perspective_side_deg", o.perspective_side_deg},
                            {"camera_distance_mm", camera_distance_mm(sc.sheet_length_mm)},
                            {"sheet_corners_px", corners}};
    }
    if (d.colour()) {
        const double dx = d.misregister_dx_px, dy = d.misregister_dy_px;
        // These offsets are in scan pixels, at 0, 1, 2 and 3 steps, matching the plane shifts that
        // layout_of applied in sheet millimetres.
        j["misregister"] = {
            {"dx_px", dx},
            {"dy_px", dy},
            {"offsets_px",
             {{"black", {0.0, 0.0}}, {"cyan", {dx, dy}}, {"magenta", {2 * dx, 2 * dy}}, {"yellow", {3 * dx, 3 * dy}}}}};
    }
    j["written_image"] = {{"width", layout.kept.width},
                          {"height", layout.kept.height},
                          {"channels", layout.sc.channels()},
                          {"dpi", states_resolution(params) ? json(o.dpi) : json(nullptr)}};
    return j;
}

}  // namespace tovelandrix::host

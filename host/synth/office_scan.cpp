#include "office_scan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chart_synth.h"
#include "paper_format.h"
#include "probe_windows.h"
#include "scan_defects.h"
#include "scan_render.h"

namespace tovelandrix::host {
namespace {

constexpr double pi = 3.14159265358979323846;

// An image of w x h pixels, or a refusal naming its size.
void require_size(int w, int h) {
    if (w > gray_image_max_dimension || h > gray_image_max_dimension) {
        throw invalid_chart_error("a scan of " + std::to_string(w) + " x " + std::to_string(h) +
                                  " pixels is larger than the " + std::to_string(gray_image_max_dimension) + " x " +
                                  std::to_string(gray_image_max_dimension) +
                                  " accepted; make the bed or the resolution smaller");
    }
}

// The camera of a photograph, on coordinates centred on the sheet: the
// plane turned about the x axis by pitch (y < 0 moving away) and then about
// the y axis by yaw (x > 0 moving away), seen from distance d through a
// pinhole whose scale at the centre is 1.
projective_map camera_view(double pitch_deg, double yaw_deg, double d) {
    const double t = pitch_deg * pi / 180, f = yaw_deg * pi / 180;
    // (x, y) lies at (x cos f + y sin t sin f, y cos t, x sin f - y sin t cos f) from the
    // centre, d in front of the camera; seen at d (x', y') / (d + z').
    projective_map m;
    m.xx = std::cos(f), m.xy = std::sin(t) * std::sin(f), m.x0 = 0;
    m.yx = 0, m.yy = std::cos(t), m.y0 = 0;
    m.wx = std::sin(f) / d, m.wy = -std::sin(t) * std::cos(f) / d, m.w0 = 1;
    return m;
}

}  // namespace

affine_map quarter_turn_map(int quarter_turns, int width, int height) {
    affine_map m;
    switch (quarter_turns & 3) {
        case 1:  // (x, y) -> (height - y, x)
            m.xx = 0, m.xy = -1, m.x0 = height, m.yx = 1, m.yy = 0, m.y0 = 0;
            break;
        case 2:
            m.xx = -1, m.x0 = width, m.yy = -1, m.y0 = height;
            break;
        case 3:  // (x, y) -> (y, width - x)
            m.xx = 0, m.xy = 1, m.x0 = 0, m.yx = -1, m.yy = 0, m.y0 = width;
            break;
        default:
            break;
    }
    return m;
}

void validate_office_scan(const office_scan& o) {
    if (!(std::isfinite(o.bed_mm) && o.bed_mm >= 0 && o.bed_mm <= 100)) {
        throw invalid_chart_error("the bed must lie within 0 to 100 mm (got " + std::to_string(o.bed_mm) + ")");
    }
    if (!(std::isfinite(o.tilt_deg) && std::fabs(o.tilt_deg) <= 10)) {
        throw invalid_chart_error("the tilt must lie within -10 to 10 degrees (got " + std::to_string(o.tilt_deg) + ")");
    }
    if (o.dpi < 150 || o.dpi > 1200) {
        throw invalid_chart_error("the resolution must lie within 150 to 1200 dpi (got " + std::to_string(o.dpi) + ")");
    }
    if (quarter_turns_of_degrees(o.rotate_deg) < 0) {
        throw invalid_chart_error("the rotation must be 0, 90, 180 or 270 degrees (got " + std::to_string(o.rotate_deg) +
                                  ")");
    }
    for (const double angle : {o.perspective_deg, o.perspective_side_deg}) {
        if (!(std::isfinite(angle) && std::fabs(angle) <= 45)) {
            throw invalid_chart_error("the perspective must lie within -45 to 45 degrees (got " +
                                      std::to_string(angle) + ")");
        }
    }
}

std::shared_ptr<gray_image> render_scan(const chart_params& params) {
    raster r = render_scan_raster(params);
    if (r.channels != 1) {
        throw invalid_chart_error("colour planes out of register make an RGB scan: render it with render_scan_raster");
    }
    return gray_image::from_pixels(r.width, r.height, std::move(r.pixels));
}

namespace {

// The sheet of a machine-frame scene photographed as office says: tilted on
// the bed about its centre and scaled, seen by the camera, the bed around
// the bounding box of what is seen, turned by quarter turns.
placed_scene photographed(placed_scene out, const office_scan& office) {
    scene& sc = out.sc;
    const double scale = office.dpi / 600.0;
    const double a = office.tilt_deg * pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double sw = sc.sheet_width_mm * px_per_mm, sl = sc.sheet_length_mm * px_per_mm;
    const double bed = office.bed_mm * px_per_mm * scale;
    affine_map tilted;  // machine pixels to the scan's, about the sheet's centre
    tilted.xx = scale * c, tilted.xy = -scale * s, tilted.yx = scale * s, tilted.yy = scale * c;
    tilted.x0 = -(tilted.xx * sw / 2 + tilted.xy * sl / 2);
    tilted.y0 = -(tilted.yx * sw / 2 + tilted.yy * sl / 2);
    const projective_map seen =
        camera_view(office.perspective_deg, office.perspective_side_deg, camera_distance_mm(sc.sheet_length_mm) *
                                                                             px_per_mm * scale)
            .after(projective_map::of(tilted));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (const point corner : {point{0, 0}, point{sw, 0}, point{sw, sl}, point{0, sl}}) {
        const point p = seen.apply(corner);
        x0 = first ? p.x : std::min(x0, p.x), x1 = first ? p.x : std::max(x1, p.x);
        y0 = first ? p.y : std::min(y0, p.y), y1 = first ? p.y : std::max(y1, p.y);
        first = false;
    }
    const int w = static_cast<int>(std::ceil(x1 - x0 + 2 * bed));
    const int h = static_cast<int>(std::ceil(y1 - y0 + 2 * bed));
    require_size(w, h);
    affine_map centred;
    centred.x0 = w / 2.0 - (x0 + x1) / 2;
    centred.y0 = h / 2.0 - (y0 + y1) / 2;
    const projective_map on_bed = projective_map::of(centred).after(seen);
    const int turns = quarter_turns_of_degrees(office.rotate_deg);
    sc.view = projective_map::of(quarter_turn_map(turns, w, h)).after(on_bed);
    sc.projective = true;
    sc.width = (turns & 1) ? h : w;
    sc.height = (turns & 1) ? w : h;
    // No placement maps a photograph; this one holds at the sheet's corner
    // only, without the perspective.
    out.truth.quarter_turns = (4 - turns) & 3;
    out.truth.image_width = sc.width;
    out.truth.image_height = sc.height;
    const point corner = on_bed.apply({0, 0});
    out.truth.corner = {corner.x, corner.y};
    out.truth.angle = a;
    out.truth.scale = scale;
    return out;
}

}  // namespace

double camera_distance_mm(double sheet_length_mm) { return sheet_length_mm; }

placed_scene place_on_bed(const chart_params& params, const office_scan& office) {
    validate_office_scan(office);
    placed_scene out;
    out.sc = make_scene(params);
    scene& sc = out.sc;
    const double scale = office.dpi / 600.0;
    const double a = office.tilt_deg * pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    // The sheet in machine pixels, turned and scaled about its centre, in
    // an image holding its bounding box and the bed around it.
    const double sw = sc.sheet_width_mm * px_per_mm, sl = sc.sheet_length_mm * px_per_mm;
    const double bed = office.bed_mm * px_per_mm * scale;
    if (office.photographed()) return photographed(std::move(out), office);
    const int w = static_cast<int>(std::ceil(scale * (sw * std::fabs(c) + sl * std::fabs(s)) + 2 * bed));
    const int h = static_cast<int>(std::ceil(scale * (sw * std::fabs(s) + sl * std::fabs(c)) + 2 * bed));
    require_size(w, h);
    affine_map on_bed;
    on_bed.xx = scale * c, on_bed.xy = -scale * s, on_bed.yx = scale * s, on_bed.yy = scale * c;
    on_bed.x0 = w / 2.0 - (on_bed.xx * sw / 2 + on_bed.xy * sl / 2);
    on_bed.y0 = h / 2.0 - (on_bed.yx * sw / 2 + on_bed.yy * sl / 2);
    if (office.bed_mm == 0 && office.tilt_deg == 0) {
        // No bed: the machine frame at another resolution, the sheet's
        // corner at pixel (0, 0) as the machine's scanner puts it, not
        // centred on the rounded-up image.
        on_bed.x0 = 0;
        on_bed.y0 = 0;
    }
    const int turns = quarter_turns_of_degrees(office.rotate_deg);
    const affine_map written = quarter_turn_map(turns, w, h).after(on_bed);
    sc.sheet_map = written.after(sc.sheet_map);
    sc.print_map = written.after(sc.print_map);
    sc.width = (turns & 1) ? h : w;
    sc.height = (turns & 1) ? w : h;

    // Analysed turned back: the turn that undoes the written one brings
    // the bed image back, where the machine frame lies as on_bed puts it.
    out.truth.quarter_turns = (4 - turns) & 3;
    out.truth.image_width = sc.width;
    out.truth.image_height = sc.height;
    out.truth.corner = {on_bed.x0, on_bed.y0};
    out.truth.angle = a;
    out.truth.scale = scale;
    return out;
}

placed_scan render_office_scan(const chart_params& params, const office_scan& office) {
    const placed_scene placed = place_on_bed(params, office);
    raster r = render_scene(placed.sc, params.scan);
    return {gray_image::from_pixels(r.width, r.height, std::move(r.pixels)), placed.truth};
}

placed_scan render_office_scan_probed(const chart_params& params, const office_scan& office) {
    if (office.photographed()) {
        throw invalid_chart_error("a photograph has no placement that maps the probe windows: render it whole");
    }
    const placed_scene placed = place_on_bed(params, office);
    const scene& sc = placed.sc;
    std::vector<pixel_rect> regions;
    // The sheet's bounding box in the image, and a band along each border
    // from the image's edge to 5 mm past the box.
    double x0 = sc.width, y0 = sc.height, x1 = 0, y1 = 0;
    for (const point p : sc.sheet_quad()) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // A tilted sheet's sides leave its bounding box by up to its other
    // side's length times the sine of the tilt.
    const double scale = office.dpi / 600.0;
    const double slant = std::fabs(std::sin(office.tilt_deg * pi / 180)) * scale * px_per_mm *
                         std::max(sc.sheet_width_mm, sc.sheet_length_mm);
    const double reach = 5 * px_per_mm * scale + slant;
    const int left = static_cast<int>(std::ceil(x0 + reach)), right = static_cast<int>(std::floor(x1 - reach));
    const int top = static_cast<int>(std::ceil(y0 + reach)), bottom = static_cast<int>(std::floor(y1 - reach));
    regions.push_back({0, 0, sc.width, top});
    regions.push_back({0, bottom, sc.width, sc.height - bottom});
    regions.push_back({0, top, left, bottom - top});
    regions.push_back({right, top, sc.width - right, bottom - top});
    for (const probe_window& pw : all_probe_windows()) {
        const pixel_rect& m = pw.pixels;
        double bx0 = sc.width, by0 = sc.height, bx1 = 0, by1 = 0;
        for (const plane_point corner : {plane_point{double(m.x), double(m.y)}, plane_point{double(m.x + m.width), double(m.y)},
                                         plane_point{double(m.x), double(m.y + m.height)},
                                         plane_point{double(m.x + m.width), double(m.y + m.height)}}) {
            const plane_point p = placed.truth.image_of_machine(corner);
            bx0 = std::min(bx0, p.x), by0 = std::min(by0, p.y), bx1 = std::max(bx1, p.x), by1 = std::max(by1, p.y);
        }
        const int ix0 = static_cast<int>(std::floor(bx0)) - 3, iy0 = static_cast<int>(std::floor(by0)) - 3;
        regions.push_back({ix0, iy0, static_cast<int>(std::ceil(bx1)) + 3 - ix0, static_cast<int>(std::ceil(by1)) + 3 - iy0});
    }
    raster r = render_scene_regions(sc, params.scan, regions, static_cast<std::uint8_t>(params.scan.paper_level));
    return {gray_image::from_pixels(r.width, r.height, std::move(r.pixels)), placed.truth};
}

}  // namespace tovelandrix::host

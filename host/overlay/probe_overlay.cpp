// Drawing the overlay: backdrop, windows, labels, legend panel, and a
// full-resolution close-up of the first window that failed.
#include "probe_overlay.h"

#include <cairo.h>
#include <unistd.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cairo_fd_stream.h"
#include "cairo_text.h"
#include "file_name_text.h"
#include "probe_overlay_picture.h"
#include "scan_backdrop.h"
#include "utf8_text.h"

namespace tovelandrix::host {
namespace {

using overlay_detail::make_backdrop;
using overlay_detail::make_crop;
using overlay_detail::reduction_factor;

// Let unique_ptr release cairo surfaces and contexts with cairo's own destroy calls.
struct surface_deleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct context_deleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using surface_ptr = std::unique_ptr<cairo_surface_t, surface_deleter>;
using context_ptr = std::unique_ptr<cairo_t, context_deleter>;

constexpr overlay_rgb failure_red{0.86, 0.0, 0.0};
constexpr overlay_rgb not_probed_gray{0.55, 0.55, 0.55};
constexpr overlay_rgb ink{0.08, 0.08, 0.08};
constexpr overlay_rgb sheet_yellow{1.0, 0.9, 0.0};  // the found sheet's outline: no group's colour, not gray
constexpr double sheet_line_width = 3.0;

// The legend panel is this many picture pixels wide and sits right of the scan. The picture's
// width is the backdrop width plus this.
constexpr int panel_width = 640;
constexpr int panel_margin = 24;
constexpr double min_window_side = 3.0;  // picture pixels; thin windows stay visible
constexpr double edge_overhang = 9.0;    // the edge line reaches this far past the window
constexpr double failure_ring = 30.0;    // radius of the ring around a failed window
// The close-up box spans the panel between its margins. Panel text wraps 16 pixels short of that
// width.
constexpr int close_up_box_w = panel_width - 2 * panel_margin;
constexpr double panel_text_width = panel_width - 2 * panel_margin - 16;
// close_up_box_w and close_up_box_h bound the zoomed crop, and the zoom is also capped at 6.
// legend_height reserves the full box height.
constexpr int close_up_box_h = 420;
constexpr int close_up_context = 80;     // scan pixels shown around the window

// The legend's order.
const probe_group group_order[] = {probe_group::destination, probe_group::set_direction, probe_group::h_rear,
                                   probe_group::v_top,       probe_group::h_front,       probe_group::v_bottom};

// A window without a group is named UNKNOWN in failure labels and in the close-up heading.
std::string group_text(std::optional<probe_group> group) { return group ? probe_group_name(*group) : "UNKNOWN"; }

// Failed and rejected windows are drawn alike: red and ringed, and each is a candidate for the
// close-up.
bool is_bad(overlay_window_state s) {
    return s == overlay_window_state::failed || s == overlay_window_state::rejected;
}

void set_colour(cairo_t* cr, const overlay_rgb& c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Scales each channel by 0.6, so h_front's (1.0, 0.55, 0.0) becomes (0.6, 0.33, 0.0). It colours
// the edge line over a filled window of that group.
overlay_rgb darker(const overlay_rgb& c) { return {c.r * 0.6, c.g * 0.6, c.b * 0.6}; }

// A window rectangle in picture coordinates, grown to a visible size.
struct picture_rect {
    double x, y, w, h;
    double cx() const { return x + w / 2; }
    double cy() const { return y + h / 2; }
};

// Maps scan pixels to picture pixels by scale and offset, then widens any side below
// min_window_side about its centre. Example: a width of 2 at scale 0.25 gives 0.5, so x moves left
// by 1.25 and w becomes 3.
picture_rect to_picture(const overlay_window& w, double scale, double ox, double oy) {
    picture_rect r{ox + w.x0 * scale, oy + w.y0 * scale, w.width * scale, w.height * scale};
    if (r.w < min_window_side) {
        r.x -= (min_window_side - r.w) / 2;
        r.w = min_window_side;
    }
    if (r.h < min_window_side) {
        r.y -= (min_window_side - r.h) / 2;
        r.h = min_window_side;
    }
    return r;
}

// For edge_dir 0 or 1, edge_px is an x coordinate and the edge is drawn as a vertical line. For
// any other value it is a y coordinate and the line is horizontal.
bool is_main_scan(int edge_dir) { return edge_dir == 0 || edge_dir == 1; }

// Where a window is drawn on the picture: its box (the window itself on a
// scan that is the machine frame; else the box around the quadrilateral
// where it was sampled), and the found edge as a line across the window,
// perpendicular to its search axis, reaching overhang past it.
struct window_marks {
    picture_rect box;
    bool mapped = false;        // drawn as the quadrilateral corners, not as box
    plane_point corners[4];     // the window's corners mapped, in picture coordinates
    bool has_edge = false;
    plane_point edge_from, edge_to;
};

// edge_px is scaled and offset like the box. The line then spans the grown box plus overhang on
// both ends.
window_marks marks_of(const overlay_window& w, double scale, double ox, double oy, double overhang) {
    window_marks m;
    m.box = to_picture(w, scale, ox, oy);
    const picture_rect& r = m.box;
    // Without an edge, has_edge stays false and draw_edge_line draws nothing.
    if (!w.edge_px) return m;
    m.has_edge = true;
    if (is_main_scan(w.edge_dir)) {
        const double x = ox + *w.edge_px * scale;
        m.edge_from = {x, r.y - overhang};
        m.edge_to = {x, r.y + r.h + overhang};
    } else {
        const double y = oy + *w.edge_px * scale;
        m.edge_from = {r.x - overhang, y};
        m.edge_to = {r.x + r.w + overhang, y};
    }
    return m;
}

// The same for a window mapped onto the scan through the placement: the
// picture shows scan pixel (x, y) at (ox + x * scale, oy + y * scale). A
// thin window grows about its middle in the machine frame until it shows
// min_window_side picture pixels across.
window_marks mapped_marks_of(const overlay_window& w, const placement& placed, double scale, double ox, double oy,
                             double overhang) {
    window_marks m;
    m.mapped = true;
    // Example: scale 0.25 and placed.scale 2 give 0.5 picture pixels per machine pixel. least is
    // then 3 / 0.5 = 6 machine pixels.
    const double per_machine_px = scale * placed.scale;  // picture pixels per machine pixel
    double x0 = w.x0, y0 = w.y0, width = w.width, height = w.height;
    const double least = min_window_side / per_machine_px;
    // Growing the window in machine units keeps it centred on the same machine point once it is
    // mapped, whatever rotation the placement holds.
    if (width < least) x0 -= (least - width) / 2, width = least;
    if (height < least) y0 -= (least - height) / 2, height = least;
    const auto picture_of = [&](double x, double y) {
        const plane_point p = placed.image_of_machine({x, y});
        return plane_point{ox + p.x * scale, oy + p.y * scale};
    };
    m.corners[0] = picture_of(x0, y0);
    m.corners[1] = picture_of(x0 + width, y0);
    m.corners[2] = picture_of(x0 + width, y0 + height);
    m.corners[3] = picture_of(x0, y0 + height);
    // The axis-aligned bounds of the four mapped corners become box. The failure ring, the label
    // and the close-up crop all use this box.
    double left = m.corners[0].x, right = left, top = m.corners[0].y, bottom = top;
    for (const plane_point& c : m.corners) {
        left = std::min(left, c.x), right = std::max(right, c.x);
        top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    m.box = {left, top, right - left, bottom - top};
    if (!w.edge_px) return m;
    m.has_edge = true;
    // overhang is given in picture pixels. Dividing by per_machine_px turns it into machine units
    // before the endpoints are mapped.
    const double reach = overhang / per_machine_px;
    if (is_main_scan(w.edge_dir)) {
        // Both endpoints go through the placement, so the line stays perpendicular to the search
        // axis in the machine frame. On the picture it may slant.
        m.edge_from = picture_of(*w.edge_px, y0 - reach);
        m.edge_to = picture_of(*w.edge_px, y0 + height + reach);
    } else {
        m.edge_from = picture_of(x0 - reach, *w.edge_px);
        m.edge_to = picture_of(x0 + width + reach, *w.edge_px);
    }
    return m;
}

// The marks of a window of the scene.
window_marks scene_marks(const overlay_window& w, const overlay_scene& scene, double scale, double overhang) {
    // Offsets are zero because the scan area starts at the picture's origin. Only the close-up
    // passes offsets of its own.
    return scene.placed.is_identity() ? marks_of(w, scale, 0, 0, overhang)
                                      : mapped_marks_of(w, scene.placed, scale, 0, 0, overhang);
}

// Only builds the path. Callers fill_preserve and then stroke it, so one outline gives both the
// tint and the border.
void window_path(cairo_t* cr, const window_marks& m) {
    if (!m.mapped) {
        cairo_rectangle(cr, m.box.x, m.box.y, m.box.w, m.box.h);
        return;
    }
    cairo_move_to(cr, m.corners[0].x, m.corners[0].y);
    for (int i = 1; i < 4; ++i) cairo_line_to(cr, m.corners[i].x, m.corners[i].y);
    cairo_close_path(cr);
}

void draw_edge_line(cairo_t* cr, const window_marks& m, const overlay_rgb& colour) {
    if (!m.has_edge) return;
    set_colour(cr, colour);
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, m.edge_from.x, m.edge_from.y);
    cairo_line_to(cr, m.edge_to.x, m.edge_to.y);
    cairo_stroke(cr);
}

// Text on a white box so that it reads over any part of the scan.
void draw_boxed_text(cairo_t* cr, const std::string& text, double x, double y, const overlay_rgb& colour,
                     double max_right) {
    // The box is built from the text extents. y_bearing is negative above the baseline, so the box
    // covers the glyphs' full height plus pad.
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    const double pad = 4;
    // Text that would run past max_right moves left until its box ends there. It never moves
    // closer than pad to the left edge.
    if (x + ext.x_advance + pad > max_right) x = std::max(pad, max_right - ext.x_advance - pad);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_rectangle(cr, x - pad, y + ext.y_bearing - pad, ext.x_advance + 2 * pad, ext.height + 2 * pad);
    cairo_fill_preserve(cr);
    set_colour(cr, colour);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// box is used only for the failure ring. Every shape is drawn through window_path, so mapped
// windows keep their slanted outline.
void draw_window(cairo_t* cr, const overlay_window& w, const window_marks& m) {
    const picture_rect& r = m.box;
    switch (w.state) {
        case overlay_window_state::not_probed: {
            const double dash[] = {4.0, 3.0};
            cairo_set_dash(cr, dash, 2, 0);
            set_colour(cr, not_probed_gray);
            cairo_set_line_width(cr, 1.2);
            window_path(cr, m);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            break;
        }
        case overlay_window_state::found: {
            const overlay_rgb c = group_colour(w.group);
            set_colour(cr, c, 0.35);
            window_path(cr, m);
            cairo_fill_preserve(cr);
            set_colour(cr, c);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            draw_edge_line(cr, m, darker(c));
            break;
        }
        case overlay_window_state::failed:
        case overlay_window_state::rejected: {
            set_colour(cr, failure_red, 0.3);
            window_path(cr, m);
            cairo_fill_preserve(cr);
            set_colour(cr, failure_red);
            cairo_set_line_width(cr, 3.0);
            cairo_stroke(cr);
            draw_edge_line(cr, m, failure_red);
            // The ring has a radius of at least failure_ring. A larger box gets 10 past half its
            // longest side, so 100 by 60 gives max(30, 60) = 60.
            const double ring = std::max(failure_ring, std::max(r.w, r.h) / 2 + 10);
            cairo_arc(cr, r.cx(), r.cy(), ring, 0, 2 * M_PI);
            cairo_stroke(cr);
            break;
        }
    }
}

// The outline of the sheet found on a scan of a bed: its four fitted sides.
void draw_sheet_outline(cairo_t* cr, const std::vector<plane_point>& corners, double scale) {
    // Needs exactly four corners, or nothing is drawn. The corners are in scan pixels and are only
    // scaled, because the scan area has no offset.
    if (corners.size() != 4) return;
    set_colour(cr, sheet_yellow);
    cairo_set_line_width(cr, sheet_line_width);
    cairo_move_to(cr, corners[0].x * scale, corners[0].y * scale);
    for (std::size_t i = 1; i < 4; ++i) cairo_line_to(cr, corners[i].x * scale, corners[i].y * scale);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

// The label goes to the right of the ring, or below it where the right side
// has no room; windows of a refused group without a label of their own get none.
void draw_failure_label(cairo_t* cr, const overlay_window& w, const picture_rect& r, double picture_right) {
    // A rejected window with an empty label gets no text, which keeps a refused group from piling
    // up identical labels.
    if (w.state == overlay_window_state::rejected && w.label.empty()) return;
    const double ring = std::max(failure_ring, std::max(r.w, r.h) / 2 + 10);
    select_font(cr, 17, true);
    // The label reads: group name, " #", the entry number and, when there is a label, ": " and the
    // label.
    const std::string text = group_text(w.group) + " #" + std::to_string(w.entry) + (w.label.empty() ? "" : ": " + w.label);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    // Right of the ring, vertically centred on the window by half the text height.
    double x = r.cx() + ring + 8;
    double y = r.cy() + ext.height / 2;
    // When that would cross the scan's right edge, the text is centred under the ring instead, but
    // starts no further left than 8. draw_boxed_text clamps it again against picture_right.
    if (x + ext.x_advance + 8 > picture_right) {
        x = std::max(8.0, r.cx() - ext.x_advance / 2);
        y = r.cy() + ring + 8 + ext.height;
    }
    draw_boxed_text(cr, text, x, y, failure_red, picture_right);
}

// Everything that follows goes down the legend panel line by line.
class panel_writer {
public:
    // y_ starts at panel_margin, and every line or key advances it before drawing. y_ therefore
    // always holds the last baseline drawn.
    panel_writer(cairo_t* cr, double x) : cr_(cr), x_(x), y_(panel_margin) {}

    // Long lines wrap at spaces; continuation lines are indented.
    void text(const std::string& line, double size, bool bold, const overlay_rgb& colour = ink, bool mono = false) {
        select_font(cr_, size, bold, mono);
        set_colour(cr_, colour);
        bool first = true;
        for (const std::string& piece : wrap(cr_, line, panel_text_width)) {
            // The line pitch is 1.35 times the font size, so size 15 advances 20.25.
            y_ += size * 1.35;
            // Continuation lines are indented by one font size, so each wrapped entry stays
            // visibly one item.
            cairo_move_to(cr_, x_ + (first ? 0.0 : size), y_);
            cairo_show_text(cr_, piece.c_str());
            first = false;
        }
    }
    void gap(double h) { y_ += h; }

    // A small sample of how a mark looks, then its meaning.
    template <typename Draw>
    void key(const std::string& meaning, Draw&& draw_sample) {
        // Each key takes 24 pixels. The sample's 36 by 14 box has its bottom on the meaning's
        // baseline.
        y_ += 24;
        draw_sample(cr_, x_, y_ - 14, 36.0, 14.0);
        select_font(cr_, 15, false);
        set_colour(cr_, ink);
        cairo_move_to(cr_, x_ + 48, y_);
        cairo_show_text(cr_, meaning.c_str());
    }
    double x() const { return x_; }
    double y() const { return y_; }

private:
    cairo_t* cr_;
    double x_;
    double y_;
};

// The height the legend panel needs at most: its wrapped lines, the keys,
// and room for the close-up.
double legend_height(const overlay_scene& scene) {
    // A 1 by 1 scratch surface lends a context for measuring only. It uses the same 15-point
    // monospace font that draw_legend uses for these lines.
    surface_ptr scratch(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    context_ptr cr(cairo_create(scratch.get()));
    select_font(cr.get(), 15, false, true);
    std::size_t lines = 0;
    for (const std::string& line : scene.legend_lines) lines += wrap(cr.get(), line, panel_text_width).size();
    // Title allowance 40, then 21 per wrapped line (which covers the 20.25 pitch), 40 of gaps, ten
    // keys of 24, 80 for the close-up heading, the box itself and 60 spare. Ten keys is the most
    // draw_legend can add: six groups plus four marks.
    return panel_margin + 40 + 21.0 * static_cast<double>(lines) + 40 + 24.0 * 10 + 80 + close_up_box_h + 60;
}

void draw_close_up(cairo_t* cr, const gray_image& scan, const overlay_scene& scene, const overlay_window& w,
                   double px, double py) {
    // The window's extent in scan pixels: where it was sampled.
    double wx0 = w.x0, wy0 = w.y0, wx1 = w.x0 + w.width, wy1 = w.y0 + w.height;
    // For a mapped scene, the box at scale 1 and offset 0 is the window's extent in scan pixels.
    const bool mapped = !scene.placed.is_identity();
    if (mapped) {
        const picture_rect b = mapped_marks_of(w, scene.placed, 1.0, 0, 0, 0).box;
        wx0 = b.x, wy0 = b.y, wx1 = b.x + b.w, wy1 = b.y + b.h;
    }
    // The crop is the window plus close_up_context pixels on each side, clamped inside the scan
    // and at least one pixel each way. Example: window x 10 to 20 in a 1000-wide scan gives x0 = 0
    // and x1 = 100.
    const int x0 = std::clamp(static_cast<int>(std::floor(wx0)) - close_up_context, 0, scan.width() - 1);
    const int y0 = std::clamp(static_cast<int>(std::floor(wy0)) - close_up_context, 0, scan.height() - 1);
    const int x1 = std::clamp(static_cast<int>(std::ceil(wx1)) + close_up_context, x0 + 1, scan.width());
    const int y1 = std::clamp(static_cast<int>(std::ceil(wy1)) + close_up_context, y0 + 1, scan.height());
    const int cw = x1 - x0;
    const int ch = y1 - y0;
    surface_ptr crop(make_crop(scan, x0, y0, cw, ch));
    if (!crop) return;
    // Fits the crop into the box, never above 6x. A 180 by 160 crop gives min(592/180, 420/160, 6)
    // = 2.625.
    const double zoom = std::min({static_cast<double>(close_up_box_w) / cw, static_cast<double>(close_up_box_h) / ch, 6.0});

    cairo_save(cr);
    cairo_translate(cr, px, py);
    cairo_scale(cr, zoom, zoom);
    cairo_set_source_surface(cr, crop.get(), 0, 0);
    // Enlarged scan pixels stay hard squares. Only a crop shrunk to fit is smoothed.
    cairo_pattern_set_filter(cairo_get_source(cr), zoom >= 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);

    window_marks m;
    if (mapped) {
        // The offset px - x0 * zoom puts scan pixel x0 at px, so the mapped corners land on the
        // crop as painted.
        m = mapped_marks_of(w, scene.placed, zoom, px - x0 * zoom, py - y0 * zoom, 6.0);
    } else {
        // Unmapped windows are moved into crop coordinates. The edge moves along the axis it lies
        // on.
        overlay_window local = w;
        local.x0 -= x0;
        local.y0 -= y0;
        if (local.edge_px) *local.edge_px -= is_main_scan(w.edge_dir) ? x0 : y0;
        m = marks_of(local, zoom, px, py, 6.0);
    }
    set_colour(cr, failure_red);
    cairo_set_line_width(cr, 2.0);
    window_path(cr, m);
    cairo_stroke(cr);
    draw_edge_line(cr, m, failure_red);
    set_colour(cr, ink);
    cairo_set_line_width(cr, 1.0);
    // Frames the painted crop at its zoomed size.
    cairo_rectangle(cr, px, py, cw * zoom, ch * zoom);
    cairo_stroke(cr);
}

void draw_legend(cairo_t* cr, const gray_image& scan, const overlay_scene& scene, double x) {
    panel_writer pw(cr, x);
    pw.text(scene.title, 21, true);
    pw.gap(8);
    for (const std::string& line : scene.legend_lines) pw.text(line, 15, false, ink, true);
    pw.gap(16);
    pw.text("Probe groups", 16, true);
    // Only groups that have at least one window in the scene get a key, in group_order.
    for (const probe_group group : group_order) {
        const bool present = std::any_of(scene.windows.begin(), scene.windows.end(),
                                         [&](const overlay_window& w) { return w.group == group; });
        if (!present) continue;
        pw.key(probe_group_name(group), [&](cairo_t* c, double sx, double sy, double sw, double sh) {
            set_colour(c, group_colour(group), 0.35);
            cairo_rectangle(c, sx, sy, sw, sh);
            cairo_fill_preserve(c);
            set_colour(c, group_colour(group));
            cairo_set_line_width(c, 1.5);
            cairo_stroke(c);
            set_colour(c, darker(group_colour(group)));
            cairo_set_line_width(c, 2.5);
            cairo_move_to(c, sx + sw / 2, sy - 4);
            cairo_line_to(c, sx + sw / 2, sy + sh + 4);
            cairo_stroke(c);
        });
    }
    pw.key("line across a window: the edge found", [](cairo_t* c, double sx, double sy, double sw, double sh) {
        set_colour(c, ink);
        cairo_set_line_width(c, 2.5);
        cairo_move_to(c, sx + sw / 2, sy - 4);
        cairo_line_to(c, sx + sw / 2, sy + sh + 4);
        cairo_stroke(c);
    });
    pw.key("red, ringed: no edge found, or group refused", [](cairo_t* c, double sx, double sy, double sw, double sh) {
        set_colour(c, failure_red, 0.3);
        cairo_rectangle(c, sx, sy, sw, sh);
        cairo_fill_preserve(c);
        set_colour(c, failure_red);
        cairo_set_line_width(c, 3.0);
        cairo_stroke(c);
    });
    // The sheet key appears under the same four-corner test that draw_sheet_outline applies.
    if (scene.sheet_outline.size() == 4) {
        pw.key("yellow outline: the sheet found on the bed", [](cairo_t* c, double sx, double sy, double sw, double sh) {
            set_colour(c, sheet_yellow);
            cairo_set_line_width(c, sheet_line_width);
            cairo_rectangle(c, sx, sy, sw, sh);
            cairo_stroke(c);
        });
    }
    pw.key("dashed: not probed (the analysis stopped)", [](cairo_t* c, double sx, double sy, double sw, double sh) {
        const double dash[] = {4.0, 3.0};
        cairo_set_dash(c, dash, 2, 0);
        set_colour(c, not_probed_gray);
        cairo_set_line_width(c, 1.2);
        cairo_rectangle(c, sx, sy, sw, sh);
        cairo_stroke(c);
        cairo_set_dash(c, nullptr, 0, 0);
    });

    // The close-up shows the first failed or rejected window in scene order, the same one whatever
    // the drawing order.
    const auto bad = std::find_if(scene.windows.begin(), scene.windows.end(),
                                  [](const overlay_window& w) { return is_bad(w.state); });
    if (bad != scene.windows.end()) {
        pw.gap(20);
        pw.text("Close-up, full resolution: " + group_text(bad->group) + " #" + std::to_string(bad->entry), 16, true,
                failure_red);
        if (!bad->label.empty()) pw.text(bad->label, 15, false, failure_red);
        // The close-up starts 12 below the last baseline, inside the height legend_height
        // reserved.
        draw_close_up(cr, scan, scene, *bad, pw.x(), pw.y() + 12);
    }
}


}  // namespace

// A missing group, or a value outside the listed ones, is drawn gray.
overlay_rgb group_colour(std::optional<probe_group> group) {
    if (!group) return {0.3, 0.3, 0.3};
    switch (*group) {
        case probe_group::destination: return {0.58, 0.0, 0.83};
        case probe_group::set_direction: return {0.0, 0.62, 0.62};
        case probe_group::h_rear: return {0.0, 0.35, 1.0};
        case probe_group::v_top: return {0.0, 0.7, 0.1};
        case probe_group::h_front: return {1.0, 0.55, 0.0};
        case probe_group::v_bottom: return {0.9, 0.0, 0.75};
    }
    return {0.3, 0.3, 0.3};
}

// The backdrop is the scan reduced by an integer factor. The picture is that backdrop plus the
// legend panel, as tall as the taller of the two.
overlay_picture::overlay_picture(const gray_image& scan, const overlay_scene& scene, const overlay_options& options)
    : scan_(scan), scene_(scene) {
    const int factor = reduction_factor(scan.width(), scan.height(), options.max_scan_side);
    backdrop_ = make_backdrop(scan, factor);
    // A surface in an error state is destroyed before the throw. The destructor does not run for a
    // constructor that throws.
    if (backdrop_ == nullptr || cairo_surface_status(backdrop_) != CAIRO_STATUS_SUCCESS) {
        if (backdrop_ != nullptr) cairo_surface_destroy(backdrop_);
        backdrop_ = nullptr;
        throw overlay_error("out of memory");
    }
    // With factor 4, scan pixel 400 lands on picture pixel 100, and every mark uses this scale.
    scale_ = 1.0 / factor;
    scan_w_ = cairo_image_surface_get_width(backdrop_);
    scan_h_ = cairo_image_surface_get_height(backdrop_);
    width_ = scan_w_ + panel_width;
    height_ = std::max(scan_h_, static_cast<int>(legend_height(scene)));
}

// The picture owns backdrop_ and releases it here.
overlay_picture::~overlay_picture() { cairo_surface_destroy(backdrop_); }

// Backdrop first, then marks clipped to the scan area, then the divider and legend. The outer save
// and restore leave the caller's context state unchanged.
void overlay_picture::draw(cairo_t* c) const {
    cairo_save(c);
    cairo_rectangle(c, 0, 0, width_, height_);
    cairo_set_source_rgb(c, 0.96, 0.96, 0.96);
    cairo_fill(c);
    cairo_set_source_surface(c, backdrop_, 0, 0);
    cairo_paint(c);

    // The scan area clips the marks; the legend has its own panel.
    cairo_save(c);
    cairo_rectangle(c, 0, 0, scan_w_, scan_h_);
    cairo_clip(c);
    draw_sheet_outline(c, scene_.sheet_outline, scale_);
    // States are drawn in this order, so failed and rejected windows lie over found ones and
    // dashed unprobed outlines lie beneath all.
    for (auto state : {overlay_window_state::not_probed, overlay_window_state::found, overlay_window_state::rejected,
                       overlay_window_state::failed}) {
        for (const overlay_window& w : scene_.windows) {
            if (w.state == state) draw_window(c, w, scene_marks(w, scene_, scale_, edge_overhang));
        }
    }
    for (const overlay_window& w : scene_.windows) {
        // Labels come after every window so nothing covers them. They use a box with no overhang,
        // the same box the ring is drawn from.
        if (is_bad(w.state)) draw_failure_label(c, w, scene_marks(w, scene_, scale_, 0).box, scan_w_);
    }
    cairo_restore(c);

    set_colour(c, ink);
    cairo_set_line_width(c, 1.0);
    // The half-pixel offset puts the 1-pixel divider exactly on one pixel column.
    cairo_move_to(c, scan_w_ + 0.5, 0);
    cairo_line_to(c, scan_w_ + 0.5, height_);
    cairo_stroke(c);
    draw_legend(c, scan_, scene_, scan_w_ + panel_margin);
    cairo_restore(c);
}

// Makes every piece of text the overlay draws valid UTF-8 before cairo sees it. Window positions
// and states are copied unchanged.
overlay_scene printable_scene(const overlay_scene& scene) {
    overlay_scene out = scene;
    out.title = valid_utf8(out.title);
    for (std::string& line : out.legend_lines) line = valid_utf8(line);
    for (overlay_window& w : out.windows) w.label = valid_utf8(w.label);
    return out;
}

// Validates the text, builds the picture and draws it on an RGB image. It then encodes the image
// as PNG straight onto fd, and any failure becomes an overlay_error naming the file.
void write_probe_overlay(const gray_image& scan, const overlay_scene& given, int fd, const std::string& name,
                         const overlay_options& options) {
    const auto fail = [&name](const std::string& reason) {
        throw overlay_error(file_name_text(name) + ": cannot write the overlay picture: " + reason);
    };
    const overlay_scene scene = printable_scene(given);
    std::unique_ptr<overlay_picture> drawing;
    try {
        drawing = std::make_unique<overlay_picture>(scan, scene, options);
    } catch (const overlay_error& e) {
        // fail always throws, so drawing is set whenever control passes the try.
        fail(e.what());
    }
    surface_ptr picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, drawing->width(), drawing->height()));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) {
        fail(cairo_status_to_string(cairo_surface_status(picture.get())));
    }
    context_ptr cr(cairo_create(picture.get()));
    cairo_t* c = cr.get();
    drawing->draw(c);

    // Drawing errors are caught on the context before any byte reaches fd.
    if (cairo_status(c) != CAIRO_STATUS_SUCCESS) fail(cairo_status_to_string(cairo_status(c)));
    cairo_surface_flush(picture.get());
    cairo_fd_stream sink{fd};
    // A failed write is reported by its errno when write_to_fd recorded one; other failures report
    // cairo's own status.
    const cairo_status_t status = cairo_surface_write_to_png_stream(picture.get(), write_to_fd, &sink);
    if (status != CAIRO_STATUS_SUCCESS) {
        fail(sink.error != 0 ? std::strerror(sink.error) : cairo_status_to_string(status));
    }
}

// Drops cairo's static caches and shuts fontconfig down. This belongs after all drawing is done
// and every cairo object is gone.
void release_drawing_caches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace tovelandrix::host

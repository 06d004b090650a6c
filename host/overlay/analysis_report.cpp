// Drawing the report: cairo's PDF surface writing to the caller's
// descriptor, text as text, the windows' pixels as images shown with the
// nearest-neighbour filter so that each scan pixel stays a square.
#include "analysis_report.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "cairo_fd_stream.h"
#include "cairo_text.h"
#include "probe_overlay_picture.h"
#include "utf8_text.h"

namespace tovelandrix::host {
namespace {

struct surface_deleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct context_deleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using surface_ptr = std::unique_ptr<cairo_surface_t, surface_deleter>;
using context_ptr = std::unique_ptr<cairo_t, context_deleter>;

// Pages in points: the summary on A4, the windows on A3, both upright.
constexpr double summary_w = 595.0, summary_h = 842.0;
constexpr double window_page_w = 842.0, window_page_h = 1191.0;
constexpr double margin = 40.0;
constexpr double overview_pt_per_px = 0.5;  // overview picture pixels to points

// The enlarged windows.
constexpr double max_pt_per_px = 2.0;       // a window shorter than the page is enlarged up to this
constexpr double plot_depth = 100.0;        // the profile plot's extent on the level axis
constexpr double plot_gap = 8.0;            // between the pixels and the plot
constexpr double min_column_width = 176.0;  // of a window searched along y, text included

constexpr double ink[3] = {0.08, 0.08, 0.08};
constexpr double alert_red[3] = {0.80, 0.0, 0.0};
constexpr double muted[3] = {0.45, 0.45, 0.45};
constexpr double midpoint_orange[3] = {1.0, 0.55, 0.0};
constexpr double threshold_blue[3] = {0.35, 0.45, 0.85};
constexpr double level_gray[3] = {0.5, 0.5, 0.5};

void set_rgb(cairo_t* cr, const double (&c)[3], double alpha = 1.0) { cairo_set_source_rgba(cr, c[0], c[1], c[2], alpha); }


// Draws wrapped text from the top y downwards; returns the y below it.
double draw_text(cairo_t* cr, const std::string& text, double x, double y, double width, double size, bool bold,
                 const double (&colour)[3], bool mono = false) {
    select_font(cr, size, bold, mono);
    set_rgb(cr, colour);
    for (const std::string& piece : wrap(cr, text, width)) {
        y += size * 1.3;
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, piece.c_str());
    }
    return y;
}

double wrapped_height(cairo_t* cr, const std::string& text, double width, double size, bool bold) {
    select_font(cr, size, bold);
    return size * 1.3 * static_cast<double>(wrap(cr, text, width).size());
}

class report_pages {
public:
    report_pages(int fd) : sink_{fd} {
        surface_.reset(cairo_pdf_surface_create_for_stream(write_to_fd, &sink_, summary_w, summary_h));
        cr_.reset(cairo_create(surface_.get()));
    }

    cairo_t* cr() const { return cr_.get(); }

    // Starts the next page with this size (the first page needs no start).
    void next_page(double w, double h) {
        if (started_) cairo_show_page(cr_.get());
        started_ = true;
        cairo_pdf_surface_set_size(surface_.get(), w, h);
    }

    void set_title(const std::string& title) {
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "timing-adjust");
    }

    void finish() {
        if (started_) cairo_show_page(cr_.get());
        const cairo_status_t draw_status = cairo_status(cr_.get());
        cr_.reset();
        cairo_surface_finish(surface_.get());
        const cairo_status_t status = cairo_surface_status(surface_.get());
        surface_.reset();
        if (sink_.error != 0) throw overlay_error(std::string("cannot write the report: ") + std::strerror(sink_.error));
        if (draw_status != CAIRO_STATUS_SUCCESS) {
            throw overlay_error(std::string("cannot draw the report: ") + cairo_status_to_string(draw_status));
        }
        if (status != CAIRO_STATUS_SUCCESS) {
            throw overlay_error(std::string("cannot draw the report: ") + cairo_status_to_string(status));
        }
    }

private:
    cairo_fd_stream sink_;
    surface_ptr surface_;
    context_ptr cr_;
    bool started_ = false;
};

void draw_summary(report_pages& pages, const analysis_report& report) {
    pages.next_page(summary_w, summary_h);
    cairo_t* cr = pages.cr();
    const double width = summary_w - 2 * margin;
    double y = draw_text(cr, report.title, margin, margin - 10, width, 16, true, ink);
    y += 6;
    for (const report_section& section : report.summary) {
        const double needed = 14 * 1.3 + 9 * 1.3 * std::min<double>(3.0, static_cast<double>(section.lines.size()));
        if (y + needed > summary_h - margin) {
            pages.next_page(summary_w, summary_h);
            y = margin - 10;
        }
        y = draw_text(cr, section.heading, margin, y + 8, width, 11, true, section.alert ? alert_red : ink);
        for (const std::string& line : section.lines) {
            if (y + 12 > summary_h - margin) {
                pages.next_page(summary_w, summary_h);
                y = margin - 10;
            }
            y = draw_text(cr, line, margin + (section.mono ? 0 : 6), y, width, section.mono ? 8.5 : 9, false,
                          section.alert ? alert_red : ink, section.mono);
        }
    }
}

void draw_overview(report_pages& pages, const report_overview& overview) {
    const overlay_picture picture(*overview.scan, overview.scene);
    const double k = overview_pt_per_px;
    pages.next_page(picture.width() * k + 2 * margin, picture.height() * k + 2 * margin + 24);
    cairo_t* cr = pages.cr();
    draw_text(cr, overview.heading, margin, margin - 16, picture.width() * k, 14, true, ink);
    cairo_save(cr);
    cairo_translate(cr, margin, margin + 24);
    cairo_scale(cr, k, k);
    picture.draw(cr);
    cairo_restore(cr);
}

// The colours and marks of the window pages, in one line at the top.
void draw_window_key(cairo_t* cr) {
    struct key {
        const char* text;
        const double* rgb;
        int kind;  // 0 solid line, 1 dashed, 2 dotted, 3 band
    };
    const key keys[] = {{"edge found", report_edge_rgb, 0},
                        {"true edge", report_truth_rgb, 0},
                        {"profile", ink, 0},
                        {"midpoint level", midpoint_orange, 1},
                        {"dark and light levels", level_gray, 1},
                        {"threshold", threshold_blue, 2},
                        {"confirmation run", nullptr, 3}};
    double x = margin;
    const double y = margin;
    select_font(cr, 8.5, false);
    for (const key& k : keys) {
        if (k.kind == 3) {
            cairo_set_source_rgba(cr, 0.2, 0.75, 0.2, 0.3);
            cairo_rectangle(cr, x, y - 7, 16, 9);
            cairo_fill(cr);
        } else {
            cairo_set_source_rgb(cr, k.rgb[0], k.rgb[1], k.rgb[2]);
            const double dash[] = {k.kind == 1 ? 3.0 : 1.0, 2.0};
            if (k.kind != 0) cairo_set_dash(cr, dash, 2, 0);
            cairo_set_line_width(cr, 1.5);
            cairo_move_to(cr, x, y - 3);
            cairo_line_to(cr, x + 16, y - 3);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        set_rgb(cr, ink);
        cairo_move_to(cr, x + 20, y);
        cairo_show_text(cr, k.text);
        x += 20 + text_width(cr, k.text) + 14;
    }
    draw_text(cr,
              "Each scan pixel of a window is one square (nearest neighbour); the profile is the mean across the "
              "window, sample k at pixel k.",
              margin, y + 2, window_page_w - 2 * margin, 8, false, muted);
}

// The window's pixels as an image in its search orientation: image x runs
// along the search axis.
surface_ptr window_image(const report_window& w) {
    const int along = w.along_x ? w.width : w.height;
    const int across = w.along_x ? w.height : w.width;
    surface_ptr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, along, across));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    for (int j = 0; j < across; ++j) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
        for (int i = 0; i < along; ++i) {
            const std::size_t at = w.along_x ? static_cast<std::size_t>(j) * w.width + i
                                             : static_cast<std::size_t>(i) * w.width + j;
            const std::uint32_t g = w.pixels[at];
            row[i] = (g << 16) | (g << 8) | g;
        }
    }
    cairo_surface_mark_dirty(image.get());
    return image;
}

// The scale of a window: its length along the search axis fills the room
// there is, up to max_pt_per_px.
double window_scale(const report_window& w, double room) {
    const int along = w.along_x ? w.width : w.height;
    return along > 0 ? std::min(max_pt_per_px, room / along) : 1.0;
}

// The pixels, the frame, the plot and the edges in search coordinates: s
// along the search axis from the window's first pixel, t across, both in
// points; the caller's transform puts them on the page.
void draw_window_body(cairo_t* cr, const report_window& w, double k) {
    const int along = w.along_x ? w.width : w.height;
    const int across = w.along_x ? w.height : w.width;
    const double len = along * k;
    const double depth = across * k;
    const double origin = w.along_x ? w.x0 : w.y0;
    const bool bad = w.state == overlay_window_state::failed || w.state == overlay_window_state::rejected;

    if (along > 0 && across > 0) {
        const surface_ptr image = window_image(w);
        if (image) {
            cairo_save(cr);
            cairo_scale(cr, k, k);
            cairo_set_source_surface(cr, image.get(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_rectangle(cr, 0, 0, along, across);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }

    // The plot: level 0 towards the pixels for a window along x (so light is
    // up), away from them for one along y (light to the right).
    const double t0 = depth + plot_gap;
    const auto level_t = [&](double level) {
        const double f = std::clamp(level, 0.0, 255.0) / 255.0;
        return w.along_x ? t0 + plot_depth * (1.0 - f) : t0 + plot_depth * f;
    };
    const auto sample_s = [&](double index) { return (index + 0.5) * k; };
    const auto pixel_s = [&](double absolute) { return (absolute - origin) * k; };

    cairo_set_source_rgb(cr, 0.985, 0.985, 0.985);
    cairo_rectangle(cr, 0, t0, len, plot_depth);
    cairo_fill(cr);
    if (w.confirm_first && w.confirm_run > 0) {
        cairo_set_source_rgba(cr, 0.2, 0.75, 0.2, 0.3);
        cairo_rectangle(cr, *w.confirm_first * k, t0, w.confirm_run * k, plot_depth);
        cairo_fill(cr);
    }
    const auto level_line = [&](double level, const double (&rgb)[3], double dash_on) {
        set_rgb(cr, rgb);
        cairo_set_line_width(cr, 0.9);
        const double dash[] = {dash_on, 2.0};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, 0, level_t(level));
        cairo_line_to(cr, len, level_t(level));
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    };
    level_line(w.threshold, threshold_blue, 1.0);
    if (w.dark && w.light) {
        level_line(*w.dark, level_gray, 3.0);
        level_line(*w.light, level_gray, 3.0);
        level_line((*w.dark + *w.light) / 2, midpoint_orange, 3.0);
    }
    if (!w.profile.empty()) {
        set_rgb(cr, ink);
        cairo_set_line_width(cr, 0.8);
        cairo_move_to(cr, sample_s(0), level_t(w.profile[0]));
        for (std::size_t i = 1; i < w.profile.size(); ++i) {
            cairo_line_to(cr, sample_s(static_cast<double>(i)), level_t(w.profile[i]));
        }
        cairo_stroke(cr);
    }
    set_rgb(cr, bad ? alert_red : muted);
    cairo_set_line_width(cr, bad ? 1.5 : 0.6);
    cairo_rectangle(cr, 0, t0, len, plot_depth);
    cairo_stroke(cr);

    // The frame is centred on the bounds of the pixels, so that its middle
    // marks them; the edges run across pixels and plot.
    if (along > 0 && across > 0) {
        set_rgb(cr, report_frame_rgb);
        cairo_set_line_width(cr, 2.0);
        cairo_rectangle(cr, 0, 0, len, depth);
        cairo_stroke(cr);
    }
    const auto edge_line = [&](double absolute, const double (&rgb)[3], double overhang) {
        const double s = pixel_s(absolute);
        if (s < 0 || s > len) return;
        set_rgb(cr, rgb);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, s, -overhang);
        cairo_line_to(cr, s, t0 + plot_depth + overhang);
        cairo_stroke(cr);
    };
    // The true edge reaches further, so that it shows where the found one
    // covers it.
    if (w.truth) edge_line(*w.truth, report_truth_rgb, 16);
    if (w.edge) edge_line(*w.edge, report_edge_rgb, 6);
}

const double (&header_colour(const report_window& w))[3] {
    switch (w.state) {
        case overlay_window_state::failed:
        case overlay_window_state::rejected:
            return alert_red;
        case overlay_window_state::not_probed:
            return muted;
        case overlay_window_state::found:
            break;
    }
    return ink;
}

double draw_header(cairo_t* cr, const report_window& w, double x, double y, double width) {
    y = draw_text(cr, w.title, x, y, width, 10, true, header_colour(w));
    for (const std::string& line : w.lines) y = draw_text(cr, line, x, y, width, 8, false, header_colour(w));
    return y;
}

double header_height(cairo_t* cr, const report_window& w, double width) {
    double h = wrapped_height(cr, w.title, width, 10, true);
    for (const std::string& line : w.lines) h += wrapped_height(cr, line, width, 8, false);
    return h;
}

// Windows searched along x go one under the other, those searched along y
// side by side, each page holding windows of one kind in the order given.
void draw_windows(report_pages& pages, const std::vector<report_window>& windows) {
    cairo_t* cr = pages.cr();
    const double top = margin + 30;
    const double bottom = window_page_h - margin;
    const double right = window_page_w - margin;
    const double text_w = right - margin;
    const auto body_across = [](const report_window& w, double k) {
        return (w.along_x ? w.height : w.width) * k + plot_gap + plot_depth;
    };
    std::size_t i = 0;
    while (i < windows.size()) {
        pages.next_page(window_page_w, window_page_h);
        draw_window_key(cr);
        if (windows[i].along_x) {
            double y = top;
            for (; i < windows.size() && windows[i].along_x; ++i) {
                const report_window& w = windows[i];
                const double k = window_scale(w, text_w);
                const double needed = header_height(cr, w, text_w) + 14 + body_across(w, k) + 26;
                if (y > top && y + needed > bottom) break;
                const double below = draw_header(cr, w, margin, y, text_w);
                cairo_save(cr);
                cairo_translate(cr, margin, below + 14);
                draw_window_body(cr, w, k);
                cairo_restore(cr);
                y += needed;
            }
            continue;
        }
        // Columns: as many as fit across, under one band of headers as
        // deep as the deepest of them.
        std::vector<double> widths;
        double used = 0;
        double header = 0;
        for (std::size_t j = i; j < windows.size() && !windows[j].along_x; ++j) {
            const double k = window_scale(windows[j], bottom - top - 120);
            const double column = std::max(min_column_width, body_across(windows[j], k)) + 14;
            if (!widths.empty() && used + column > text_w + 14) break;
            widths.push_back(column);
            used += column;
            header = std::max(header, header_height(cr, windows[j], column - 14));
        }
        double x = margin;
        for (double column : widths) {
            const report_window& w = windows[i++];
            const double body_top = top + header + 24;
            const double k = window_scale(w, bottom - body_top);
            draw_header(cr, w, x, top, column - 14);
            cairo_save(cr);
            // Search coordinates (s, t) to the page: s down, t across.
            cairo_matrix_t swap;
            cairo_matrix_init(&swap, 0, 1, 1, 0, x, body_top);
            cairo_transform(cr, &swap);
            draw_window_body(cr, w, k);
            cairo_restore(cr);
            x += column;
        }
    }
}

// The report with every text made valid UTF-8: cairo draws nothing else, and
// a file name may hold any bytes.
analysis_report printable_report(const analysis_report& given) {
    analysis_report report = given;
    report.title = valid_utf8(report.title);
    for (report_section& s : report.summary) {
        s.heading = valid_utf8(s.heading);
        for (std::string& line : s.lines) line = valid_utf8(line);
    }
    for (report_overview& o : report.overviews) {
        o.heading = valid_utf8(o.heading);
        o.scene = printable_scene(o.scene);
    }
    for (report_window& w : report.windows) {
        w.title = valid_utf8(w.title);
        for (std::string& line : w.lines) line = valid_utf8(line);
    }
    return report;
}

}  // namespace

void write_analysis_report(const analysis_report& given, int fd) {
    const analysis_report report = printable_report(given);
    report_pages pages(fd);
    pages.set_title(report.title);
    draw_summary(pages, report);
    for (const report_overview& overview : report.overviews) draw_overview(pages, overview);
    draw_windows(pages, report.windows);
    pages.finish();
}

}  // namespace tovelandrix::host

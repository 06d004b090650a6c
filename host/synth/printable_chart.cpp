#include "printable_chart.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>

#include "output_file.h"
#include "chart_layout.h"
#include "paper_format.h"
#include "printing_note.h"

namespace tovelandrix::host {
namespace {

// The note as real text, in the largest size up to 4 mm at which every line
// fits the width of its box and all lines its height.
void draw_note(cairo_t* cr, const printing_note& note) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    constexpr double line_spacing = 1.5;
    double size = 4.0;
    cairo_set_font_size(cr, size);
    double widest = 0;
    for (const std::string& line : note.lines) {
        cairo_text_extents_t ext;
        cairo_text_extents(cr, line.c_str(), &ext);
        widest = std::max(widest, ext.x_bearing + ext.width);
    }
    const double box_w = note.u1 - note.u0;
    const double box_h = note.v1 - note.v0;
    if (widest > box_w) size *= box_w / widest;
    size = std::min(size, box_h / (line_spacing * static_cast<double>(note.lines.size())));
    cairo_set_font_size(cr, size);
    cairo_save(cr);
    cairo_rectangle(cr, note.u0, note.v0, box_w, box_h);
    cairo_clip(cr);  // the windows stay clear whatever the font
    double baseline = note.v0 + size;
    for (const std::string& line : note.lines) {
        cairo_move_to(cr, note.u0, baseline);
        cairo_show_text(cr, line.c_str());
        baseline += size * line_spacing;
    }
    cairo_restore(cr);
}

// A label in bold, as large as fits its box, its baseline at the box's
// bottom less the font's descent.
void draw_label(cairo_t* cr, const chart_label& label) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    const double box_w = label.box.u1 - label.box.u0;
    const double box_h = label.box.v1 - label.box.v0;
    cairo_set_font_size(cr, box_h);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, label.text.c_str(), &ext);
    double size = box_h * box_h / (font.ascent + font.descent);
    const double width_at_size = (ext.x_bearing + ext.x_advance) * size / box_h;
    if (width_at_size > box_w) size *= box_w / width_at_size;
    cairo_set_font_size(cr, size);
    cairo_font_extents(cr, &font);
    cairo_text_extents(cr, label.text.c_str(), &ext);
    const double left = label.centred ? label.box.u0 + (box_w - ext.x_advance) / 2.0 : label.box.u0;
    cairo_save(cr);
    cairo_rectangle(cr, label.box.u0, label.box.v0, box_w, box_h);
    cairo_clip(cr);
    cairo_move_to(cr, left, label.box.v1 - font.descent);
    cairo_show_text(cr, label.text.c_str());
    cairo_restore(cr);
}

// An arrow up the page, to the leading edge: a head as wide as the box and a
// third of its height, on a stem a third as wide.
void draw_feed_arrow(cairo_t* cr, const sheet_box& b) {
    const double w = b.u1 - b.u0, h = b.v1 - b.v0, mid = b.u0 + w / 2.0;
    cairo_move_to(cr, mid, b.v0);
    cairo_line_to(cr, b.u1, b.v0 + h / 3.0);
    cairo_line_to(cr, mid + w / 6.0, b.v0 + h / 3.0);
    cairo_line_to(cr, mid + w / 6.0, b.v1);
    cairo_line_to(cr, mid - w / 6.0, b.v1);
    cairo_line_to(cr, mid - w / 6.0, b.v0 + h / 3.0);
    cairo_line_to(cr, b.u0, b.v0 + h / 3.0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// cairo's writes go through the output file, so that a write that fails (a
// full disk) fails the output instead of leaving a short file.
struct pdf_sink {
    output_file* out;
    std::string error;
};

cairo_status_t write_to_output(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<pdf_sink*>(closure);
    if (!sink->error.empty()) return CAIRO_STATUS_WRITE_ERROR;
    try {
        sink->out->write_all(data, length);
    } catch (const output_file_error& e) {
        sink->error = e.what();
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void write_printable_pdf(chart_kind kind, paper p, output_file& out) {
    const paper_format& f = format_of(p);
    const std::vector<chart_rect> marks = chart_marks(kind, p);
    constexpr double pt_per_mm = 72.0 / 25.4;
    pdf_sink sink{&out, {}};
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(write_to_output, &sink, f.width_mm * pt_per_mm, f.length_mm * pt_per_mm);
    const std::string title = std::string(kind == chart_kind::engine ? "Engine" : "DP") + " timing chart, " +
                              (p == paper::a3 ? "297 x 420 mm" : "11 x 17 in") +
                              ": print at 100 %, leading edge at the top";
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tovelandrix chart synthesizer");
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pt_per_mm, pt_per_mm);  // user space in millimetres, v down the page
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    for (const chart_rect& m : marks) cairo_rectangle(cr, m.u0, m.v0, m.u1 - m.u0, m.v1 - m.v0);
    cairo_fill(cr);
    const printing_note note = printing_note_of(kind, p);
    draw_note(cr, note);
    for (const chart_label& label : note.labels) draw_label(cr, label);
    draw_feed_arrow(cr, note.feed_arrow);
    cairo_show_page(cr);
    const cairo_status_t draw_status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!sink.error.empty()) throw output_file_error(sink.error);
    if (draw_status != CAIRO_STATUS_SUCCESS) out.fail(cairo_status_to_string(draw_status));
    if (status != CAIRO_STATUS_SUCCESS) out.fail(cairo_status_to_string(status));
}

void write_printable_pdf(chart_kind kind, paper p, const std::string& path) {
    output_file out(path);
    write_printable_pdf(kind, p, out);
    out.commit();
}

void release_printable_chart_caches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace tovelandrix::host

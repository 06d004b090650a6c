#include "printable_chart.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

#include "output_file.h"
#include "chart_layout.h"
#include "paper_format.h"

namespace tovelandrix::host {

void write_printable_pdf(chart_kind kind, paper p, output_file& out) {
    const paper_format& f = format_of(p);
    const std::vector<chart_rect> marks = chart_marks(kind, p);
    constexpr double pt_per_mm = 72.0 / 25.4;
    cairo_surface_t* surface =
        cairo_pdf_surface_create(out.temp_path().c_str(), f.width_mm * pt_per_mm, f.length_mm * pt_per_mm);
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
    cairo_show_page(cr);
    const cairo_status_t draw_status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (draw_status != CAIRO_STATUS_SUCCESS) out.fail(cairo_status_to_string(draw_status));
    if (status != CAIRO_STATUS_SUCCESS) out.fail(cairo_status_to_string(status));
}

void write_printable_pdf(chart_kind kind, paper p, const std::string& path) {
    output_file out(path);
    write_printable_pdf(kind, p, out);
    out.commit();
}

}  // namespace tovelandrix::host

// Text on a cairo context, as the overlay picture and the report set it.
#ifndef TOVELANDRIX_HOST_OVERLAY_CAIRO_TEXT_H
#define TOVELANDRIX_HOST_OVERLAY_CAIRO_TEXT_H

#include <cairo.h>

#include <string>
#include <vector>

namespace tovelandrix::host {

// Sans-serif (or monospace) at size, bold or regular.
void select_font(cairo_t* cr, double size, bool bold, bool mono = false);

// How far the text advances in the current font.
double text_width(cairo_t* cr, const std::string& text);

// Splits text at spaces into lines no wider than max_width in the current
// font; a word wider than that stays whole.
std::vector<std::string> wrap(cairo_t* cr, const std::string& text, double max_width);

}  // namespace tovelandrix::host

#endif

/*
 * Measures and wraps text with cairo's toy font calls, in whatever font the context currently
 * holds. wrap measures the whole text first and splits it at spaces only when it is too wide.
 */
#include "cairo_text.h"

namespace tovelandrix::host {

void select_font(cairo_t* cr, double size, bool bold, bool mono) {
    cairo_select_font_face(cr, mono ? "monospace" : "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    return ext.x_advance;
}

std::vector<std::string> wrap(cairo_t* cr, const std::string& text, double max_width) {
    if (text_width(cr, text) <= max_width) return {text};
    std::vector<std::string> pieces;
    std::string current;
    std::size_t pos = 0;
    // The loop runs once more when pos reaches text.size(), so the last word is taken. Two spaces
    // in a row give an empty word, which still adds a space to the line.
    while (pos <= text.size()) {
        std::size_t next = text.find(' ', pos);
        if (next == std::string::npos) next = text.size();
        const std::string word = text.substr(pos, next - pos);
        std::string joined = current;
        if (!joined.empty()) joined += ' ';
        joined += word;
        // A word is never split: when current is empty the word goes in whole, even if it is wider
        // than max_width.
        if (!current.empty() && text_width(cr, joined) > max_width) {
            pieces.push_back(current);
            current = word;
        } else {
            current = joined;
        }
        pos = next + 1;
    }
    pieces.push_back(current);
    return pieces;
}

}  // namespace tovelandrix::host

// A region of an image: the pixels of some rectangles (the probe windows of
// a chart), kept while the image is decoded row by row; everything else is
// dropped. A compressed scan decoded this way costs the memory of its
// windows, not of its whole plane.
//
// The rectangles are laid out as bands of rows, each holding the union of
// the rectangles' columns over its rows as separate pieces, so overlapping
// rectangles keep their shared pixels once.
#ifndef TOVELANDRIX_HOST_IMAGE_REGION_H
#define TOVELANDRIX_HOST_IMAGE_REGION_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "image_decoder.h"
#include "pixel_rect.h"

namespace tovelandrix::host {

class image_region final : public row_sink {
public:
    // Keeps the parts of the rectangles inside the width x height image;
    // rectangles (or parts of them) outside it, and empty ones, keep nothing.
    image_region(int width, int height, const std::vector<pixel_rect>& rects);

    std::uint8_t* row(int) override { return scratch_.data(); }
    void row_done(int y) override;
    int next_wanted_row(int y) const override;
    std::pair<int, int> wanted_columns() const override { return columns_; }
    const std::vector<std::pair<int, int>>* kept_columns(int y) override;

    // Copies the pixels of r, row after row, into out when every row of it
    // lies inside one kept piece, and returns true; returns false, with out
    // partly written, when some row does not.
    bool copy_rect(const pixel_rect& r, std::uint8_t* out) const;

    // The bytes of kept pixels.
    std::size_t kept_bytes() const { return pixels_.size(); }

private:
    struct piece {
        int x0;
        int width;
        std::size_t offset;  // of its first row in pixels_; rows follow width apart
    };
    struct band {
        int y0, y1;  // rows [y0, y1)
        std::vector<piece> pieces;  // by x, apart from each other
    };

    // The band holding row y, or nullptr.
    const band* band_of(int y) const;

    std::vector<band> bands_;  // by y, apart from each other, none empty
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> scratch_;  // the row being decoded
    std::pair<int, int> columns_{0, 0};
    std::vector<std::pair<int, int>> row_columns_;  // kept_columns' answer
};

// The rectangles of pixels last read from an image decoded again or read
// from its file, so that a read overlapping an earlier one (the same column
// of the chart probed for two edges, a picture's backdrop read row by row)
// takes the shared rows from memory. Bounded in bytes; the oldest go first.
class recent_rects {
public:
    explicit recent_rects(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // Copies each row of r that one remembered rectangle holds whole into
    // out (row after row) and sets found[k] for it; leaves the other rows
    // alone. Returns how many rows were copied.
    int copy_rows(const pixel_rect& r, std::uint8_t* out, std::vector<bool>& found) const;

    // Keeps a copy of the pixels of r, row after row in pixels; a rectangle
    // larger than the whole budget is not kept.
    void add(const pixel_rect& r, const std::uint8_t* pixels);

private:
    struct kept {
        pixel_rect rect;
        std::vector<std::uint8_t> pixels;
    };
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::deque<kept> rects_;  // oldest first
};

}  // namespace tovelandrix::host

#endif

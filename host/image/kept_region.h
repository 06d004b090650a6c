// The pixels of some blocks of an image (the probe windows of a chart),
// kept while the image is decoded row by row; everything else is dropped.
// A compressed scan decoded this way costs the memory of its windows, not
// of its whole plane.
//
// The blocks are laid out as bands of rows, each holding the union of the
// blocks' columns over its rows as separate pieces, so overlapping blocks
// keep their shared pixels once.
#ifndef TOVELANDRIX_HOST_KEPT_REGION_H
#define TOVELANDRIX_HOST_KEPT_REGION_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gray_row_sink.h"
#include "pixel_block.h"

namespace tovelandrix::host {

class kept_region final : public gray_row_sink {
public:
    // Keeps the parts of the blocks inside the width x height image; blocks
    // (or parts of them) outside it, and empty ones, keep nothing.
    kept_region(int width, int height, const std::vector<pixel_block>& blocks);

    std::uint8_t* row(int) override { return scratch_.data(); }
    void row_done(int y) override;
    int next_wanted_row(int y) const override;
    std::pair<int, int> wanted_columns() const override { return columns_; }

    // Copies [x0, x0 + width) x [y0, y0 + height), row after row, into out
    // when every row of it lies inside one kept piece, and returns true;
    // returns false, with out partly written, when some row does not.
    bool copy_block(int x0, int y0, int width, int height, std::uint8_t* out) const;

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
};

}  // namespace tovelandrix::host

#endif

/*
 * Keeps only chosen rectangles of a gray image that is decoded one row at a time. The constructor
 * clips the blocks and cuts them into row bands, each with merged column pieces, and lays every
 * piece out as a dense width-by-rows block in one buffer. During decoding, row() hands out the
 * scratch row and row_done() copies the kept columns out of it. next_wanted_row() and
 * wanted_columns() let the decoder skip rows and columns that nothing keeps. After decoding,
 * copy_block() reads rectangles back out of the buffer.
 */
#include "kept_region.h"

#include <algorithm>
#include <cstring>

namespace tovelandrix::host {
namespace {

struct span {
    int x0, x1;
    bool operator==(const span& o) const { return x0 == o.x0 && x1 == o.x1; }
};

}  // namespace

kept_region::kept_region(int width, int height, const std::vector<pixel_block>& blocks)
    : gray_row_sink(width, height), scratch_(static_cast<std::size_t>(std::max(width, 0))) {
    // Clipped to the image, in 64 bits: a block may reach anywhere.
    std::vector<pixel_block> inside;
    for (const pixel_block& b : blocks) {
        // Example: a block at x0 = -5 with width 10 in an image 100 wide keeps columns [0, 5).
        const long long x0 = std::max<long long>(b.x0, 0);
        const long long y0 = std::max<long long>(b.y0, 0);
        const long long x1 = std::min<long long>(static_cast<long long>(b.x0) + b.width, width);
        const long long y1 = std::min<long long>(static_cast<long long>(b.y0) + b.height, height);
        if (b.width <= 0 || b.height <= 0 || x0 >= x1 || y0 >= y1) continue;
        inside.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
    }
    std::vector<int> edges;
    for (const pixel_block& b : inside) {
        edges.push_back(b.y0);
        edges.push_back(b.y0 + b.height);
    }
    std::sort(edges.begin(), edges.end());
    // Every block's top and bottom are in edges, so each block covers a whole band between
    // consecutive edges or none of it.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    // Between two consecutive edges the same blocks cover every row: their
    // columns, merged where they overlap or touch, make the band's pieces.
    std::vector<std::vector<span>> band_spans;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int y0 = edges[e], y1 = edges[e + 1];
        std::vector<span> spans;
        for (const pixel_block& b : inside) {
            if (b.y0 <= y0 && b.y0 + b.height >= y1) spans.push_back({b.x0, b.x0 + b.width});
        }
        // Rows between blocks make no band.
        if (spans.empty()) continue;
        std::sort(spans.begin(), spans.end(), [](const span& a, const span& b) { return a.x0 < b.x0; });
        // The loop visits front() again, which merges into itself and changes nothing.
        std::vector<span> merged{spans.front()};
        for (const span& s : spans) {
            // Using <= merges touching spans: [0, 5) and [5, 8) become [0, 8).
            if (s.x0 <= merged.back().x1) {
                merged.back().x1 = std::max(merged.back().x1, s.x1);
            } else {
                merged.push_back(s);
            }
        }
        // A band right below one with the same pieces continues it.
        if (!bands_.empty() && bands_.back().y1 == y0 && band_spans.back() == merged) {
            bands_.back().y1 = y1;
            continue;
        }
        band_spans.push_back(merged);
        bands_.push_back({y0, y1, {}});
    }

    std::size_t bytes = 0;
    columns_ = {width, 0};
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        band& b = bands_[i];
        for (const span& s : band_spans[i]) {
            b.pieces.push_back({s.x0, s.x1 - s.x0, bytes});
            // Each piece takes width times band-height bytes: a piece 6 wide in rows [10, 14)
            // takes 24 bytes, and the next piece starts after them.
            bytes += static_cast<std::size_t>(s.x1 - s.x0) * static_cast<std::size_t>(b.y1 - b.y0);
            columns_.first = std::min(columns_.first, s.x0);
            columns_.second = std::max(columns_.second, s.x1);
        }
    }
    // columns_ starts as {width, 0}; with no band it becomes the empty range instead.
    if (bands_.empty()) columns_ = {0, 0};
    pixels_.resize(bytes);
}

const kept_region::band* kept_region::band_of(int y) const {
    // The first band ending after y holds y if it begins at or before it.
    const auto b = std::upper_bound(bands_.begin(), bands_.end(), y, [](int row, const band& b) { return row < b.y1; });
    // bands_ is sorted by y and its bands do not overlap, so the band found is the only candidate.
    return b != bands_.end() && b->y0 <= y ? &*b : nullptr;
}

void kept_region::row_done(int y) {
    const band* b = band_of(y);
    if (b == nullptr) return;
    // Row r of a piece starts r * width bytes after its offset.
    const std::size_t r = static_cast<std::size_t>(y - b->y0);
    for (const piece& p : b->pieces) {
        std::memcpy(pixels_.data() + p.offset + r * static_cast<std::size_t>(p.width), scratch_.data() + p.x0,
                    static_cast<std::size_t>(p.width));
    }
}

int kept_region::next_wanted_row(int y) const {
    const auto b = std::upper_bound(bands_.begin(), bands_.end(), y, [](int row, const band& b) { return row < b.y1; });
    // Returns y inside a band, the next band's start in a gap, and height() past the last band.
    return b == bands_.end() ? height() : std::max(y, b->y0);
}

bool kept_region::copy_block(int x0, int y0, int width, int height, std::uint8_t* out) const {
    const std::size_t w = static_cast<std::size_t>(width);
    int y = y0;
    while (y < y0 + height) {
        const band* b = band_of(y);
        if (b == nullptr) return false;
        // One piece must hold the whole width; a rectangle crossing two merged pieces is refused.
        const auto p = std::find_if(b->pieces.begin(), b->pieces.end(),
                                    [&](const piece& p) { return p.x0 <= x0 && x0 + width <= p.x0 + p.width; });
        if (p == b->pieces.end()) return false;
        // Copies up to the band's end, then the loop looks up the band for the next row; a gap row
        // returns false.
        const int last = std::min(y0 + height, b->y1);
        const std::size_t pw = static_cast<std::size_t>(p->width);
        const std::uint8_t* from = pixels_.data() + p->offset + static_cast<std::size_t>(y - b->y0) * pw +
                                   static_cast<std::size_t>(x0 - p->x0);
        for (; y < last; ++y, from += pw) std::memcpy(out + static_cast<std::size_t>(y - y0) * w, from, w);
    }
    return true;
}

}  // namespace tovelandrix::host

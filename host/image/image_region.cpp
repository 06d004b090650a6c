/*
 * image_region is a row_sink that keeps only the pixels of a set of rectangles. Its constructor
 * cuts the rows into bands, each a run of rows that the same rectangles cover, and stores each
 * band's merged column runs ("pieces") one after another in pixels_. A decoder writes each row
 * into the full-width scratch_ buffer. row_done then copies that band's pieces out of it, and
 * kept_columns and next_wanted_row let the decoder skip what no band keeps. copy_rect answers
 * later reads from the kept pixels. recent_rects holds recently read rectangles up to max_bytes_,
 * drops the oldest first, and answers rows from the newest first.
 */
#include "image_region.h"

#include <algorithm>
#include <cstring>

namespace tovelandrix::host {
namespace {

// Columns [x0, x1). Equality lets a band with the same pieces as the band above extend it.
struct span {
    int x0, x1;
    bool operator==(const span& o) const { return x0 == o.x0 && x1 == o.x1; }
};

}  // namespace

// Example: rects (x 0, y 0, 10 x 5) and (x 20, y 2, 10 x 5) give edges 0, 2, 5, 7. The bands are
// [0,2) with piece [0,10) at offset 0, [2,5) with [0,10) at 20 and [20,30) at 50, and [5,7) with
// [20,30) at 80, for 100 bytes.
image_region::image_region(int width, int height, const std::vector<pixel_rect>& rects)
    : row_sink(width, height), scratch_(static_cast<std::size_t>(std::max(width, 0))) {
    // Clipped to the image, in 64 bits: a rectangle may reach anywhere.
    std::vector<pixel_rect> inside;
    for (const pixel_rect& b : rects) {
        const long long x0 = std::max<long long>(b.x, 0);
        const long long y0 = std::max<long long>(b.y, 0);
        const long long x1 = std::min<long long>(static_cast<long long>(b.x) + b.width, width);
        const long long y1 = std::min<long long>(static_cast<long long>(b.y) + b.height, height);
        // Empty, negative-sized or wholly outside rectangles are dropped, so every later rectangle
        // is non-empty and inside the image.
        if (b.width <= 0 || b.height <= 0 || x0 >= x1 || y0 >= y1) continue;
        inside.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
    }
    std::vector<int> edges;
    for (const pixel_rect& b : inside) {
        edges.push_back(b.y);
        edges.push_back(b.y + b.height);
    }
    std::sort(edges.begin(), edges.end());
    // Duplicate edges are removed, so no band has zero height.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    // Between two consecutive edges the same blocks cover every row: their
    // columns, merged where they overlap or touch, make the band's pieces.
    std::vector<std::vector<span>> band_spans;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int y0 = edges[e], y1 = edges[e + 1];
        std::vector<span> spans;
        for (const pixel_rect& b : inside) {
            if (b.y <= y0 && b.y + b.height >= y1) spans.push_back({b.x, b.x + b.width});
        }
        // Rows between rectangles get no band, so bands_ is sorted by y and disjoint and may have
        // gaps.
        if (spans.empty()) continue;
        std::sort(spans.begin(), spans.end(), [](const span& a, const span& b) { return a.x0 < b.x0; });
        std::vector<span> merged{spans.front()};
        for (const span& s : spans) {
            // The test is <=, so runs that merely touch (x0 == previous x1) also merge into one
            // piece.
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

    // Each piece is a block of (width x band rows) bytes at its offset, and pieces follow in band
    // order.
    std::size_t bytes = 0;
    columns_ = {width, 0};
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        band& b = bands_[i];
        for (const span& s : band_spans[i]) {
            b.pieces.push_back({s.x0, s.x1 - s.x0, bytes});
            bytes += static_cast<std::size_t>(s.x1 - s.x0) * static_cast<std::size_t>(b.y1 - b.y0);
            columns_.first = std::min(columns_.first, s.x0);
            columns_.second = std::max(columns_.second, s.x1);
        }
    }
    // With no band, columns_ would still be {width, 0}, so it becomes the empty range {0, 0}.
    if (bands_.empty()) columns_ = {0, 0};
    pixels_.resize(bytes);
}

const image_region::band* image_region::band_of(int y) const {
    // The first band ending after y holds y if it begins at or before it.
    const auto b = std::upper_bound(bands_.begin(), bands_.end(), y, [](int row, const band& b) { return row < b.y1; });
    return b != bands_.end() && b->y0 <= y ? &*b : nullptr;
}

void image_region::row_done(int y) {
    const band* b = band_of(y);
    if (b == nullptr) return;
    const std::size_t r = static_cast<std::size_t>(y - b->y0);
    for (const piece& p : b->pieces) {
        std::memcpy(pixels_.data() + p.offset + r * static_cast<std::size_t>(p.width), scratch_.data() + p.x0,
                    static_cast<std::size_t>(p.width));
    }
}

const std::vector<std::pair<int, int>>* image_region::kept_columns(int y) {
    // The vector is reused, so the pointer stays valid until the next call. A row in no band gets
    // an empty list, never nullptr, because nullptr would mean the whole row.
    row_columns_.clear();
    if (const band* b = band_of(y)) {
        for (const piece& p : b->pieces) row_columns_.emplace_back(p.x0, p.x0 + p.width);
    }
    return &row_columns_;
}

int image_region::next_wanted_row(int y) const {
    const auto b = std::upper_bound(bands_.begin(), bands_.end(), y, [](int row, const band& b) { return row < b.y1; });
    // Returns y itself inside a band, the next band's first row in a gap, and height() past the
    // last band.
    return b == bands_.end() ? height() : std::max(y, b->y0);
}

// Returns true only when every row lies in a band and one piece of that band spans all the
// columns. A block across two pieces fails, and out may already be partly written.
bool image_region::copy_rect(const pixel_rect& r, std::uint8_t* out) const {
    const int x0 = r.x, y0 = r.y, width = r.width, height = r.height;
    const std::size_t w = static_cast<std::size_t>(width);
    int y = y0;
    while (y < y0 + height) {
        const band* b = band_of(y);
        if (b == nullptr) return false;
        const auto p = std::find_if(b->pieces.begin(), b->pieces.end(),
                                    [&](const piece& p) { return p.x0 <= x0 && x0 + width <= p.x0 + p.width; });
        if (p == b->pieces.end()) return false;
        // Copies this band's rows of the block, then looks up the next band, whose pieces may
        // differ.
        const int last = std::min(y0 + height, b->y1);
        const std::size_t pw = static_cast<std::size_t>(p->width);
        const std::uint8_t* from = pixels_.data() + p->offset + static_cast<std::size_t>(y - b->y0) * pw +
                                   static_cast<std::size_t>(x0 - p->x0);
        for (; y < last; ++y, from += pw) std::memcpy(out + static_cast<std::size_t>(y - y0) * w, from, w);
    }
    return true;
}

int recent_rects::copy_rows(const pixel_rect& r, std::uint8_t* out, std::vector<bool>& found) const {
    // found marks which rows of r were answered, so the rest can be read elsewhere.
    found.assign(static_cast<std::size_t>(std::max(r.height, 0)), false);
    int copied = 0;
    // Newest first, so that where they overlap the newest answers (the
    // window just before is the likeliest to overlap); only rectangles
    // holding the columns and some of the rows count.
    for (auto b = rects_.rbegin(); b != rects_.rend() && copied < r.height; ++b) {
        const pixel_rect& k = b->rect;
        // Skips k unless it holds columns [r.x, r.x + r.width). The subtraction avoids forming r.x
        // + r.width.
        if (r.x < k.x || r.x - k.x > k.width - r.width) continue;
        const int from = std::max(r.y, k.y);
        const int to = std::min(r.y + r.height, k.y + k.height);
        for (int y = from; y < to; ++y) {
            const std::size_t row = static_cast<std::size_t>(y - r.y);
            if (found[row]) continue;
            const std::size_t at = static_cast<std::size_t>(y - k.y) * static_cast<std::size_t>(k.width) +
                                   static_cast<std::size_t>(r.x - k.x);
            std::memcpy(out + row * static_cast<std::size_t>(r.width), b->pixels.data() + at,
                        static_cast<std::size_t>(r.width));
            found[row] = true;
            ++copied;
        }
    }
    return copied;
}

void recent_rects::add(const pixel_rect& r, const std::uint8_t* pixels) {
    // Empty rectangles are ignored, and one larger than max_bytes_ is not kept, so the eviction
    // loop below always ends.
    if (r.width <= 0 || r.height <= 0) return;
    const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    if (n > max_bytes_) return;
    while (bytes_ + n > max_bytes_) {
        bytes_ -= rects_.front().pixels.size();
        rects_.pop_front();
    }
    rects_.push_back({r, std::vector<std::uint8_t>(pixels, pixels + n)});
    bytes_ += n;
}

}  // namespace tovelandrix::host

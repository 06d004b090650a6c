/*
 * Keeps copies of recently read pixel blocks under a byte budget and answers row requests from
 * them. add drops the oldest blocks until a new one fits. copy_rows searches from the newest, so
 * where blocks overlap the newest answers, and it fills only rows not found yet.
 */
#include "recent_blocks.h"

#include <algorithm>
#include <cstring>

namespace tovelandrix::host {

int recent_blocks::copy_rows(int x0, int y0, int width, int height, std::uint8_t* out, std::vector<bool>& found) const {
    found.assign(static_cast<std::size_t>(std::max(height, 0)), false);
    int copied = 0;
    // Newest first, so that where blocks overlap the newest answers (the
    // window just before is the likeliest to overlap); only blocks holding
    // the columns and some of the rows count.
    for (auto b = blocks_.rbegin(); b != blocks_.rend() && copied < height; ++b) {
        // The block must hold every requested column: a block at x0 10 and width 100 serves a
        // request at x0 20 and width 90, but not one of width 91.
        if (x0 < b->x0 || x0 - b->x0 > b->width - width) continue;
        const int from = std::max(y0, b->y0);
        const int to = std::min(y0 + height, b->y0 + b->height);
        for (int y = from; y < to; ++y) {
            const std::size_t r = static_cast<std::size_t>(y - y0);
            if (found[r]) continue;
            const std::size_t at = static_cast<std::size_t>(y - b->y0) * static_cast<std::size_t>(b->width) +
                                   static_cast<std::size_t>(x0 - b->x0);
            std::memcpy(out + r * static_cast<std::size_t>(width), b->pixels.data() + at, static_cast<std::size_t>(width));
            found[r] = true;
            ++copied;
        }
    }
    return copied;
}

void recent_blocks::add(int x0, int y0, int width, int height, const std::uint8_t* pixels) {
    if (width <= 0 || height <= 0) return;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Dropping this block's copy keeps the eviction loop below from running the deque empty.
    if (n > max_bytes_) return;
    while (bytes_ + n > max_bytes_) {
        bytes_ -= blocks_.front().pixels.size();
        blocks_.pop_front();
    }
    blocks_.push_back(block{x0, y0, width, height, std::vector<std::uint8_t>(pixels, pixels + n)});
    bytes_ += n;
}

}  // namespace tovelandrix::host

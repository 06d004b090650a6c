#include "recent_blocks.h"

#include <cstring>

namespace tovelandrix::host {

bool recent_blocks::copy_row(int y, int x0, int width, std::uint8_t* out) const {
    // Newest first: the window just before is the likeliest to overlap.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
        if (y >= b->y0 && y - b->y0 < b->height && x0 >= b->x0 && x0 - b->x0 <= b->width - width) {
            const std::size_t at = static_cast<std::size_t>(y - b->y0) * static_cast<std::size_t>(b->width) +
                                   static_cast<std::size_t>(x0 - b->x0);
            std::memcpy(out, b->pixels.data() + at, static_cast<std::size_t>(width));
            return true;
        }
    }
    return false;
}

void recent_blocks::add(int x0, int y0, int width, int height, const std::uint8_t* pixels) {
    if (width <= 0 || height <= 0) return;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (n > max_bytes_) return;
    while (bytes_ + n > max_bytes_) {
        bytes_ -= blocks_.front().pixels.size();
        blocks_.pop_front();
    }
    blocks_.push_back(block{x0, y0, width, height, std::vector<std::uint8_t>(pixels, pixels + n)});
    bytes_ += n;
}

}  // namespace tovelandrix::host

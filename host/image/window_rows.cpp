#include "window_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "recent_blocks.h"

namespace tovelandrix::host {
namespace {

// What one more decoding keeps, and what is remembered of it: whole rows
// from the block asked for down, so that a reader going down the scan row
// by row (a picture's backdrop) decodes the file a few times, not once per
// row.
constexpr std::size_t decoded_again_bytes = std::size_t{8} << 20;

}  // namespace

window_rows::window_rows(kept_region kept, decoder decode_again)
    : kept_(std::move(kept)),
      decode_again_(std::move(decode_again)),
      recent_(std::make_unique<recent_blocks>(decoded_again_bytes)) {}

window_rows::~window_rows() = default;

void window_rows::read_block(int x0, int y0, int width, int height, std::uint8_t* out) const {
    if (width == 0 || height == 0) return;
    if (kept_.copy_block(x0, y0, width, height, out)) return;

    std::lock_guard<std::mutex> lock(recent_mutex_);
    std::vector<bool> remembered;
    if (recent_->copy_rows(x0, y0, width, height, out, remembered) == height) return;

    // Whole rows when the block's rows fit the budget, else the block alone.
    const std::size_t image_w = static_cast<std::size_t>(kept_.width());
    pixel_block again{x0, y0, width, height};
    if (image_w * static_cast<std::size_t>(height) <= decoded_again_bytes) {
        const int rows = static_cast<int>(std::min<std::size_t>(decoded_again_bytes / image_w,
                                                                static_cast<std::size_t>(kept_.height() - y0)));
        again = {0, y0, kept_.width(), std::max(rows, height)};
    }
    kept_region region(kept_.width(), kept_.height(), {again});
    decode_again_(region);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(again.width) * static_cast<std::size_t>(again.height));
    region.copy_block(again.x0, again.y0, again.width, again.height, pixels.data());
    recent_->add(again.x0, again.y0, again.width, again.height, pixels.data());
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t aw = static_cast<std::size_t>(again.width);
    for (int r = 0; r < height; ++r) {
        std::memcpy(out + static_cast<std::size_t>(r) * w,
                    pixels.data() + static_cast<std::size_t>(r) * aw + static_cast<std::size_t>(x0 - again.x0), w);
    }
}

}  // namespace tovelandrix::host

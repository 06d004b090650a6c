/*
 * Each constructor ends with rows_ holding one pointer per row, and row and read_block read only
 * through them. The owning constructors move their storage in first and then point into it, so a
 * moved-in buffer keeps its address.
 */
#include "memory_rows.h"

#include <cstring>
#include <utility>

namespace tovelandrix::host {

memory_rows::memory_rows(int width, int height, std::vector<std::uint8_t> pixels) : pixels_(std::move(pixels)) {
    point_rows_at(width, height, pixels_.data());
}

memory_rows::memory_rows(int width, int height, pixel_plane plane) : plane_(std::move(plane)) {
    point_rows_at(width, height, plane_.data());
}

memory_rows::memory_rows(int /*width*/, std::vector<const std::uint8_t*> rows, std::shared_ptr<const void> owner)
    : owner_(std::move(owner)), rows_(std::move(rows)) {}

// Row y starts y * width bytes in; with a width of 100, row 3 starts at offset 300.
void memory_rows::point_rows_at(int width, int height, const std::uint8_t* pixels) {
    const std::size_t w = static_cast<std::size_t>(width);
    rows_.resize(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows_.size(); ++y) rows_[y] = pixels + y * w;
}

// Copies width bytes from column x0 of each row in turn into out, packed with no padding. The
// block must lie inside the image, since nothing is checked here.
void memory_rows::read_block(int x0, int y0, int width, int height, std::uint8_t* out) const {
    const std::size_t w = static_cast<std::size_t>(width);
    for (int r = 0; r < height; ++r) std::memcpy(out + static_cast<std::size_t>(r) * w, row(y0 + r) + x0, w);
}

}  // namespace tovelandrix::host

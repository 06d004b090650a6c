/*
 * Computes each pixel's gray from the exact part of its area the rectangles cover, builds a row
 * only when its vertical coverage is new, then copies the shared rows in order into one buffer for
 * gray_image::from_pixels.
 */
#include "rect_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace tovelandrix::testing {
namespace {

double overlap(int i, double a, double b) {
    // Length of [i, i + 1) inside [a, b), kept to 0..1: i = 3, a = 2.5, b = 3.25 gives 3.25 - 3 =
    // 0.25, and a span that misses the pixel goes negative and becomes 0.
    return std::clamp(std::min(i + 1.0, b) - std::max(static_cast<double>(i), a), 0.0, 1.0);
}

}  // namespace

std::shared_ptr<const host::gray_image> draw_rects(int width, int height, double paper, double toner,
                                                   const std::vector<toner_rect>& rects) {
    auto storage = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    // A row is fixed by how much of it each rectangle covers vertically.
    std::map<std::vector<double>, std::size_t> row_of;
    std::vector<std::size_t> index(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::vector<double> vertical(rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i) vertical[i] = overlap(y, rects[i].y0, rects[i].y1);
        // Rows covered alike by every rectangle have equal pixels, so a key already seen reuses
        // its stored row.
        auto [it, fresh] = row_of.emplace(vertical, storage->size());
        if (fresh) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x) {
                double covered = 0;
                for (std::size_t i = 0; i < rects.size(); ++i) {
                    if (vertical[i] > 0) covered += overlap(x, rects[i].x0, rects[i].x1) * vertical[i];
                }
                // Paper 250, toner 10 and half covered gives 250 - 240 x 0.5 = 130; min caps the
                // coverage at 1.
                row[x] = static_cast<std::uint8_t>(std::lround(paper - (paper - toner) * std::min(covered, 1.0)));
            }
            storage->push_back(std::move(row));
        }
        index[static_cast<std::size_t>(y)] = it->second;
    }
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::vector<std::uint8_t>& row = (*storage)[index[y]];
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return host::gray_image::from_pixels(width, height, std::move(pixels));
}

}  // namespace tovelandrix::testing

// Pixels held in memory, row after row: a decoded plane, a vector of pixel
// values, or rows in storage that someone else owns.
#ifndef TOVELANDRIX_HOST_MEMORY_ROWS_H
#define TOVELANDRIX_HOST_MEMORY_ROWS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "pixel_plane.h"
#include "pixel_source.h"

namespace tovelandrix::host {

class memory_rows final : public pixel_source {
public:
    // width x height pixels row after row in the given storage; the sizes
    // have been checked by the caller.
    memory_rows(int width, int height, std::vector<std::uint8_t> pixels);
    memory_rows(int width, int height, pixel_plane plane);
    // rows[y] points at width pixels that owner keeps alive.
    memory_rows(int width, std::vector<const std::uint8_t*> rows, std::shared_ptr<const void> owner);

    // The width pixels of row y, 0 <= y < height.
    const std::uint8_t* row(int y) const { return rows_[static_cast<std::size_t>(y)]; }

    void read_block(int x0, int y0, int width, int height, std::uint8_t* out) const override;
    const memory_rows* in_memory() const override { return this; }

private:
    void point_rows_at(int width, int height, const std::uint8_t* pixels);

    std::vector<std::uint8_t> pixels_;
    pixel_plane plane_{0};
    std::shared_ptr<const void> owner_;
    std::vector<const std::uint8_t*> rows_;
};

}  // namespace tovelandrix::host

#endif

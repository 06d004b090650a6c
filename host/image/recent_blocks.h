// The pixel blocks last read from a scan file, so that probe windows that
// overlap earlier ones (the same column of the chart probed for two edges)
// take the shared rows from memory instead of reading them again. Bounded
// in bytes; the oldest blocks go first.
#ifndef TOVELANDRIX_HOST_RECENT_BLOCKS_H
#define TOVELANDRIX_HOST_RECENT_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tovelandrix::host {

class recent_blocks {
public:
    explicit recent_blocks(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // Copies each row of the block [x0, x0 + width) x [y0, y0 + height) that
    // one remembered block holds whole into out (row after row) and sets
    // found[r] for it; leaves the other rows of out alone. Returns how many
    // rows were copied.
    int copy_rows(int x0, int y0, int width, int height, std::uint8_t* out, std::vector<bool>& found) const;

    // Keeps a copy of the block [x0, x0 + width) x [y0, y0 + height), row
    // after row in pixels; one larger than the whole budget is not kept.
    void add(int x0, int y0, int width, int height, const std::uint8_t* pixels);

private:
    struct block {
        int x0, y0, width, height;
        std::vector<std::uint8_t> pixels;
    };
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::deque<block> blocks_;  // oldest first
};

}  // namespace tovelandrix::host

#endif

// The pixels of a compressed scan decoded once keeping only its probe
// windows (kept_region.h). A block outside them (another caller's window,
// the backdrop of a picture) is decoded again from the file, streaming and
// keeping just that block and the rows below it up to a budget, which are
// remembered for the next read.
#ifndef TOVELANDRIX_HOST_WINDOW_ROWS_H
#define TOVELANDRIX_HOST_WINDOW_ROWS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "kept_region.h"
#include "pixel_source.h"

namespace tovelandrix::host {

class recent_blocks;

class window_rows final : public pixel_source {
public:
    // Decodes the scan once more into the region given (of the scan's size);
    // throws image_load_error when the file cannot be decoded again.
    using decoder = std::function<void(kept_region&)>;

    window_rows(kept_region kept, decoder decode_again);
    ~window_rows() override;

    // Throws image_load_error when a block outside the kept windows is asked
    // for and the file can no longer be decoded.
    void read_block(int x0, int y0, int width, int height, std::uint8_t* out) const override;

private:
    kept_region kept_;
    decoder decode_again_;
    mutable std::mutex recent_mutex_;
    std::unique_ptr<recent_blocks> recent_;
};

}  // namespace tovelandrix::host

#endif

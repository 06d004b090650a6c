// The rows of an uncompressed scan read from its file as the analysis asks
// for them, a window at a time, with the last windows remembered: such a scan
// costs a few MB of memory whatever its size.
#ifndef TOVELANDRIX_HOST_FILE_ROWS_H
#define TOVELANDRIX_HOST_FILE_ROWS_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pixel_source.h"

namespace tovelandrix::host {

class random_access_file;
class recent_blocks;

class file_rows final : public pixel_source {
public:
    // Row y is the width bytes at row_offsets[y], or, with no offsets, at
    // first_row + y * width; the caller has checked they lie in the file.
    file_rows(int width, std::vector<std::uint64_t> row_offsets, std::uint64_t first_row,
              std::shared_ptr<const random_access_file> file);
    ~file_rows() override;

    // Throws image_load_error when the file can no longer be read.
    void read_block(int x0, int y0, int width, int height, std::uint8_t* out) const override;

private:
    std::uint64_t row_offset(int y) const {
        return row_offsets_.empty() ? first_row_ + static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width_)
                                    : row_offsets_[static_cast<std::size_t>(y)];
    }

    int width_;
    std::vector<std::uint64_t> row_offsets_;  // empty: rows one after the other from first_row_
    std::uint64_t first_row_;
    std::shared_ptr<const random_access_file> file_;
    mutable std::mutex blocks_mutex_;
    std::unique_ptr<recent_blocks> blocks_;
};

}  // namespace tovelandrix::host

#endif

#include "file_rows.h"

#include <utility>

#include "random_access_file.h"
#include "recent_blocks.h"

namespace tovelandrix::host {
namespace {

// What the blocks remembered from a scan file may hold: many probe windows'
// worth, a fraction of what decoding the scan would take.
constexpr std::size_t recent_block_bytes = std::size_t{1} << 20;

}  // namespace

file_rows::file_rows(int width, std::vector<std::uint64_t> row_offsets, std::uint64_t first_row,
                     std::shared_ptr<const random_access_file> file)
    : width_(width),
      row_offsets_(std::move(row_offsets)),
      first_row_(first_row),
      file_(std::move(file)),
      blocks_(std::make_unique<recent_blocks>(recent_block_bytes)) {}

file_rows::~file_rows() = default;

void file_rows::read_block(int x0, int y0, int width, int height, std::uint8_t* out) const {
    if (width == 0 || height == 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    std::lock_guard<std::mutex> lock(blocks_mutex_);
    std::vector<bool> remembered;
    if (blocks_->copy_rows(x0, y0, width, height, out, remembered) < height) {
        for (int r = 0; r < height; ++r) {
            if (remembered[static_cast<std::size_t>(r)]) continue;
            file_->read(row_offset(y0 + r) + static_cast<std::uint64_t>(x0), w, out + static_cast<std::size_t>(r) * w);
        }
    }
    blocks_->add(x0, y0, width, height, out);
}

}  // namespace tovelandrix::host

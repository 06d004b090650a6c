// Where a decoder puts the gray rows it decodes: a whole plane, or the parts
// of some rows that are kept (kept_region.h). A decoder asks which rows are
// wanted and may leave the others undecoded where its format allows.
#ifndef TOVELANDRIX_HOST_GRAY_ROW_SINK_H
#define TOVELANDRIX_HOST_GRAY_ROW_SINK_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tovelandrix::host {

class gray_row_sink {
public:
    gray_row_sink(int width, int height) : width_(width), height_(height) {}
    virtual ~gray_row_sink() = default;

    int width() const { return width_; }
    int height() const { return height_; }

    // Where row y (width pixels) is to be written; valid until row_done(y).
    virtual std::uint8_t* row(int y) = 0;
    // Row y has been written into row(y).
    virtual void row_done(int y) = 0;
    // The first row at or after y of which anything is kept; height() when
    // there is none. Rows before it need not be decoded.
    virtual int next_wanted_row(int y) const = 0;
    // Columns [first, second) that hold everything kept of any row.
    virtual std::pair<int, int> wanted_columns() const = 0;
    // For a sink holding the whole image: row y, followed by the rows after
    // it width() apart, to be written in place. nullptr otherwise.
    virtual std::uint8_t* whole_rows_from(int /*y*/) { return nullptr; }

private:
    int width_;
    int height_;
};

// Every row, straight into a plane of width x height pixels.
class plane_row_sink final : public gray_row_sink {
public:
    plane_row_sink(int width, int height, std::uint8_t* plane) : gray_row_sink(width, height), plane_(plane) {}

    std::uint8_t* row(int y) override { return whole_rows_from(y); }
    void row_done(int) override {}
    int next_wanted_row(int y) const override { return y; }
    std::pair<int, int> wanted_columns() const override { return {0, width()}; }
    std::uint8_t* whole_rows_from(int y) override {
        return plane_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width());
    }

private:
    std::uint8_t* plane_;
};

}  // namespace tovelandrix::host

#endif

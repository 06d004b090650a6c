// A gray image and where its pixels are kept: a plane in memory, the rows of
// an uncompressed scan read from its file, or the probe windows of a
// compressed scan with the rest decoded again when asked for. load_gray_image
// decides which (image_keeper below), whatever the format.
#include "gray_image.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "image_decoder.h"
#include "image_region.h"
#include "random_access_file.h"
#include "work_cancellation.h"

namespace tovelandrix::host {
namespace detail {

// Where an image's pixels come from.
class pixel_store {
public:
    virtual ~pixel_store() = default;
    // Copies the rectangle r, which lies inside the image, row after row
    // into out.
    virtual void read(const pixel_rect& r, std::uint8_t* out) const = 0;
    // The plane, when the pixels are held in memory.
    virtual const plane_view* plane() const { return nullptr; }
    // Every row of the width x height image, in order, to observer, whose
    // watch() accepted.
    virtual void read_rows(row_observer& observer) const = 0;
    // True when the pixels are read from the file as they are asked for.
    virtual bool reads_file() const { return plane() == nullptr; }
};

namespace {

void check_size(int width, int height) {
    if (width < 1 || height < 1 || width > gray_image_max_dimension || height > gray_image_max_dimension) {
        throw std::invalid_argument("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels: dimensions must lie in 1.." +
                                    std::to_string(gray_image_max_dimension));
    }
}

class memory_store final : public pixel_store {
public:
    explicit memory_store(plane_view plane) : plane_(std::move(plane)) {}
    void read(const pixel_rect& r, std::uint8_t* out) const override {
        const std::size_t w = static_cast<std::size_t>(r.width);
        for (int k = 0; k < r.height; ++k) std::memcpy(out + static_cast<std::size_t>(k) * w, plane_.row(r.y + k) + r.x, w);
    }
    const plane_view* plane() const override { return &plane_; }
    void read_rows(row_observer& observer) const override {
        for (int y = 0; y < plane_.height; ++y) observer.row(y, plane_.row(y));
    }

private:
    plane_view plane_;
};

// What is remembered of the rectangles read from a scan file: many probe
// windows' worth, a fraction of what decoding the scan would take.
constexpr std::size_t file_read_bytes = std::size_t{1} << 20;

// The rows of an uncompressed scan read from its file as the analysis asks
// for them, a window at a time: such a scan costs a few MB of memory
// whatever its size.
class file_store final : public pixel_store {
public:
    file_store(image_header header, scan_file file)
        : width_(header.width), rows_(header.height), header_(std::move(header)), file_(std::move(file)) {}

    void read(const pixel_rect& r, std::uint8_t* out) const override {
        if (r.width == 0 || r.height == 0) return;
        const std::size_t w = static_cast<std::size_t>(r.width);
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<bool> remembered;
        if (recent_.copy_rows(r, out, remembered) < r.height) {
            for (int k = 0; k < r.height; ++k) {
                if (remembered[static_cast<std::size_t>(k)]) continue;
                file_->read(row_offset(r.y + k) + static_cast<std::uint64_t>(r.x), w, out + static_cast<std::size_t>(k) * w);
            }
            file_->check_unchanged();
        }
        recent_.add(r, out);
    }

    void read_rows(row_observer& observer) const override {
        const std::size_t w = static_cast<std::size_t>(width_);
        const int height = rows_;
        // Rows lying one after the other are read a batch at a time.
        const int batch = header_.row_offsets.empty() ? std::max(1, static_cast<int>(file_read_bytes / w)) : 1;
        std::vector<std::uint8_t> rows(w * static_cast<std::size_t>(batch));
        for (int y = 0; y < height; y += batch) {
            const int n = std::min(batch, height - y);
            file_->read(row_offset(y), w * static_cast<std::size_t>(n), rows.data());
            for (int k = 0; k < n; ++k) observer.row(y + k, rows.data() + static_cast<std::size_t>(k) * w);
        }
        file_->check_unchanged();
    }

private:
    std::uint64_t row_offset(int y) const {
        return header_.row_offsets.empty()
                   ? header_.first_row + static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(width_)
                   : header_.row_offsets[static_cast<std::size_t>(y)];
    }

    int width_;
    int rows_;
    image_header header_;
    scan_file file_;
    mutable std::mutex mutex_;
    mutable recent_rects recent_{file_read_bytes};
};

// What one more decoding keeps, and what is remembered of it: whole rows
// from the rectangle asked for down, so that a reader going down the scan
// row by row (a picture's backdrop) decodes the file a few times, not once
// per row.
constexpr std::size_t decoded_again_bytes = std::size_t{8} << 20;

// One decoding through decode, refused once the budget is spent; the CPU
// time this thread spends in it is charged to the budget, however it ends
// (a child's is charged where it is waited for).
void charged_decode(image_decoder decode, const scan_file& file, const image_load_options& options,
                    decode_target& target) {
    cpu_budget& budget = *options.budget;
    if (budget.spent()) fail(file->path(), budget.refusal());
    struct charge {
        cpu_budget& budget;
        std::chrono::microseconds start = thread_cpu_time();
        ~charge() { budget.charge(thread_cpu_time() - start); }
    } charged{budget};
    decode(file, options, target);
}

// Decodes the scan again keeping one rectangle; the file must still hold an
// image of the size first read.
class again_target final : public decode_target {
public:
    explicit again_target(image_region& region) : region_(region) {}
    row_sink* start(const image_header& header) override {
        same_size = header.width == region_.width() && header.height == region_.height();
        return same_size ? &region_ : nullptr;
    }
    bool same_size = false;

private:
    image_region& region_;
};

// The probe windows of a compressed scan decoded once; a rectangle outside
// them (another caller's window, the backdrop of a picture) is decoded again
// from the file through the same decoder.
class window_store final : public pixel_store {
public:
    // column_bands: the image is shown turned a quarter, so that a reader
    // going down the shown image goes across the decoded one, rightwards
    // (+1) or leftwards (-1); 0: it is not.
    window_store(image_region kept, image_decoder decode, scan_file file, image_load_options options,
                 int column_bands = 0)
        : kept_(std::move(kept)), decode_(decode), file_(std::move(file)), options_(std::move(options)),
          column_bands_(column_bands) {
        options_.keep_only.clear();
        options_.observe_rows = nullptr;
        // The first decoding read the file to its end.
        options_.data_checked = true;
    }

    void read(const pixel_rect& r, std::uint8_t* out) const override {
        if (r.width == 0 || r.height == 0) return;
        if (kept_.copy_rect(r, out)) return;

        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<bool> remembered;
        if (recent_.copy_rows(r, out, remembered) == r.height) return;

        // Whole rows when the rectangle's rows fit the budget, else the
        // rectangle alone.
        const std::size_t image_w = static_cast<std::size_t>(kept_.width());
        pixel_rect again = r;
        const std::size_t image_h = static_cast<std::size_t>(kept_.height());
        if (column_bands_ != 0 && image_h * static_cast<std::size_t>(r.width) <= decoded_again_bytes) {
            // Whole columns onwards from the rectangle, in the direction the
            // shown image's rows go.
            const int columns = std::max(r.width, static_cast<int>(std::min<std::size_t>(
                                                      decoded_again_bytes / image_h,
                                                      static_cast<std::size_t>(kept_.width()))));
            const int x0 = column_bands_ > 0 ? std::min(r.x, kept_.width() - columns)
                                             : std::max(0, r.x + r.width - columns);
            again = {x0, 0, columns, kept_.height()};
        } else if (column_bands_ == 0 && image_w * static_cast<std::size_t>(r.height) <= decoded_again_bytes) {
            const int rows = static_cast<int>(std::min<std::size_t>(decoded_again_bytes / image_w,
                                                                    static_cast<std::size_t>(kept_.height() - r.y)));
            again = {0, r.y, kept_.width(), std::max(rows, r.height)};
        }
        image_region region(kept_.width(), kept_.height(), {again});
        again_target target(region);
        charged_decode(decode_, file_, options_, target);
        file_->check_unchanged();
        if (!target.same_size) fail(file_->path(), "the file has changed since it was first read");
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(again.width) * static_cast<std::size_t>(again.height));
        region.copy_rect(again, pixels.data());
        recent_.add(again, pixels.data());
        const std::size_t w = static_cast<std::size_t>(r.width);
        const std::size_t aw = static_cast<std::size_t>(again.width);
        for (int k = 0; k < r.height; ++k) {
            std::memcpy(out + static_cast<std::size_t>(k) * w,
                        pixels.data() + static_cast<std::size_t>(k + r.y - again.y) * aw +
                            static_cast<std::size_t>(r.x - again.x),
                        w);
        }
    }

    void read_rows(row_observer& observer) const override;

private:
    image_region kept_;
    image_decoder decode_;
    scan_file file_;
    image_load_options options_;
    int column_bands_;
    mutable std::mutex mutex_;
    mutable recent_rects recent_{decoded_again_bytes};
};

// How an image's decoded rows are shown (the Orientation of TIFF and EXIF, 1
// to 8, that a PDF page's drawing is also put as): pixel (x, y) of the shown
// image is pixel file_of(x, y) of the decoded one. Orientations 5 to 8 turn
// the image a quarter (rows become columns).
struct orientation_map {
    int orientation = 1;
    int width = 0;  // of the decoded image
    int height = 0;

    bool turned() const { return orientation >= 5; }
    int shown_width() const { return turned() ? height : width; }
    int shown_height() const { return turned() ? width : height; }

    std::pair<int, int> file_of(int x, int y) const {
        switch (orientation) {
            case 2: return {width - 1 - x, y};
            case 3: return {width - 1 - x, height - 1 - y};
            case 4: return {x, height - 1 - y};
            case 5: return {y, x};
            case 6: return {y, height - 1 - x};
            case 7: return {width - 1 - y, height - 1 - x};
            case 8: return {width - 1 - y, x};
            default: return {x, y};
        }
    }

    // The decoded pixels of the shown rectangle r (inside the shown image,
    // not empty).
    pixel_rect file_rect(const pixel_rect& r) const {
        const std::pair<int, int> a = file_of(r.x, r.y);
        const std::pair<int, int> b = file_of(r.x + r.width - 1, r.y + r.height - 1);
        const int x0 = std::min(a.first, b.first), y0 = std::min(a.second, b.second);
        return {x0, y0, std::max(a.first, b.first) - x0 + 1, std::max(a.second, b.second) - y0 + 1};
    }

    // The shown rectangles as rectangles of the decoded image: each clipped
    // to the shown image first; empty ones are dropped.
    std::vector<pixel_rect> file_rects(const std::vector<pixel_rect>& shown) const {
        std::vector<pixel_rect> out;
        for (const pixel_rect& r : shown) {
            const long long x0 = std::max<long long>(r.x, 0), y0 = std::max<long long>(r.y, 0);
            const long long x1 = std::min<long long>(static_cast<long long>(r.x) + r.width, shown_width());
            const long long y1 = std::min<long long>(static_cast<long long>(r.y) + r.height, shown_height());
            if (x1 <= x0 || y1 <= y0) continue;
            out.push_back(file_rect({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                                     static_cast<int>(y1 - y0)}));
        }
        return out;
    }
};

// The pixels of the shown image, read from the store of the decoded one
// through the orientation: each rectangle asked for is read as the decoded
// rectangle it covers, never the whole image turned.
class oriented_store final : public pixel_store {
public:
    oriented_store(orientation_map map, std::unique_ptr<const pixel_store> decoded)
        : map_(map), decoded_(std::move(decoded)) {}

    void read(const pixel_rect& r, std::uint8_t* out) const override {
        if (r.width == 0 || r.height == 0) return;
        const pixel_rect f = map_.file_rect(r);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
        decoded_->read(f, pixels.data());
        const std::size_t fw = static_cast<std::size_t>(f.width);
        for (int y = 0; y < r.height; ++y) {
            std::uint8_t* o = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width);
            for (int x = 0; x < r.width; ++x) {
                const std::pair<int, int> p = map_.file_of(r.x + x, r.y + y);
                o[x] = pixels[static_cast<std::size_t>(p.second - f.y) * fw + static_cast<std::size_t>(p.first - f.x)];
            }
        }
    }
    bool reads_file() const override { return decoded_->reads_file(); }
    // The shown rows in order, a band at a time through read: the decoded
    // image's rows are the shown image's columns, or its rows in another
    // order.
    void read_rows(row_observer& observer) const override {
        const int w = map_.shown_width(), h = map_.shown_height();
        const int band = static_cast<int>(
            std::clamp<std::size_t>(oriented_band_bytes / static_cast<std::size_t>(w), 1, static_cast<std::size_t>(h)));
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(band));
        for (int y0 = 0; y0 < h; y0 += band) {
            const int n = std::min(band, h - y0);
            read({0, y0, w, n}, pixels.data());
            for (int k = 0; k < n; ++k) {
                observer.row(y0 + k, pixels.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(w));
            }
        }
    }

private:
    // What one band of shown rows may hold.
    static constexpr std::size_t oriented_band_bytes = std::size_t{8} << 20;

    orientation_map map_;
    std::unique_ptr<const pixel_store> decoded_;
};

// The rows of a decoding passed to an observer of the shown image: each as
// the shown image's row (upside down or mirrored), or as its column (turned
// a quarter).
class oriented_observer final : public row_observer {
public:
    oriented_observer(row_observer& shown, orientation_map map)
        : shown_(shown), map_(map), row_(static_cast<std::size_t>(map.width)) {}
    bool watch(int, int, double stated_dpi) override {
        return shown_.watch(map_.shown_width(), map_.shown_height(), stated_dpi);
    }
    void row(int y, const std::uint8_t* pixels) override {
        // The decoded row's first pixel and last show where file_of says.
        const std::pair<int, int> first = shown_of_file(0, y), last = shown_of_file(map_.width - 1, y);
        const bool reversed = map_.turned() ? first.second > last.second : first.first > last.first;
        if (reversed) {
            std::reverse_copy(pixels, pixels + map_.width, row_.begin());
            pixels = row_.data();
        }
        if (map_.turned()) {
            shown_.column(first.first, pixels);
        } else {
            shown_.row(first.second, pixels);
        }
    }

private:
    // The shown pixel of the decoded pixel (i, j): file_of's inverse, which
    // is file_of of the shown image under the inverse orientation (each
    // orientation is its own inverse but 6 and 8, each the other's).
    std::pair<int, int> shown_of_file(int i, int j) const {
        const int inverse = map_.orientation == 6 ? 8 : map_.orientation == 8 ? 6 : map_.orientation;
        return orientation_map{inverse, map_.shown_width(), map_.shown_height()}.file_of(i, j);
    }

    row_observer& shown_;
    orientation_map map_;
    std::vector<std::uint8_t> row_;
};

// Every row, straight into a plane of width x height pixels.
class plane_sink final : public row_sink {
public:
    plane_sink(int width, int height, std::uint8_t* plane) : row_sink(width, height), plane_(plane) {}
    std::uint8_t* row(int y) override { return whole_rows_from(y); }
    void row_done(int) override {}
    std::uint8_t* whole_rows_from(int y) override {
        return plane_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width());
    }

private:
    std::uint8_t* plane_;
};

// The rows of a decoding passed to an observer on their way to the sink
// that keeps what is kept: every row decoded, whole.
class observed_sink final : public row_sink {
public:
    observed_sink(row_sink& kept, row_observer& observer)
        : row_sink(kept.width(), kept.height()), kept_(kept), observer_(observer),
          scratch_(static_cast<std::size_t>(kept.width())) {}
    // A row buffer spans the whole width whatever columns its sink keeps.
    std::uint8_t* row(int y) override {
        kept_row_ = kept_.next_wanted_row(y) == y;
        current_ = kept_row_ ? kept_.row(y) : scratch_.data();
        return current_;
    }
    void row_done(int y) override {
        observer_.row(y, current_);
        if (kept_row_) kept_.row_done(y);
    }

private:
    row_sink& kept_;
    row_observer& observer_;
    std::vector<std::uint8_t> scratch_;
    std::uint8_t* current_ = nullptr;
    bool kept_row_ = false;
};

// The rows on their way to the sink that keeps them, the decoding stopping
// there when the work is cancelled (work_cancellation.h).
class cancellable_sink final : public row_sink {
public:
    explicit cancellable_sink(row_sink& kept) : row_sink(kept.width(), kept.height()), kept_(kept) {}
    std::uint8_t* row(int y) override { return kept_.row(y); }
    void row_done(int y) override {
        kept_.row_done(y);
        if (y % 16 == 0) throw_if_cancelled();
    }
    int next_wanted_row(int y) const override { return kept_.next_wanted_row(y); }
    std::pair<int, int> wanted_columns() const override { return kept_.wanted_columns(); }
    const std::vector<std::pair<int, int>>* kept_columns(int y) override { return kept_.kept_columns(y); }
    std::uint8_t* whole_rows_from(int y) override { return kept_.whole_rows_from(y); }

private:
    row_sink& kept_;
};

// Decodes the scan again for an observer of its rows, keeping one pixel;
// the file must still hold an image of the size first read.
class observing_target final : public decode_target {
public:
    observing_target(int width, int height, row_observer& observer)
        : region_(width, height, {{0, 0, 1, 1}}), observer_(observer) {}
    row_sink* start(const image_header& header) override {
        same_size = header.width == region_.width() && header.height == region_.height();
        if (!same_size) return nullptr;
        sink_ = std::make_unique<observed_sink>(region_, observer_);
        return sink_.get();
    }
    bool same_size = false;

private:
    image_region region_;
    row_observer& observer_;
    std::unique_ptr<observed_sink> sink_;
};

void window_store::read_rows(row_observer& observer) const {
    observing_target target(kept_.width(), kept_.height(), observer);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        charged_decode(decode_, file_, options_, target);
    }
    file_->check_unchanged();
    if (!target.same_size) fail(file_->path(), "the file has changed since it was first read");
}

}  // namespace

// The one place that decides what is kept of a scan, given its header: the
// rows where they lie in the file, the windows asked for, or the whole plane.
class image_keeper final : public decode_target {
public:
    explicit image_keeper(const image_load_options& options) : options_(options) {}

    row_sink* start(const image_header& header) override {
        throw_if_cancelled();
        header_ = header;
        map_ = {header.orientation, header.width, header.height};
        if (header.rows_in_file) return nullptr;
        row_sink* kept = nullptr;
        const std::uint64_t plane_bytes =
            static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
        if (!options_.keep_only.empty() && !header.decode_whole && plane_bytes > options_.keep_whole_up_to) {
            region_ = std::make_unique<image_region>(header.width, header.height,
                                                     header.orientation == 1 ? options_.keep_only
                                                                             : map_.file_rects(options_.keep_only));
            kept = region_.get();
        } else {
            plane_ = allocate_plane(header.width, header.height);
            sink_ = std::make_unique<plane_sink>(header.width, header.height, plane_.pixels);
            kept = sink_.get();
        }
        // The observer watches the shown image: its rows as the decoding
        // gives them of an image shown upside down or mirrored, its columns
        // of one turned a quarter (when it takes columns; else it does not
        // watch).
        row_observer* observer = options_.observe_rows;
        if (observer != nullptr && header.orientation != 1) {
            observer_ = map_.turned() && !observer->takes_columns() ? nullptr
                                                                     : std::make_unique<oriented_observer>(*observer, map_);
            observer = observer_.get();
        }
        if (observer != nullptr && observer->watch(header.width, header.height, header.stated_dpi)) {
            observed_ = std::make_unique<observed_sink>(*kept, *observer);
            kept = observed_.get();
        }
        cancellable_ = std::make_unique<cancellable_sink>(*kept);
        return cancellable_.get();
    }

    std::shared_ptr<const gray_image> image(image_decoder decode, const scan_file& file) {
        const bool bilevel = header_.bilevel;
        const double stated_dpi = header_.stated_dpi;
        std::unique_ptr<const pixel_store> store;
        if (header_.rows_in_file) {
            store = std::make_unique<file_store>(std::move(header_), file);
        } else if (region_ != nullptr) {
            const int bands = !map_.turned() ? 0 : map_.orientation == 5 || map_.orientation == 6 ? 1 : -1;
            store = std::make_unique<window_store>(std::move(*region_), decode, file, options_, bands);
        } else {
            store = std::make_unique<memory_store>(std::move(plane_.view));
        }
        if (map_.orientation != 1) store = std::make_unique<oriented_store>(map_, std::move(store));
        auto image = std::shared_ptr<gray_image>(
            new gray_image(map_.shown_width(), map_.shown_height(), std::move(store)));
        image->set_bilevel(bilevel);
        image->set_stated_dpi(stated_dpi);
        return image;
    }

private:
    const image_load_options& options_;
    image_header header_;
    orientation_map map_;
    std::unique_ptr<image_region> region_;
    writable_plane plane_{};
    std::unique_ptr<plane_sink> sink_;
    std::unique_ptr<oriented_observer> observer_;
    std::unique_ptr<observed_sink> observed_;
    std::unique_ptr<cancellable_sink> cancellable_;
};

std::shared_ptr<const gray_image> load_with(image_decoder decode, const scan_file& file,
                                            const image_load_options& options) {
    if (options.budget == nullptr) {
        image_load_options budgeted = options;
        budgeted.budget = std::make_shared<cpu_budget>();
        return load_with(decode, file, budgeted);
    }
    image_keeper keeper(options);
    charged_decode(decode, file, options, keeper);
    file->check_unchanged();
    return keeper.image(decode, file);
}

}  // namespace detail

std::shared_ptr<gray_image> gray_image::from_pixels(int width, int height, std::vector<std::uint8_t> pixels) {
    detail::check_size(width, height);
    const std::size_t needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels.size() != needed) {
        throw std::invalid_argument("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels given pixel values of " + std::to_string(pixels.size()));
    }
    auto owner = std::make_shared<std::vector<std::uint8_t>>(std::move(pixels));
    return from_plane({owner->data(), width, width, height, owner});
}

std::shared_ptr<gray_image> gray_image::from_plane(plane_view plane) {
    detail::check_size(plane.width, plane.height);
    if (plane.data == nullptr || plane.owner == nullptr) {
        throw std::invalid_argument("gray image plane given without its pixels or an owner of their storage");
    }
    const int width = plane.width, height = plane.height;
    return std::shared_ptr<gray_image>(
        new gray_image(width, height, std::make_unique<detail::memory_store>(std::move(plane))));
}

gray_image::gray_image(int width, int height, std::unique_ptr<const detail::pixel_store> store)
    : width_(width), height_(height), store_(std::move(store)) {}

gray_image::~gray_image() = default;

const plane_view* gray_image::plane() const { return store_->plane(); }

void gray_image::read_rows(row_observer& observer) const {
    if (!observer.watch(width_, height_, stated_dpi_)) return;
    store_->read_rows(observer);
}

bool gray_image::reads_from_file() const { return store_->reads_file(); }

void gray_image::read_block(int x0, int y0, int width, int height, std::uint8_t* out) const {
    if (x0 < 0 || y0 < 0 || width < 0 || height < 0 || x0 > width_ - width || y0 > height_ - height) {
        throw std::out_of_range("block of " + std::to_string(width) + " x " + std::to_string(height) + " pixels at (" +
                                std::to_string(x0) + ", " + std::to_string(y0) + ") is not inside the image");
    }
    store_->read({x0, y0, width, height}, out);
}

}  // namespace tovelandrix::host

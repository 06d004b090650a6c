#include "scan_look.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "edge_finder.h"
#include "paper_format.h"
#include "probe_windows.h"
#include "vocabulary.h"

namespace timing_adjust {
namespace {

using tovelandrix::host::gray_image;
using tovelandrix::host::pixel_rect;
using tovelandrix::host::probe_group;
using tovelandrix::host::probe_window;

constexpr double px_per_mm = 600 / 25.4;
// How far past its window an edge is looked for.
constexpr int search_reach_px = static_cast<int>(60 * px_per_mm);
// An edge this far past its window is off its place, not a print that is a
// little off; the windows of one side agree within the spread.
constexpr double off_place_px = 5 * px_per_mm;
constexpr double agreeing_spread_px = 3 * px_per_mm;

// Shares of the scan's pixels that tell a blank page and a photo from a
// chart, whose pixels are paper or toner but for the few at the marks'
// blurred edges.
constexpr double blank_dark_share = 0.001;
constexpr double blank_mid_share = 0.01;
constexpr double photo_mid_share = 0.2;

// The row of the engine table whose paper the image's width is nearest.
int nearest_row(const gray_image& image) {
    int row = 0;
    int best = -1;
    for (const paper_word& w : paper_words) {
        const tovelandrix::host::paper_format& f = tovelandrix::host::format_of(w.paper);
        const int distance = std::abs(image.width() - f.width_px) + std::abs(image.height() - f.length_px);
        if (best < 0 || distance < best) {
            best = distance;
            row = static_cast<int>(f.destination);
        }
    }
    return row;
}

// How far past the window the edge it looks for lies, searched up to
// search_reach_px beyond it along its direction: 0 inside it; false when
// not found.
bool distance_past_window(const gray_image& image, const probe_window& w, double& distance) {
    pixel_rect wide = w.pixels;
    if (w.searches_x()) {
        wide.x = std::max(0, w.pixels.x - search_reach_px);
        wide.width = std::min(image.width(), w.pixels.x + w.pixels.width + search_reach_px) - wide.x;
    } else {
        wide.y = std::max(0, w.pixels.y - search_reach_px);
        wide.height = std::min(image.height(), w.pixels.y + w.pixels.height + search_reach_px) - wide.y;
    }
    tovelandrix::host::edge_search search;
    search.direction = static_cast<unsigned int>(w.edge_dir);
    search.threshold = static_cast<unsigned int>(w.threshold);
    search.confirm_run = static_cast<unsigned int>(w.confirm);
    const tovelandrix::host::edge_result found = tovelandrix::host::find_edge_in_window(image, wide, search);
    if (found.code != 0) return false;
    const double start = w.searches_x() ? w.pixels.x : w.pixels.y;
    const double end = start + (w.searches_x() ? w.pixels.width : w.pixels.height);
    distance = found.position < start ? found.position - start : found.position > end ? found.position - end : 0;
    return true;
}

// The distance shared by the windows of one side, mm: 0 unless at least two
// found their edge, all of them off their place on the same side and within
// agreeing_spread_px of each other.
double shared_distance_mm(std::vector<double> distances) {
    if (distances.size() < 2) return 0;
    std::sort(distances.begin(), distances.end());
    if (distances.back() - distances.front() > agreeing_spread_px) return 0;
    const bool all_before = distances.back() <= -off_place_px;
    const bool all_past = distances.front() >= off_place_px;
    if (!all_before && !all_past) return 0;
    return distances[distances.size() / 2] / px_per_mm;
}

// The number of pixels at each gray level, counted a row at a time.
class level_count final : public tovelandrix::host::row_observer {
public:
    bool watch(int width, int /*height*/, double /*stated_dpi*/) override {
        width_ = static_cast<std::size_t>(width);
        histogram.fill(0);
        return true;
    }
    void row(int /*y*/, const std::uint8_t* pixels) override {
        for (std::size_t x = 0; x < width_; ++x) ++histogram[pixels[x]];
    }
    std::array<std::size_t, 256> histogram{};

private:
    std::size_t width_ = 0;
};

}  // namespace

scan_look look_at_scan(const gray_image& image, bool machine_frame) {
    scan_look look;
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0) return look;
    // One pass over the rows, whatever holds them: never a plane of the scan.
    level_count levels;
    image.read_rows(levels);
    const std::array<std::size_t, 256>& histogram = levels.histogram;

    // The paper's level: nine pixels in ten are no lighter.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::size_t below = 0;
    int paper = 255;
    for (int v = 0; v < 256; ++v) {
        below += histogram[static_cast<std::size_t>(v)];
        if (below * 10 >= count * 9) {
            paper = v;
            break;
        }
    }
    // A page this dark is none of the three (a scan with the lid open).
    if (paper < 64) return look;
    std::size_t dark = 0;
    std::size_t mid = 0;
    for (int v = 0; v < 256; ++v) {
        const std::size_t n = histogram[static_cast<std::size_t>(v)];
        if (2 * v < paper) dark += n;
        if (4 * v >= paper && 4 * v <= 3 * paper) mid += n;
    }
    const double dark_share = static_cast<double>(dark) / static_cast<double>(count);
    const double mid_share = static_cast<double>(mid) / static_cast<double>(count);
    if (dark_share < blank_dark_share && mid_share < blank_mid_share) {
        look.kind = scan_kind::blank;
        return look;
    }
    if (mid_share > photo_mid_share) {
        look.kind = scan_kind::photo;
        return look;
    }
    if (!machine_frame) return look;

    // The frame's top and rear edges, from outside the sheet inwards, each
    // searched in its window's reach alone.
    std::vector<double> along;
    std::vector<double> across;
    for (const probe_window& w : tovelandrix::host::probe_windows(tovelandrix::host::probe_table::engine,
                                                                  nearest_row(image))) {
        if (!w.to_dark()) continue;
        const bool top = w.group == probe_group::v_top && !w.searches_x();
        const bool rear = w.group == probe_group::h_rear && w.searches_x();
        double distance = 0;
        if ((top || rear) && distance_past_window(image, w, distance)) (top ? along : across).push_back(distance);
    }
    look.along_mm = shared_distance_mm(along);
    look.across_mm = shared_distance_mm(across);
    if (look.along_mm != 0 || look.across_mm != 0) look.kind = scan_kind::shifted;
    return look;
}

}  // namespace timing_adjust

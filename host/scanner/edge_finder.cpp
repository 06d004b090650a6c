#include "edge_finder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tovelandrix::host {
namespace {

// Samples left out between the transition and the samples whose mean gives
// a level: a scanner's blur (up to about 2 px sigma) has died out past them,
// so the levels are those of toner and paper, not of the slope between.
constexpr std::ptrdiff_t level_guard = 8;

double mean_of(const double* samples, std::ptrdiff_t first, std::ptrdiff_t last) {
    double sum = 0;
    for (std::ptrdiff_t i = first; i <= last; ++i) sum += samples[i];
    return sum / static_cast<double>(last - first + 1);
}

// Samples each side of one in the mean a dithered profile is judged on.
constexpr std::ptrdiff_t dither_radius = 2;

// Each sample replaced by the mean of those within dither_radius of it.
std::vector<double> dither_smoothed(const double* samples, std::ptrdiff_t n) {
    std::vector<double> out(static_cast<std::size_t>(n));
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)] =
            mean_of(samples, std::max<std::ptrdiff_t>(i - dither_radius, 0), std::min(i + dither_radius, n - 1));
    }
    return out;
}

}  // namespace

namespace {

// The widest break, in samples, in the run that confirms an edge that is
// taken for a thin feature lying on the far side (a line of dirt on the
// glass, a pen mark, a speck: a few pixels, widened by the scanner's blur)
// rather than the end of that side.
constexpr std::ptrdiff_t thin_break = 6;

// Past this many samples the first edge whose run holds but for thin
// breaks and the first whose run holds unbroken are two edges, not one
// edge's scatter about the threshold.
constexpr std::ptrdiff_t same_edge_reach = 8;

// The edge at transition k (p[k] near, p[k + 1] far): levels and position.
profile_edge edge_at(const double* samples, const double* p, std::ptrdiff_t n, std::ptrdiff_t k, bool light_to_dark,
                     std::ptrdiff_t run, subpixel_method method, const std::function<bool(double)>& far) {
    // The stretches on either side that stay on their side of the threshold.
    std::ptrdiff_t near_begin = k;
    while (near_begin > 0 && !far(p[near_begin - 1])) --near_begin;
    std::ptrdiff_t far_end = k + 1;
    while (far_end + 1 < n && far(p[far_end + 1])) ++far_end;

    // Up to `run` samples each side, past the guard where the stretch allows.
    const std::ptrdiff_t near_last = std::max(near_begin, k - level_guard);
    const std::ptrdiff_t near_first = std::max(near_begin, near_last - run + 1);
    const std::ptrdiff_t far_first = std::min(far_end, k + 1 + level_guard);
    const std::ptrdiff_t far_last = std::min(far_end, far_first + run - 1);
    const double near_level = mean_of(samples, near_first, near_last);
    const double far_level = mean_of(samples, far_first, far_last);
    const double mid = (near_level + far_level) / 2;

    profile_edge edge;
    edge.found = true;
    edge.first_far = k + 1;
    edge.dark = light_to_dark ? far_level : near_level;
    edge.light = light_to_dark ? near_level : far_level;
    if (method == subpixel_method::coverage && near_level != far_level) {
        // Sample j covers [j, j + 1): the near level's share of it is the
        // part of that pixel before the edge. Shares beyond 0 or 1 are kept:
        // they are the dither's scatter about the levels, which cancels in
        // the sum.
        double covered = 0;
        for (std::ptrdiff_t j = near_last + 1; j < far_first; ++j) {
            covered += (samples[j] - far_level) / (near_level - far_level);
        }
        const double span = static_cast<double>(far_first - near_last - 1);
        edge.position = static_cast<double>(near_last + 1) + std::clamp(covered, 0.0, span);
        return edge;
    }

    // First crossing of the midpoint between the two level stretches; the
    // midpoint may lie on either side of the threshold.
    const auto past_mid = [&](double v) { return light_to_dark ? v < mid : v > mid; };
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t j = near_last; j < far_first; ++j) {
        if (!past_mid(p[j]) && past_mid(p[j + 1])) {
            at = j;
            break;
        }
    }
    double t;
    if (at >= 0) {
        t = (mid - p[at]) / (p[at + 1] - p[at]);
    } else {
        // Levels too close to the transition to bracket it: interpolate
        // between the samples that straddle the threshold.
        at = k;
        t = std::clamp((mid - p[k]) / (p[k + 1] - p[k]), 0.0, 1.0);
    }
    edge.position = static_cast<double>(at) + 0.5 + t;
    return edge;
}

// The first transition (p[k] near, p[k + 1] far) whose far side holds for
// the run; with breaks_allowed, breaks of up to thin_break samples back on
// the near side are passed over, as long as the run goes on after them.
// -1 when there is none.
std::ptrdiff_t first_confirmed(const double* p, std::ptrdiff_t n, std::ptrdiff_t run, bool breaks_allowed,
                               const std::function<bool(double)>& far) {
    std::ptrdiff_t k = 0;
    while (k + run < n) {
        if (far(p[k]) || !far(p[k + 1])) {
            ++k;
            continue;
        }
        std::ptrdiff_t j = k + 1;
        while (j <= k + run) {
            if (far(p[j])) {
                ++j;
                continue;
            }
            if (!breaks_allowed) break;
            std::ptrdiff_t back = j;
            while (back < n && !far(p[back])) ++back;
            if (back - j > thin_break || back >= n) break;
            j = back;
        }
        if (j > k + run) return k;
        k = j;  // p[j] is back on the near side: the next candidate starts there
    }
    return -1;
}

}  // namespace

profile_edge locate_edge_in_profile(const double* samples, std::size_t count, bool light_to_dark, double threshold,
                                    unsigned int confirm_run, subpixel_method method) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(count);
    // A dithered profile scatters sample to sample, so a single sample can
    // cross the threshold inside the ramp or a level stretch: there the
    // transition and the stretches are judged on the mean of a few
    // neighbouring samples. Levels and position come from the samples.
    std::vector<double> smoothed;
    if (method == subpixel_method::coverage) smoothed = dither_smoothed(samples, n);
    const double* p = method == subpixel_method::coverage ? smoothed.data() : samples;
    // The transition sample itself is the first on the far side.
    const std::ptrdiff_t run = std::max<std::ptrdiff_t>(confirm_run, 1);
    const std::function<bool(double)> far = [&](double v) { return light_to_dark ? v < threshold : v >= threshold; };

    // The first transition whose far side holds for the run. Shorter ones
    // (a speck, a thin line before the edge) are passed over; a thin line
    // just past the edge, inside the run, does not make the edge be passed
    // over: the edge whose run holds but for thin breaks is the one found,
    // and the first whose run holds unbroken, when it lies further on, is
    // the other candidate.
    const std::ptrdiff_t unbroken = first_confirmed(p, n, run, false, far);
    const std::ptrdiff_t broken = first_confirmed(p, n, run, true, far);
    if (unbroken < 0 && broken < 0) return {};
    // Either way the other, when there is one, is the window's other
    // candidate: a thin break just past the edge, within the edge's own
    // scatter, is kept as today but may still be the one that fits.
    std::ptrdiff_t k = unbroken;
    std::ptrdiff_t other = broken != unbroken ? broken : -1;
    if (broken >= 0 && (unbroken < 0 || unbroken - broken > same_edge_reach)) {
        k = broken;
        other = unbroken;
    }
    profile_edge edge = edge_at(samples, p, n, k, light_to_dark, run, method, far);
    if (other >= 0) {
        edge.other = true;
        edge.other_position = edge_at(samples, p, n, other, light_to_dark, run, method, far).position;
    }
    return edge;
}

namespace {

// The window is read a band of rows at a time, so that a window of any size
// needs little memory.
constexpr int rows_per_band = 64;

}  // namespace

bool begin_window_search(const pixel_rect& window, const edge_search& search, edge_result& result) {
    result.x0 = window.x;
    result.y0 = window.y;
    if (search.direction > static_cast<unsigned int>(edge_direction::dark_to_light_y)) {
        result.code = image_scanner_code_bad_direction;
        return false;
    }
    if (window.width <= 0 || window.height <= 0) {
        result.code = image_scanner_code_no_edge;
        return false;
    }
    return true;
}

edge_result find_edge_in_window(const gray_image& image, const pixel_rect& window, const edge_search& search) {
    edge_result result;
    if (!begin_window_search(window, search, result)) return result;
    const std::int64_t x_begin = std::max<std::int64_t>(window.x, 0);
    const std::int64_t y_begin = std::max<std::int64_t>(window.y, 0);
    const std::int64_t x_end = std::min<std::int64_t>(std::int64_t{window.x} + window.width, image.width());
    const std::int64_t y_end = std::min<std::int64_t>(std::int64_t{window.y} + window.height, image.height());
    if (x_begin >= x_end || y_begin >= y_end) {
        result.code = image_scanner_code_outside_image;
        return result;
    }
    const int xb = static_cast<int>(x_begin), xe = static_cast<int>(x_end);
    const int yb = static_cast<int>(y_begin), ye = static_cast<int>(y_end);
    result.x0 = xb;
    result.y0 = yb;
    result.width = xe - xb;
    result.height = ye - yb;

    const bool along_x = search.direction <= static_cast<unsigned int>(edge_direction::dark_to_light_x);
    std::vector<double> profile;
    const std::size_t w = static_cast<std::size_t>(xe - xb);
    std::vector<std::uint8_t> band(w * static_cast<std::size_t>(std::min(ye - yb, rows_per_band)));
    std::vector<std::uint32_t> sums;
    if (along_x) {
        sums.assign(w, 0);
    } else {
        profile.resize(static_cast<std::size_t>(ye - yb));
    }
    for (int y0 = yb; y0 < ye; y0 += rows_per_band) {
        const int rows = std::min(ye - y0, rows_per_band);
        image.read_block(xb, y0, xe - xb, rows, band.data());
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* row = band.data() + static_cast<std::size_t>(r) * w;
            if (along_x) {
                for (std::size_t i = 0; i < w; ++i) sums[i] += row[i];
            } else {
                std::uint32_t sum = 0;
                for (std::size_t i = 0; i < w; ++i) sum += row[i];
                const std::size_t at = static_cast<std::size_t>(y0 - yb) + static_cast<std::size_t>(r);
                profile[at] = static_cast<double>(sum) / (xe - xb);
            }
        }
    }
    if (along_x) {
        profile.resize(w);
        for (std::size_t i = 0; i < w; ++i) profile[i] = static_cast<double>(sums[i]) / (ye - yb);
    }

    const bool light_to_dark = search.direction == static_cast<unsigned int>(edge_direction::light_to_dark_x) ||
                               search.direction == static_cast<unsigned int>(edge_direction::light_to_dark_y);
    const profile_edge edge = locate_edge_in_profile(
        profile.data(), profile.size(), light_to_dark, static_cast<double>(search.threshold), search.confirm_run,
        image.bilevel() ? subpixel_method::coverage : subpixel_method::midpoint_crossing);
    if (!edge.found) {
        result.code = image_scanner_code_no_edge;
        return result;
    }
    result.code = 0;
    result.position = (along_x ? xb : yb) + edge.position;
    // The small allowance keeps a position that is exact in decimal (236.2)
    // from dropping a tenth through binary rounding.
    result.pos_tenths = static_cast<unsigned int>(std::floor(result.position * 10.0 + 1e-6));
    result.dark = edge.dark;
    result.light = edge.light;
    if (edge.other) {
        result.other_position = (along_x ? xb : yb) + edge.other_position;
        result.other_tenths = static_cast<unsigned int>(std::floor(*result.other_position * 10.0 + 1e-6));
    }
    return result;
}

}  // namespace tovelandrix::host

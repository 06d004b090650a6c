#include "mapped_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tovelandrix::host {
namespace {

struct box {
    double x0 = std::numeric_limits<double>::max(), y0 = std::numeric_limits<double>::max();
    double x1 = std::numeric_limits<double>::lowest(), y1 = std::numeric_limits<double>::lowest();
    void add(plane_point p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
};

// The weights of the samples at -1, 0, 1 and 2 for a point t (0..1) past
// sample 0: Catmull-Rom's, which sum to 1 and reproduce straight lines
// exactly, or linear ones. A bilevel scan is interpolated linearly: the
// cubic's overshoot on its black-white steps would move the coverage of
// dithered edges.
void interpolation_weights(double t, double* w, bool cubic) {
    if (!cubic) {
        w[0] = 0, w[1] = 1 - t, w[2] = t, w[3] = 0;
        return;
    }
    const double t2 = t * t, t3 = t2 * t;
    w[0] = (-t3 + 2 * t2 - t) / 2;
    w[1] = (3 * t3 - 5 * t2 + 2) / 2;
    w[2] = (-3 * t3 + 4 * t2 + t) / 2;
    w[3] = (t3 - t2) / 2;
}

// The scan pixels under the machine-frame rectangle [x0, x1) x [y0, y1),
// with two pixels around for the interpolation, clipped to the image.
pixel_rect reach_of(const placement& placed, double x0, double y0, double x1, double y1, int w, int h) {
    box reach;
    for (const plane_point corner : {plane_point{x0, y0}, plane_point{x1, y0}, plane_point{x0, y1},
                                     plane_point{x1, y1}}) {
        reach.add(placed.image_of_machine(corner));
    }
    const int bx0 = std::max(0, static_cast<int>(std::floor(reach.x0)) - 2);
    const int by0 = std::max(0, static_cast<int>(std::floor(reach.y0)) - 2);
    const int bx1 = std::min(w, static_cast<int>(std::ceil(reach.x1)) + 2);
    const int by1 = std::min(h, static_cast<int>(std::ceil(reach.y1)) + 2);
    if (bx0 >= bx1 || by0 >= by1) return {};
    return {bx0, by0, bx1 - bx0, by1 - by0};
}

}  // namespace

pixel_rect mapped_window_reach(const placement& placed, const pixel_rect& window, int width, int height) {
    return reach_of(placed, window.x, window.y, double(window.x) + window.width, double(window.y) + window.height,
                    width, height);
}

mapped_samples sample_mapped_window(const gray_image& image, const placement& placed, const pixel_rect& window,
                                    bool along_x) {
    mapped_samples out;
    const int w = image.width(), h = image.height();
    // The window cut to the part of the machine frame that the image shows,
    // so that no window, however large, reads more than the image.
    box frame;
    for (const plane_point corner : {plane_point{0, 0}, plane_point{double(w), 0}, plane_point{0, double(h)},
                                     plane_point{double(w), double(h)}}) {
        frame.add(placed.machine_of_image(corner));
    }
    const double wx0 = std::max<double>(window.x, std::floor(frame.x0) - 1);
    const double wy0 = std::max<double>(window.y, std::floor(frame.y0) - 1);
    const double wx1 = std::min<double>(double(window.x) + window.width, std::ceil(frame.x1) + 1);
    const double wy1 = std::min<double>(double(window.y) + window.height, std::ceil(frame.y1) + 1);
    if (wx0 >= wx1 || wy0 >= wy1) return out;
    const int samples = static_cast<int>(along_x ? wx1 - wx0 : wy1 - wy0);
    const int across = static_cast<int>(along_x ? wy1 - wy0 : wx1 - wx0);

    const pixel_rect reach = reach_of(placed, wx0, wy0, wx1, wy1, w, h);
    if (reach.width <= 0 || reach.height <= 0) return out;
    const int bx0 = reach.x, by0 = reach.y, bx1 = reach.x + reach.width, by1 = reach.y + reach.height;
    const int bw = bx1 - bx0, bh = by1 - by0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(bw) * bh);
    image.read_block(bx0, by0, bw, bh, block.data());
    out.block_x0 = bx0;
    out.block_y0 = by0;
    out.block_width = bw;
    out.block_height = bh;

    // Sample (k, i), k along and i across, is at the pixel centre (k + 0.5
    // along, i + 0.5 across), mapped. A line across any of whose points
    // falls outside the image is not taken: the samples are the first
    // unbroken stretch of lines that are.
    const plane_point du = placed.u_step(), dv = placed.v_step();
    const plane_point step_along = along_x ? du : dv, step_across = along_x ? dv : du;
    const plane_point origin = placed.image_of_machine({wx0 + 0.5, wy0 + 0.5});
    std::vector<double> lines;  // line after line across, k ascending
    std::vector<double> line(static_cast<std::size_t>(across));
    int first = -1, taken = 0;
    const bool cubic = !image.bilevel();
    for (int k = 0; k < samples; ++k) {
        bool inside = true;
        for (int i = 0; i < across && inside; ++i) {
            const double px = origin.x + step_along.x * k + step_across.x * i;
            const double py = origin.y + step_along.y * k + step_across.y * i;
            if (px < 0 || py < 0 || px >= w || py >= h) {
                inside = false;
                break;
            }
            // Cubic (Catmull-Rom) through the 4 x 4 pixel centres around the
            // point, held at the image's outermost pixels: linear
            // interpolation bends a blurred gray edge towards the pixel
            // grid.
            const double fx = px - 0.5, fy = py - 0.5;
            const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
            double wx[4], wy[4];
            interpolation_weights(fx - ix, wx, cubic);
            interpolation_weights(fy - iy, wy, cubic);
            double value = 0;
            for (int r = 0; r < 4; ++r) {
                const int y = std::clamp(iy - 1 + r, by0, by1 - 1);
                const std::uint8_t* row = block.data() + static_cast<std::size_t>(y - by0) * bw;
                double across_row = 0;
                for (int c = 0; c < 4; ++c) across_row += wx[c] * row[std::clamp(ix - 1 + c, bx0, bx1 - 1) - bx0];
                value += wy[r] * across_row;
            }
            line[static_cast<std::size_t>(i)] = value;
        }
        if (!inside) {
            if (first >= 0) break;
            continue;
        }
        if (first < 0) first = k;
        lines.insert(lines.end(), line.begin(), line.end());
        ++taken;
    }
    if (taken == 0) return out;
    out.inside = true;
    const int along0 = static_cast<int>(along_x ? wx0 : wy0) + first;
    const int across0 = static_cast<int>(along_x ? wy0 : wx0);
    out.x0 = along_x ? along0 : across0;
    out.y0 = along_x ? across0 : along0;
    out.width = along_x ? taken : across;
    out.height = along_x ? across : taken;
    out.values.resize(lines.size());
    for (int k = 0; k < taken; ++k) {
        for (int i = 0; i < across; ++i) {
            const std::size_t at = along_x ? static_cast<std::size_t>(i) * taken + k
                                           : static_cast<std::size_t>(k) * across + i;
            out.values[at] = lines[static_cast<std::size_t>(k) * across + i];
        }
    }
    return out;
}

edge_result find_edge_in_mapped_window(const gray_image& image, const placement& placed, const pixel_rect& window,
                                       const edge_search& search) {
    edge_result result;
    if (!begin_window_search(window, search, result)) return result;
    const bool along_x = search.direction <= static_cast<unsigned int>(edge_direction::dark_to_light_x);
    const mapped_samples samples = sample_mapped_window(image, placed, window, along_x);
    if (samples.block_width > 0) {
        result.x0 = samples.block_x0;
        result.y0 = samples.block_y0;
        result.width = samples.block_width;
        result.height = samples.block_height;
    }
    if (!samples.inside) {
        result.code = image_scanner_code_outside_image;
        return result;
    }
    // Sample k of the profile is the mean of the samples across at k.
    const int count = along_x ? samples.width : samples.height;
    const int across = along_x ? samples.height : samples.width;
    std::vector<double> profile(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        double sum = 0;
        for (int i = 0; i < across; ++i) {
            sum += samples.values[along_x ? static_cast<std::size_t>(i) * count + k
                                          : static_cast<std::size_t>(k) * across + i];
        }
        profile[static_cast<std::size_t>(k)] = sum / across;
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
    result.position = (along_x ? samples.x0 : samples.y0) + edge.position;
    result.pos_tenths = static_cast<unsigned int>(std::floor(std::max(result.position, 0.0) * 10.0 + 1e-6));
    result.dark = edge.dark;
    result.light = edge.light;
    if (edge.other) {
        result.other_position = (along_x ? samples.x0 : samples.y0) + edge.other_position;
        result.other_tenths =
            static_cast<unsigned int>(std::floor(std::max(*result.other_position, 0.0) * 10.0 + 1e-6));
    }
    return result;
}

}  // namespace tovelandrix::host

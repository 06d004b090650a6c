/*
 * Renders a scene to 8-bit pixels. For each scene row, the area coverage of the sheet, the marks
 * (or the colour planes) and the paints gives levels on a row widened by the blur radius. A
 * separable Gaussian then blurs that row horizontally into a ring holding the last taps rows, and
 * vertically out of the ring; noise is added and the result is quantized. region_renderer holds
 * the quads and scratch buffers for any rectangle. render_scene_window gives each thread its own
 * renderer for one band of rows, and render_scene_regions_into renders a list of rectangles one
 * after another with a single renderer.
 */
#include "scan_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <thread>

#include "pixel_coverage.h"
#include "scan_noise.h"

namespace tovelandrix::host {
namespace {

// Rounds half up to 8 bits; the clamp makes the truncation a floor.
void quantize(const float* __restrict levels, std::uint8_t* __restrict out, int count) {
    for (int x = 0; x < count; ++x) {
        // 127.5 becomes 128 and so 128; -3 clamps to 0; 300 clamps to 255.5 and truncates to 255.
        const float v = std::min(std::max(levels[x] + 0.5f, 0.0f), 255.5f);
        out[x] = static_cast<std::uint8_t>(static_cast<int>(v));
    }
}

class region_renderer {
public:
    region_renderer(const scene& sc, const scan_model& scan)
        : sc_(sc), kernel_(blur_kernel(scan.blur_sigma_px)), noise_(scan.seed, scan.noise_sigma),
          channels_(sc.channels()) {
        // The kernel has 2r + 1 taps, so half its size is r.
        radius_ = static_cast<int>(kernel_.size() / 2);
        sheet_ = sc.sheet_quad();
        for (const chart_rect& mark : sc.marks) marks_.push_back(sc.mark_quad(mark));
        // The per-plane quads exist only for colour scenes: the same marks, each shifted by its
        // plane's offset.
        if (sc.colour) {
            for (std::size_t p = 0; p < planes_.size(); ++p) {
                for (const chart_rect& mark : sc.marks) {
                    planes_[p].push_back(sc.mark_quad(mark, sc.plane_offsets_mm[p]));
                }
            }
        }
    }

    // Renders the pixels of r (scene pixels) into out, whose pixel (0, 0)
    // is the scene's (origin_x, origin_y).
    void render(const pixel_rect& r, raster& out, int origin_x = 0, int origin_y = 0) {
        const int rad = radius_;
        const int taps = 2 * rad + 1;
        // ring holds taps horizontally blurred rows per channel, each r.width wide.
        const int span = r.width + 2 * rad;  // gray samples feeding one blurred row
        const std::size_t ring_plane = static_cast<std::size_t>(taps) * r.width;
        sheet_cov_.assign(span, 0.0f);
        toner_cov_.assign(span, 0.0f);
        if (sc_.colour) {
            for (std::vector<float>& cov : plane_cov_) cov.assign(span, 0.0f);
        }
        // paint_cov_ is needed only by the paint loop in gray_row.
        if (!sc_.paints.empty()) paint_cov_.assign(span, 0.0f);
        gray_.assign(static_cast<std::size_t>(channels_) * span, 0.0f);
        ring_.assign(static_cast<std::size_t>(channels_) * ring_plane, 0.0f);
        column_.assign(static_cast<std::size_t>(channels_) * r.width, 0.0f);
        // noise_row_ and samples_ are used only on the multichannel path.
        if (channels_ > 1) {
            noise_row_.assign(r.width, 0.0f);
            samples_.assign(r.width, 0);
        }

        // Scene rows run from rad above the region to rad below it. Each row is blurred
        // horizontally into slot (ys - first row) % taps. Once oy = ys - rad reaches r.y, rows oy
        // - rad to oy + rad are all in the ring. With rad 2 and r.y 10, rows start at 8, and row
        // 12 completes output row 10.
        for (int ys = r.y - rad; ys < r.y + r.height + rad; ++ys) {
            gray_row(ys, r.x - rad, span);
            const std::size_t slot = static_cast<std::size_t>((ys - (r.y - rad)) % taps);
            for (int c = 0; c < channels_; ++c) {
                float* hrow = ring_.data() + c * ring_plane + slot * r.width;
                std::fill(hrow, hrow + r.width, 0.0f);
                for (int k = 0; k < taps; ++k) {
                    const float w = kernel_[k];
                    // gray_ element 0 is scene column r.x - rad, so hrow[x] sums columns r.x + x -
                    // rad to r.x + x + rad.
                    const float* src = gray_.data() + static_cast<std::size_t>(c) * span + k;
                    for (int x = 0; x < r.width; ++x) hrow[x] += w * src[x];
                }
            }
            const int oy = ys - rad;
            if (oy < r.y) continue;
            for (int c = 0; c < channels_; ++c) {
                float* column = column_.data() + static_cast<std::size_t>(c) * r.width;
                std::fill(column, column + r.width, 0.0f);
                for (int k = 0; k < taps; ++k) {
                    const float w = kernel_[k];
                    // Uses the same modulo slot that row oy - rad + k was written to.
                    const float* src = ring_.data() + c * ring_plane +
                                       static_cast<std::size_t>((oy - rad + k - (r.y - rad)) % taps) * r.width;
                    for (int x = 0; x < r.width; ++x) column[x] += w * src[x];
                }
            }
            // Offsets by the origin, so bands rendered by different threads write into their own
            // rows of the shared raster.
            std::uint8_t* dst = out.row(oy - origin_y) + static_cast<std::size_t>(r.x - origin_x) * channels_;
            // The noise index uses scene coordinates and the scene's width, not the window's, so a
            // pixel's noise does not depend on which window renders it.
            const std::uint64_t base = static_cast<std::uint64_t>(oy) * static_cast<std::uint64_t>(sc_.width) +
                                       static_cast<std::uint64_t>(r.x);
            if (channels_ == 1) {
                if (noise_.active()) {
                    for (int x = 0; x < r.width; ++x) column_[x] += noise_.at(base + static_cast<std::uint64_t>(x));
                }
                quantize(column_.data(), dst, r.width);
                continue;
            }
            // The scanner's noise is the same in the three channels: away
            // from the inks' edges they stay equal.
            if (noise_.active()) {
                for (int x = 0; x < r.width; ++x) noise_row_[x] = noise_.at(base + static_cast<std::uint64_t>(x));
            }
            for (int c = 0; c < channels_; ++c) {
                float* column = column_.data() + static_cast<std::size_t>(c) * r.width;
                if (noise_.active()) {
                    for (int x = 0; x < r.width; ++x) column[x] += noise_row_[x];
                }
                // Quantizes one channel into samples_, then interleaves it into dst with a stride
                // of channels.
                quantize(column, samples_.data(), r.width);
                for (int x = 0; x < r.width; ++x) dst[static_cast<std::size_t>(x) * channels_ + c] = samples_[x];
            }
        }
    }

private:
    // Gray levels (per channel) of pixels x_begin .. x_begin + count - 1 of
    // row y of the scene, which extends beyond the image where the blur
    // reaches.
    void gray_row(int y, int x_begin, int count) {
        std::fill(sheet_cov_.begin(), sheet_cov_.end(), 0.0f);
        std::fill(toner_cov_.begin(), toner_cov_.end(), 0.0f);
        add_row_coverage(sheet_, y, x_begin, x_begin + count, sheet_cov_.data());
        for (const quad& q : marks_) add_row_coverage(q, y, x_begin, x_begin + count, toner_cov_.data());
        const float bg = static_cast<float>(sc_.background);
        if (!sc_.colour) {
            // Steps from background to paper to toner, with toner coverage capped at sheet
            // coverage. With background 20, paper 230, toner 30, p 1 and t 0.5, the level is 20 +
            // 210 - 100 = 130.
            const float paper_step = static_cast<float>(sc_.paper_level - sc_.background);
            const float toner_step = static_cast<float>(sc_.toner - sc_.paper_level);
            for (int i = 0; i < count; ++i) {
                const float p = std::clamp(sheet_cov_[i], 0.0f, 1.0f);
                const float t = std::clamp(toner_cov_[i], 0.0f, p);  // toner lies on the sheet
                gray_[i] = bg + p * paper_step + t * toner_step;
            }
        } else {
            colour_row(y, x_begin, count);
        }
        // Paints are applied in order, each pulling every channel toward its level by its
        // coverage, so later paints lie over earlier ones: g 230, level 40 and coverage 0.5 give
        // 135. Paints marked on_sheet are cut to the sheet's coverage.
        for (const scene_paint& paint : sc_.paints) {
            std::fill(paint_cov_.begin(), paint_cov_.end(), 0.0f);
            add_row_coverage(paint.area, y, x_begin, x_begin + count, paint_cov_.data());
            const float level = static_cast<float>(paint.level);
            for (int i = 0; i < count; ++i) {
                float c = std::clamp(paint_cov_[i], 0.0f, 1.0f);
                if (paint.on_sheet) c = std::min(c, std::clamp(sheet_cov_[i], 0.0f, 1.0f));
                if (c <= 0.0f) continue;
                for (int ch = 0; ch < channels_; ++ch) {
                    float& g = gray_[static_cast<std::size_t>(ch) * count + i];
                    g += c * (level - g);
                }
            }
        }
    }

    // The inks of colour planes out of register: paper white in each
    // channel; each ink takes its channel (cyan red, magenta green, yellow
    // blue, black all three) down by the share toner / paper at full
    // cover, the inks multiplying where they overlap.
    void colour_row(int y, int x_begin, int count) {
        for (std::size_t p = 0; p < planes_.size(); ++p) {
            std::vector<float>& cov = plane_cov_[p];
            std::fill(cov.begin(), cov.end(), 0.0f);
            for (const quad& q : planes_[p]) add_row_coverage(q, y, x_begin, x_begin + count, cov.data());
        }
        const float bg = static_cast<float>(sc_.background);
        const float paper = static_cast<float>(sc_.paper_level);
        // With paper 230 and toner 23, absorbed is 0.9, so a full cover leaves 10 % of the paper's
        // light.
        const float absorbed = 1.0f - static_cast<float>(sc_.toner) / paper;
        for (int i = 0; i < count; ++i) {
            const float p = std::clamp(sheet_cov_[i], 0.0f, 1.0f);
            // Each ink's share of the pixel's paper.
            const auto share = [p](float cover) { return p > 0.0f ? std::clamp(cover / p, 0.0f, 1.0f) : 0.0f; };
            const float black = 1.0f - absorbed * share(toner_cov_[i]);
            const float off_sheet = bg * (1.0f - p);
            for (int ch = 0; ch < 3; ++ch) {
                const float ink = 1.0f - absorbed * share(plane_cov_[static_cast<std::size_t>(ch)][i]);
                // Channel ch takes plane ch (cyan into red, and so on) times black. Off the sheet
                // the pixel blends toward the background.
                gray_[static_cast<std::size_t>(ch) * count + i] = off_sheet + p * paper * black * ink;
            }
        }
    }

    const scene& sc_;
    std::vector<float> kernel_;
    scan_noise noise_;
    int channels_ = 1;
    int radius_ = 0;
    quad sheet_;
    std::vector<quad> marks_;
    std::array<std::vector<quad>, 3> planes_;  // cyan, magenta, yellow: absorb red, green, blue
    std::array<std::vector<float>, 3> plane_cov_;
    std::vector<float> sheet_cov_, toner_cov_, paint_cov_, gray_, ring_, column_, noise_row_;
    std::vector<std::uint8_t> samples_;
};

// Intersects r with the image. Negative sizes count as zero, and a rectangle with no overlap comes
// back with zero width or height.
pixel_rect clipped(const pixel_rect& r, int width, int height) {
    const int x0 = std::max(r.x, 0);
    const int y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + std::max(r.width, 0), width);
    const int y1 = std::min(r.y + std::max(r.height, 0), height);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

}  // namespace

std::vector<float> blur_kernel(double sigma) {
    // A sigma that is not positive, NaN included, gives the single-tap identity kernel.
    if (!(sigma > 0.0)) return {1.0f};
    // sigma 1.2 gives r 5, so 11 taps, normalized to sum to 1.
    const int r = static_cast<int>(std::ceil(4.0 * sigma));
    std::vector<double> w(2 * r + 1);
    double sum = 0.0;
    for (int k = -r; k <= r; ++k) sum += w[k + r] = std::exp(-0.5 * (k / sigma) * (k / sigma));
    std::vector<float> kernel(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) kernel[i] = static_cast<float>(w[i] / sum);
    return kernel;
}

raster render_scene(const scene& sc, const scan_model& scan) {
    return render_scene_window(sc, scan, pixel_rect{0, 0, sc.width, sc.height});
}

raster render_scene_window(const scene& sc, const scan_model& scan, const pixel_rect& window) {
    // The window must be non-empty and lie wholly inside the scene.
    if (window.x < 0 || window.y < 0 || window.width <= 0 || window.height <= 0 ||
        window.x + window.width > sc.width || window.y + window.height > sc.height) {
        throw invalid_chart_error("the window to render does not lie inside the image");
    }
    raster out;
    out.width = window.width;
    out.height = window.height;
    out.channels = sc.channels();
    out.pixels.resize(out.row_bytes() * static_cast<std::size_t>(window.height));
    // Every pixel depends only on its position, so bands of rows render
    // independently, each on its own thread, into disjoint rows.
    const unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const int bands =
        static_cast<int>(std::min<unsigned>(cores, static_cast<unsigned>(std::max(window.height / 256, 1))));
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        // The long long product avoids overflow. The bands tile the window exactly: 600 rows in 2
        // bands give rows 0 to 300 and 300 to 600.
        const int y0 = window.y + static_cast<int>(static_cast<long long>(window.height) * b / bands);
        const int y1 = window.y + static_cast<int>(static_cast<long long>(window.height) * (b + 1) / bands);
        auto work = [&, b, y0, y1] {
            try {
                region_renderer(sc, scan).render(pixel_rect{window.x, y0, window.width, y1 - y0}, out, window.x,
                                                 window.y);
            } catch (...) {
                // Each band keeps its own failure. All threads are joined before any rethrow,
                // since destroying a joinable std::thread terminates the program; the
                // lowest-numbered band's failure is the one raised.
                failures[static_cast<std::size_t>(b)] = std::current_exception();
            }
        };
        if (b + 1 == bands) {
            // The last band runs on the calling thread.
            work();
        } else {
            workers.emplace_back(work);
        }
    }
    for (std::thread& t : workers) t.join();
    for (const std::exception_ptr& e : failures) {
        if (e) std::rethrow_exception(e);
    }
    return out;
}

raster render_scene_regions(const scene& sc, const scan_model& scan, const std::vector<pixel_rect>& regions,
                            std::uint8_t fill) {
    raster out;
    out.width = sc.width;
    out.height = sc.height;
    out.channels = sc.channels();
    // Pixels outside the regions keep the fill value.
    out.pixels.assign(out.row_bytes() * static_cast<std::size_t>(sc.height), fill);
    render_scene_regions_into(sc, scan, regions, out);
    return out;
}

void render_scene_regions_into(const scene& sc, const scan_model& scan, const std::vector<pixel_rect>& regions,
                               raster& out) {
    // The image must match the scene's size and channels exactly, since rows are written at scene
    // coordinates.
    if (out.width != sc.width || out.height != sc.height || out.channels != sc.channels() ||
        out.pixels.size() != out.row_bytes() * static_cast<std::size_t>(sc.height)) {
        throw invalid_chart_error("the image to render into is not of the chart's size");
    }
    region_renderer renderer(sc, scan);
    for (const pixel_rect& r : regions) {
        const pixel_rect c = clipped(r, sc.width, sc.height);
        // Regions are clipped and empty ones skipped. Overlapping regions write the same values
        // again.
        if (c.width > 0 && c.height > 0) renderer.render(c, out);
    }
}

}  // namespace tovelandrix::host

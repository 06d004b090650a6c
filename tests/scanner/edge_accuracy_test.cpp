// Accuracy of the edge position on scanner-like windows: a step blurred by
// a Gaussian of 0.5 to 2 px sigma, integrated over each pixel, toner 0 to 60
// and paper 180 to 255, Gaussian noise of up to 4 gray levels, rounded to
// 8 bits. The position must lie within 0.1 px of the true edge in at least
// 99 % of windows and within 0.25 px in all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "edge_finder.h"

namespace tovelandrix::testing {
namespace {

using host::edge_result;
using host::edge_search;
using host::gray_image;

// The part of pixel [i, i + 1) beyond the edge e after a Gaussian blur:
// the mean of Phi((x - e) / sigma) over the pixel, from its antiderivative.
double part_beyond(int i, double e, double sigma) {
    const auto antiderivative = [&](double x) {
        const double u = (x - e) / sigma;
        const double cdf = 0.5 * std::erfc(-u / std::sqrt(2.0));
        const double pdf = std::exp(-u * u / 2) / std::sqrt(2 * M_PI);
        return sigma * (u * cdf + pdf);
    };
    return antiderivative(i + 1.0) - antiderivative(static_cast<double>(i));
}

struct window_shape {
    int length;  // along the search direction
    int across;  // averaged over
    unsigned run;
    bool along_y;
};

TEST(EdgeAccuracy, WithinATenthOfAPixelOnBlurredNoisyEdges) {
    // The window shapes of the probe tables.
    const window_shape shapes[] = {
        {472, 8, 10, false}, {472, 32, 40, false}, {591, 32, 40, false}, {591, 21, 40, false},
        {472, 32, 40, true}, {756, 32, 40, true},  {591, 21, 40, true},
    };
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);

    constexpr int windows = 1200;
    int within_tenth = 0;
    double worst = 0;
    for (int n = 0; n < windows; ++n) {
        const window_shape& shape = shapes[n % std::size(shapes)];
        const double sigma = 0.5 + 1.5 * uniform(rng);
        const double noise = 4.0 * uniform(rng);
        const double toner = 60.0 * uniform(rng);
        const double paper = 180.0 + 75.0 * uniform(rng);
        const double edge = 100.0 + (shape.length - 200) * uniform(rng);
        const bool light_to_dark = uniform(rng) < 0.5;

        std::vector<double> level(shape.length);
        for (int i = 0; i < shape.length; ++i) {
            const double beyond = part_beyond(i, edge, sigma);
            const double dark_part = light_to_dark ? beyond : 1.0 - beyond;
            level[i] = paper - (paper - toner) * dark_part;
        }
        const int width = shape.along_y ? shape.across : shape.length;
        const int height = shape.along_y ? shape.length : shape.across;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double v = level[shape.along_y ? y : x] + noise * gauss(rng);
                pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
            }
        }
        const auto image = gray_image::from_pixels(width, height, std::move(pixels));
        const unsigned direction = (shape.along_y ? 2u : 0u) + (light_to_dark ? 0u : 1u);
        const edge_result r = find_edge_in_window(*image, {0, 0, width, height}, edge_search{direction, 120, shape.run});
        ASSERT_EQ(r.code, 0u) << "window " << n << ": edge " << edge << ", sigma " << sigma << ", noise " << noise;
        // The reported tenths are the position rounded down.
        ASSERT_EQ(r.pos_tenths, static_cast<unsigned>(std::floor(r.position * 10 + 1e-6)));

        const double error = std::fabs(r.position - edge);
        worst = std::max(worst, error);
        if (error <= 0.1) ++within_tenth;
        EXPECT_LE(error, 0.25) << "window " << n << ": edge " << edge << ", sigma " << sigma << ", noise " << noise
                               << ", toner " << toner << ", paper " << paper << ", found " << r.position;
    }
    const double fraction = static_cast<double>(within_tenth) / windows;
    RecordProperty("within_tenth_percent", std::to_string(100.0 * fraction));
    RecordProperty("worst_error_px", std::to_string(worst));
    std::printf("within 0.1 px: %.2f %% of %d windows; worst error %.3f px\n", 100.0 * fraction, windows, worst);
    EXPECT_GE(fraction, 0.99);
}

}  // namespace
}  // namespace tovelandrix::testing

// Bilevel scans: the threshold cuts at the midpoint between toner and paper,
// error diffusion keeps the gray's share of white and an edge where the gray
// has it, bits are packed as the file formats take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bilevel.h"

namespace tovelandrix::host {
namespace {

bool white_at(const bilevel_image& b, int x, int y) { return (b.row(y)[x >> 3] & (0x80 >> (x & 7))) != 0; }

TEST(Bilevel, ThresholdCutsAtTheMidpointBetweenTonerAndPaper) {
    struct levels {
        int toner, paper;
    };
    for (const levels l : {levels{40, 220}, levels{25, 235}, levels{0, 255}, levels{60, 181}}) {
        std::vector<std::uint8_t> ramp(256);
        for (int v = 0; v < 256; ++v) ramp[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
        const bilevel_image b =
            make_bilevel(256, 1, [&](int) { return ramp.data(); }, l.toner, l.paper, bilevel_mode::threshold);
        for (int v = 0; v < 256; ++v) {
            // White from the midpoint up (a midpoint between two levels rounds up).
            EXPECT_EQ(white_at(b, v, 0), 2 * v >= l.toner + l.paper) << "toner " << l.toner << " paper " << l.paper
                                                                       << " gray " << v;
        }
    }
}

TEST(Bilevel, DiffusionKeepsTheShareOfWhiteOfAUniformGray) {
    constexpr int width = 200, height = 200;
    for (int gray : {30, 64, 128, 190, 250}) {
        const std::vector<std::uint8_t> row(width, static_cast<std::uint8_t>(gray));
        const bilevel_image b = make_bilevel(width, height, [&](int) { return row.data(); }, 0, 255,
                                             bilevel_mode::diffuse);
        int white = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) white += white_at(b, x, y) ? 1 : 0;
        }
        EXPECT_NEAR(white / double(width * height), gray / 255.0, 0.01) << "gray " << gray;
    }
}

// A straight edge across a gray picture: toner before `edge` along the
// search direction (x, or y), paper after it, or the other way round;
// blurred by a Gaussian of `blur` px and with noise of `noise` gray levels.
std::vector<std::uint8_t> gray_edge(int size, bool along_y, bool dark_first, double edge, double blur, double noise,
                                    int toner, int paper, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0.0, 1.0);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double centre = (along_y ? y : x) + 0.5;
            const double before = 0.5 * std::erfc((centre - edge) / (blur * std::sqrt(2.0)));  // share of the first level
            const double first = dark_first ? toner : paper, second = dark_first ? paper : toner;
            const double g = before * first + (1 - before) * second + noise * jitter(rng);
            out[static_cast<std::size_t>(y) * size + x] = static_cast<std::uint8_t>(std::clamp(std::lround(g), 0L, 255L));
        }
    }
    return out;
}

TEST(Bilevel, DiffusionKeepsAnEdgeWhereTheGrayHasIt) {
    // The edge of a diffused scan, from the share of white across a band of
    // 32 pixels: the first level's share of each pixel along the search,
    // summed over a span holding the whole ramp, gives the edge's distance
    // from the span's start. Over sub-pixel phases the error must average
    // out and stay small: plain left-to-right diffusion puts these edges
    // 0.2 to 0.5 px early.
    constexpr int size = 96, band = 32, span_begin = 32, span_end = 60;
    constexpr int toner = 30, paper = 220;
    for (const bool along_y : {false, true}) {
        for (const bool dark_first : {true, false}) {
            for (const double blur : {0.6, 1.5, 2.0}) {
                for (const double noise : {0.0, 4.0}) {
                    SCOPED_TRACE(::testing::Message() << (along_y ? "along y" : "along x")
                                                      << (dark_first ? ", dark first" : ", light first") << ", blur "
                                                      << blur << ", noise " << noise);
                    double sum = 0.0, worst = 0.0;
                    constexpr int phases = 20;
                    for (int k = 0; k < phases; ++k) {
                        const double edge = 45.0 + 0.05 * k;
                        const std::vector<std::uint8_t> gray =
                            gray_edge(size, along_y, dark_first, edge, blur, noise, toner, paper, 11u + k);
                        const bilevel_image b = make_bilevel(
                            size, size, [&](int y) { return gray.data() + static_cast<std::size_t>(y) * size; },
                            toner, paper, bilevel_mode::diffuse);
                        // White share of each position along the search, over the band.
                        std::vector<double> white(size, 0.0);
                        for (int s = 0; s < size; ++s) {
                            for (int a = size / 2 - band / 2; a < size / 2 + band / 2; ++a) {
                                white[static_cast<std::size_t>(s)] += (along_y ? white_at(b, a, s) : white_at(b, s, a)) ? 1.0 / band : 0.0;
                            }
                        }
                        double found = span_begin;
                        for (int s = span_begin; s < span_end; ++s) {
                            found += dark_first ? 1.0 - white[static_cast<std::size_t>(s)] : white[static_cast<std::size_t>(s)];
                        }
                        sum += found - edge;
                        worst = std::max(worst, std::fabs(found - edge));
                    }
                    EXPECT_LE(std::fabs(sum / phases), 0.25);
                    EXPECT_LE(worst, 0.4);
                }
            }
        }
    }
}

TEST(Bilevel, RowsArePackedMostSignificantBitFirstAndPaddedWithZeros) {
    const std::vector<std::uint8_t> row{255, 0, 255, 255, 0, 0, 0, 255, 255, 0, 255};  // 11 pixels
    const bilevel_image b = make_bilevel(11, 2, [&](int) { return row.data(); }, 0, 255, bilevel_mode::threshold);
    EXPECT_EQ(b.stride, 2u);
    ASSERT_EQ(b.bits.size(), 4u);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(b.row(y)[0], 0xB1) << y;  // 1011 0001
        EXPECT_EQ(b.row(y)[1], 0xA0) << y;  // 101 then padding
    }
}

}  // namespace
}  // namespace tovelandrix::host

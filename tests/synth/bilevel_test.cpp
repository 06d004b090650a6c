// Bilevel scans: the threshold cuts at the midpoint between toner and paper,
// error diffusion keeps the gray's share of white, bits are packed as the
// file formats take them.
#include <gtest/gtest.h>

#include <cstdint>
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

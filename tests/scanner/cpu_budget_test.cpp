// One CPU budget for every decoding of an analysis's scan: an image drawn
// many times is decoded once, a page read again is not decoded again, and
// what is left of the budget bounds every decoding after.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu_budget.h"
#include "gray_image.h"
#include "pdf_builder.h"
#include "test_files.h"

namespace tovelandrix::testing {
namespace {

using host::cpu_budget;
using host::image_load_error;
using host::image_load_options;
using host::load_gray_image;

constexpr int W = 64;      // the image's width
constexpr int white = 8;   // its first rows are white,
constexpr int black = 8;   // then these black
constexpr int H = white + black;
constexpr int drawings = 20;

// CCITT Group 4 (MMR) data of the image, coded by hand: a white row under
// a white one is one vertical-0 code; the first black row is horizontal
// mode (a white run of 0, a black run of 64: make-up 64 and terminating 0);
// a black row under a black one two vertical-0 codes; then the end of the
// data (two EOLs).
std::string image_mmr() {
    std::string bits;
    for (int y = 0; y < white; ++y) bits += "1";
    bits += "001" "00110101" "0000001111" "0000110111";
    for (int y = 1; y < black; ++y) bits += "11";
    bits += "000000000001" "000000000001";
    while (bits.size() % 8 != 0) bits += "0";
    std::string bytes;
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        bytes.push_back(static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    }
    return bytes;
}

// A page of `drawings` slices, each a drawing of the one JBIG2 image
// object, one under the other at 600 dpi.
std::string many_drawings_pdf() {
    const double in = 72.0 / 600.0;  // points per pixel
    std::string content;
    for (int k = 0; k < drawings; ++k) {
        content += "q " + std::to_string(W * in) + " 0 0 " + std::to_string(H * in) + " 0 " +
                   std::to_string((drawings - 1 - k) * H * in) + " cm /Im Do Q\n";
    }
    return pdf_file(one_page_pdf(W * in, drawings * H * in, content, "/Im 5 0 R",
                                 {pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) +
                                                 " /Height " + std::to_string(H) +
                                                 " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                             jbig2_mmr_page(W, H, image_mmr()))}));
}

// The page's pixel: each slice white above, black below.
std::uint8_t expected(int y) { return y % H < white ? 255 : 0; }

void expect_page_pixels(const host::gray_image& image, int x0, int y0, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    image.read_block(x0, y0, width, height, pixels.data());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(pixels[static_cast<std::size_t>(y) * width + x], expected(y0 + y)) << x0 + x << ", " << y0 + y;
        }
    }
}

TEST(CpuBudget, ImageDrawnManyTimesIsDecodedOnce) {
    temp_dir dir;
    write_bytes(dir.file("drawings.pdf"), many_drawings_pdf());
    image_load_options options;
    options.budget = std::make_shared<cpu_budget>();
    const auto image = load_gray_image(dir.file("drawings.pdf"), options);
    ASSERT_EQ(image->width(), W);
    ASSERT_EQ(image->height(), drawings * H);
    expect_page_pixels(*image, 0, 0, W, drawings * H);
    EXPECT_EQ(options.budget->jbig2_decodings(), 1u);
}

// A load that keeps windows decodes the page again for a block outside
// them: the analysis's budget has the page decoded already.
TEST(CpuBudget, PageReadAgainIsNotDecodedAgain) {
    temp_dir dir;
    write_bytes(dir.file("drawings.pdf"), many_drawings_pdf());
    image_load_options options;
    options.budget = std::make_shared<cpu_budget>();
    options.keep_only = {{0, 0, 8, 8}};
    const auto image = load_gray_image(dir.file("drawings.pdf"), options);
    ASSERT_EQ(image->height(), drawings * H);
    expect_page_pixels(*image, 16, 5 * H, 32, 3 * H);
    // And a load after it, as an analysis loads its scan again.
    options.keep_only = {{0, 10 * H, W, H}};
    expect_page_pixels(*load_gray_image(dir.file("drawings.pdf"), options), 0, 10 * H, W, H);
    EXPECT_EQ(options.budget->jbig2_decodings(), 1u);
}

// Once the budget is spent no decoding starts, of any format: neither a
// load nor the decoding again of what a load did not keep.
TEST(CpuBudget, SpentBudgetRefusesEveryDecoding) {
    temp_dir dir;
    write_bytes(dir.file("drawings.pdf"), many_drawings_pdf());
    write_png(dir.file("scan.png"), W, H, std::vector<std::uint16_t>(static_cast<std::size_t>(W) * H, 200), png_options{});
    const std::string refusal = ": decoding it takes more than 20 s of CPU in all (the limit)";
    for (const std::string name : {"drawings.pdf", "scan.png"}) {
        SCOPED_TRACE(name);
        image_load_options options;
        options.budget = std::make_shared<cpu_budget>(std::chrono::seconds{20});
        options.keep_only = {{0, 0, 8, 8}};
        const auto image = load_gray_image(dir.file(name), options);
        options.budget->charge(std::chrono::seconds{20});
        std::uint8_t pixel = 0;
        image->read_block(0, 0, 1, 1, &pixel);  // kept: no decoding
        try {
            image->read_block(W - 1, H - 1, 1, 1, &pixel);
            ADD_FAILURE() << "decoded again";
        } catch (const image_load_error& e) {
            EXPECT_EQ(e.what(), dir.file(name) + refusal);
        }
        try {
            load_gray_image(dir.file(name), options);
            ADD_FAILURE() << "loaded";
        } catch (const image_load_error& e) {
            EXPECT_EQ(e.what(), dir.file(name) + refusal);
        }
    }
}

}  // namespace
}  // namespace tovelandrix::testing

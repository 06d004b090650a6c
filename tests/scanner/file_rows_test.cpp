// Scans whose pixels are read from the file as they are asked for: every
// block read, overlapping earlier ones or not, holds the file's pixels; the
// file is never mapped for it; and a file that shrinks afterwards gives a
// clear error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "image_pixels.h"
#include "edge_finder.h"
#include "gray_image.h"
#include "image_region.h"
#include "random_access_file.h"
#include "test_files.h"

namespace tovelandrix::testing {
namespace {

using host::gray_image;

constexpr int W = 1500;
constexpr int H = 900;

std::uint8_t pixel_at(int x, int y) {
    // Dark left of column 700, light right of it; the low bits tell every
    // pixel of a small neighbourhood apart.
    return static_cast<std::uint8_t>((x < 700 ? 20 : 200) + (x * 7 + y * 13) % 32);
}

std::string make_pgm(const temp_dir& dir, const std::string& name = "scan.pgm") {
    std::ostringstream file;
    file << "P5\n# a comment\n" << W << " " << H << "\n255\n";
    std::string row(W, '\0');
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) row[static_cast<std::size_t>(x)] = static_cast<char>(pixel_at(x, y));
        file << row;
    }
    const std::string path = dir.file(name);
    write_bytes(path, file.str());
    return path;
}

bool process_maps(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(path) != std::string::npos) return true;
    }
    return false;
}

// Compares a block read from the image with the pixels written.
int wrong_pixels(const gray_image& image, int x0, int y0, int w, int h) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xEE);
    image.read_block(x0, y0, w, h, block.data());
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) wrong += block[static_cast<std::size_t>(y * w + x)] != pixel_at(x0 + x, y0 + y);
    }
    return wrong;
}

TEST(FileRows, BlocksHoldTheFilesPixelsWithoutMappingIt) {
    temp_dir dir;
    const std::string path = make_pgm(dir);
    const auto image = host::load_gray_image(path);
    ASSERT_TRUE(image->reads_from_file());

    // Windows like a chart's (tall and narrow, short and wide), the same
    // ones again, ones inside, around and across earlier ones, and random
    // ones: whatever comes from memory must equal what the file holds.
    struct block {
        int x0, y0, w, h;
    };
    std::vector<block> blocks{{600, 0, 32, 756},  {600, 236, 32, 472}, {600, 100, 32, 800}, {599, 300, 34, 10},
                              {0, 591, 591, 32},  {0, 591, 591, 32},   {100, 600, 200, 10}, {0, 0, W, 1},
                              {W - 1, H - 1, 1, 1}, {0, 0, W, H},      {700, 400, 0, 5},    {700, 400, 5, 0}};
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        const int w = 1 + static_cast<int>(random() % 300), h = 1 + static_cast<int>(random() % 300);
        blocks.push_back({static_cast<int>(random() % (W - w + 1)), static_cast<int>(random() % (H - h + 1)), w, h});
        if (i % 3 == 0) blocks.push_back(blocks[blocks.size() - 1 - random() % std::min<std::size_t>(blocks.size(), 20)]);
    }
    for (const block& b : blocks) {
        ASSERT_EQ(wrong_pixels(*image, b.x0, b.y0, b.w, b.h), 0) << b.x0 << "," << b.y0 << " " << b.w << "x" << b.h;
    }
    EXPECT_FALSE(process_maps(path)) << "reading blocks mapped the scan file";

    // A window through the edge finder reads the same way.
    const host::edge_result found =
        host::find_edge_in_window(*image, host::pixel_rect{600, 0, 200, H}, host::edge_search{1, 120, 40});
    ASSERT_EQ(found.code, 0u);
    EXPECT_NEAR(found.position, 700.0, 0.5);
    EXPECT_FALSE(process_maps(path));

    // Whole rows are offered only for pixels held in memory.
    EXPECT_EQ(image->plane(), nullptr);
    EXPECT_EQ(testing_support::pixel(*image, W - 1, H - 1), pixel_at(W - 1, H - 1));
    EXPECT_FALSE(process_maps(path));
}

TEST(FileRows, BlocksOutsideTheImageAreRefused) {
    temp_dir dir;
    const auto file_image = host::load_gray_image(make_pgm(dir));
    const std::shared_ptr<const gray_image> memory_image =
        gray_image::from_pixels(W, H, std::vector<std::uint8_t>(std::size_t{W} * H));
    struct block {
        int x0, y0, w, h;
    } cases[] = {{-1, 0, 5, 5}, {0, -1, 5, 5}, {W - 4, 0, 5, 5}, {0, H - 4, 5, 5}, {0, 0, -1, 5}, {0, 0, 5, -1},
                 {W, 0, 1, 1},  {0, H, 1, 1},  {1, 0, W, 1}};
    std::vector<std::uint8_t> out(std::size_t{W} * 8);
    for (const auto& c : cases) {
        for (const gray_image* image : {file_image.get(), memory_image.get()}) {
            EXPECT_THROW(image->read_block(c.x0, c.y0, c.w, c.h, out.data()), std::out_of_range)
                << c.x0 << "," << c.y0 << " " << c.w << "x" << c.h;
        }
    }
}

// Whoever opens a loaded scan for writing waits until the next read has
// seen it (a lease of the file held while it is read), so this thread cuts
// the file short from another one and waits for that point.
bool writer_waits(const host::random_access_file& file) {
    return ::fcntl(file.descriptor(), F_GETLEASE) != F_RDLCK;
}

TEST(FileRows, AFileThatShrinksAfterLoadingIsAClearError) {
    temp_dir dir;
    const std::string path = make_pgm(dir);
    const auto image = host::load_gray_image(path);
    std::vector<std::uint8_t> out(32 * 64);
    image->read_block(600, 100, 32, 64, out.data());
    // A second opening of the file shows when the cutting waits on the
    // image's reads.
    auto watch = host::random_access_file::open(path);
    std::thread cut([&] { std::filesystem::resize_file(path, 1000); });
    if (watch->leased()) {
        while (!writer_waits(*watch)) std::this_thread::yield();
    } else {
        cut.join();
    }
    try {
        image->read_block(600, 500, 32, 64, out.data());
        ADD_FAILURE() << "no error";
    } catch (const host::image_load_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        const bool told = std::string(e.what()).find("shorter") != std::string::npos ||
                          std::string(e.what()).find("changed while being read") != std::string::npos;
        EXPECT_TRUE(told) << e.what();
    }
    watch.reset();
    if (cut.joinable()) cut.join();
    EXPECT_THROW(
        host::find_edge_in_window(*image, host::pixel_rect{600, 0, 200, H}, host::edge_search{1, 120, 40}),
        host::image_load_error);
}

// A file opened for writing at any time while it is read is refused, even
// when not one byte of it changes: its writer may be about to.
TEST(FileRows, AFileOpenedForWritingIsRefused) {
    temp_dir dir;
    const std::string path = make_pgm(dir);
    {
        // Open for writing before the loading: it may be half written.
        const int writer = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        try {
            (void)host::load_gray_image(path);
            ADD_FAILURE() << "loaded";
        } catch (const host::image_load_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      path + ": another program has it open for writing: analyse it once it is written and closed");
        }
        ::close(writer);
    }

    // Opened for writing after the loading, between two reads.
    const auto file = host::random_access_file::open(path);
    ASSERT_TRUE(file->leased()) << "the owner of a file on a local file system can lease it";
    std::uint8_t bytes[16];
    file->read(100, sizeof bytes, bytes);
    file->check_unchanged();
    int writer = -1;
    std::thread opener([&] { writer = ::open(path.c_str(), O_WRONLY); });
    while (!writer_waits(*file)) std::this_thread::yield();
    file->read(200, sizeof bytes, bytes);
    try {
        file->check_unchanged();
        ADD_FAILURE() << "not seen";
    } catch (const host::image_load_error& e) {
        EXPECT_EQ(std::string(e.what()), path + ": changed while being read");
    }
    // Let go of at once: the writer is not kept waiting.
    opener.join();
    EXPECT_GE(writer, 0);
    ::close(writer);
}

// The memory of recent rectangles on its own: exact edges, age and budget.
bool copy_one_row(const host::recent_rects& blocks, int y, int x0, int w, std::uint8_t* out) {
    std::vector<bool> found;
    const int copied = blocks.copy_rows({x0, y, w, 1}, out, found);
    EXPECT_EQ(copied == 1, found.at(0));
    return copied == 1;
}

TEST(RecentRects, FindsRowsInsideABlockOnly) {
    host::recent_rects blocks(1000);
    std::vector<std::uint8_t> pixels(10 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
    blocks.add({100, 50, 10, 4}, pixels.data());  // x 100..109, y 50..53

    struct probe {
        int y, x0, w;
        bool found;
        int first;  // pixels index of the first pixel copied
    } cases[] = {
        {50, 100, 10, true, 0},  {53, 100, 10, true, 30}, {52, 105, 5, true, 25}, {51, 109, 1, true, 19},
        {49, 100, 1, false, 0},  {54, 100, 1, false, 0},  {50, 99, 2, false, 0},  {50, 105, 6, false, 0},
        {50, 110, 1, false, 0},  {50, 100, 11, false, 0},
    };
    for (const probe& p : cases) {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(p.w), 0xEE);
        EXPECT_EQ(copy_one_row(blocks, p.y, p.x0, p.w, out.data()), p.found) << p.y << " " << p.x0 << "+" << p.w;
        if (p.found) {
            for (int i = 0; i < p.w; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], p.first + i);
        }
    }
}

TEST(RecentRects, TheOldestGoWhenTheBudgetIsFull) {
    host::recent_rects blocks(100);
    const std::vector<std::uint8_t> a(40, 1), b(40, 2), c(40, 3), huge(101, 4);
    std::uint8_t out = 0;
    blocks.add({0, 0, 40, 1}, a.data());
    blocks.add({0, 1, 40, 1}, b.data());
    blocks.add({0, 2, 40, 1}, c.data());  // 120 bytes: a goes
    EXPECT_FALSE(copy_one_row(blocks, 0, 0, 1, &out));
    EXPECT_TRUE(copy_one_row(blocks, 1, 0, 1, &out));
    EXPECT_EQ(out, 2);
    EXPECT_TRUE(copy_one_row(blocks, 2, 0, 1, &out));
    EXPECT_EQ(out, 3);
    blocks.add({0, 3, 101, 1}, huge.data());  // larger than the budget: not kept, nothing lost
    EXPECT_FALSE(copy_one_row(blocks, 3, 0, 1, &out));
    EXPECT_TRUE(copy_one_row(blocks, 1, 0, 1, &out));

    // Where blocks overlap, the newest answers.
    const std::vector<std::uint8_t> d(40, 9);
    blocks.add({0, 2, 40, 1}, d.data());
    EXPECT_TRUE(copy_one_row(blocks, 2, 0, 1, &out));
    EXPECT_EQ(out, 9);
}

TEST(RecentRects, RowsOfABlockComeFromTheNewestBlockHoldingThem) {
    host::recent_rects blocks(1000);
    const std::vector<std::uint8_t> older(4 * 10, 1), newer(4 * 10, 2);
    blocks.add({0, 0, 4, 10}, older.data());  // rows 0..9
    blocks.add({0, 5, 4, 10}, newer.data());  // rows 5..14
    std::vector<std::uint8_t> out(4 * 21, 0xEE);
    std::vector<bool> found;
    EXPECT_EQ(blocks.copy_rows({1, 0, 3, 21}, out.data(), found), 15);
    for (int r = 0; r < 21; ++r) {
        const std::uint8_t expected = r < 5 ? 1 : r < 15 ? 2 : 0xEE;
        EXPECT_EQ(found[static_cast<std::size_t>(r)], r < 15) << r;
        for (int x = 0; x < 3; ++x) EXPECT_EQ(out[static_cast<std::size_t>(r * 3 + x)], expected) << r;
    }
    // Wider than both: nothing.
    EXPECT_EQ(blocks.copy_rows({0, 0, 5, 3}, out.data(), found), 0);
}

}  // namespace
}  // namespace tovelandrix::testing

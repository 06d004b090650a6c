// Compressed scans decoded keeping only some windows: every block read,
// inside the windows or outside them, gives the pixels of the whole decode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gray_image.h"
#include "image_region.h"
#include "random_access_file.h"
#include "test_files.h"

namespace tovelandrix::testing {
namespace {

using host::gray_image;
using host::image_load_options;
using host::image_region;
using host::load_gray_image;
using host::pixel_rect;

// --- the kept region on its own ---

// A pixel value that differs between neighbours in both directions.
std::uint8_t pattern(int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 13 + (x * y) % 5); }

struct clipped {
    int x0, y0, x1, y1;
};

std::vector<clipped> clip(const std::vector<pixel_rect>& blocks, int width, int height) {
    std::vector<clipped> out;
    for (const pixel_rect& b : blocks) {
        const clipped c{std::max(b.x, 0), std::max(b.y, 0), std::min(b.x + b.width, width),
                        std::min(b.y + b.height, height)};
        if (b.width > 0 && b.height > 0 && c.x0 < c.x1 && c.y0 < c.y1) out.push_back(c);
    }
    return out;
}

TEST(ImageRegion, KeepsEveryPixelOfItsBlocksOnceAndNothingElse) {
    constexpr int width = 300, height = 200;
    const std::vector<pixel_rect> blocks{
        {10, 10, 50, 40},  {40, 30, 60, 30},   // overlapping
        {100, 3, 20, 180}, {120, 50, 10, 10},  // touching side by side
        {130, 120, 5, 1},                      // one row, touching the one before
        {280, 185, 50, 10},                    // partly outside
        {-20, -5, 25, 8},                      // partly outside, before the origin
        {400, 10, 5, 5},   {5, 5, 0, 10},      // outside, empty
    };
    const std::vector<clipped> inside = clip(blocks, width, height);
    std::vector<bool> kept_pixel(std::size_t{width} * height, false);
    for (const clipped& c : inside) {
        for (int y = c.y0; y < c.y1; ++y) {
            for (int x = c.x0; x < c.x1; ++x) kept_pixel[std::size_t(y) * width + x] = true;
        }
    }
    const auto covers_row = [&](int y) {
        return std::any_of(inside.begin(), inside.end(), [&](const clipped& c) { return c.y0 <= y && y < c.y1; });
    };

    // Fed every row, and fed only the rows it asks for: the same pixels.
    for (const bool skipping : {false, true}) {
        SCOPED_TRACE(skipping ? "only the wanted rows" : "every row");
        image_region region(width, height, blocks);
        EXPECT_EQ(region.kept_bytes(), static_cast<std::size_t>(std::count(kept_pixel.begin(), kept_pixel.end(), true)));
        int fed = 0;
        for (int y = 0; y < height; ++y) {
            int expected_next = y;
            while (expected_next < height && !covers_row(expected_next)) ++expected_next;
            ASSERT_EQ(region.next_wanted_row(y), expected_next) << "row " << y;
            if (skipping && !covers_row(y)) continue;
            std::uint8_t* row = region.row(y);
            for (int x = 0; x < width; ++x) row[x] = pattern(x, y);
            region.row_done(y);
            ++fed;
        }
        if (skipping) {
            EXPECT_LT(fed, height);
        }
        const std::pair<int, int> columns = region.wanted_columns();
        for (const clipped& c : inside) {
            EXPECT_LE(columns.first, c.x0);
            EXPECT_GE(columns.second, c.x1);
        }

        std::mt19937 rng(11);
        for (int i = 0; i < 3000; ++i) {
            const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
            const int w = 1 + static_cast<int>(rng() % std::min(40, width - x0));
            const int h = 1 + static_cast<int>(rng() % std::min(40, height - y0));
            bool within_one_block = false, all_kept = true;
            for (const clipped& c : inside) {
                within_one_block |= c.x0 <= x0 && x0 + w <= c.x1 && c.y0 <= y0 && y0 + h <= c.y1;
            }
            for (int y = y0; y < y0 + h; ++y) {
                for (int x = x0; x < x0 + w; ++x) all_kept &= kept_pixel[std::size_t(y) * width + x];
            }
            std::vector<std::uint8_t> out(std::size_t(w) * h);
            const bool copied = region.copy_rect({x0, y0, w, h}, out.data());
            if (within_one_block) {
                EXPECT_TRUE(copied) << x0 << "," << y0 << " " << w << "x" << h;
            }
            if (!all_kept) {
                EXPECT_FALSE(copied) << x0 << "," << y0 << " " << w << "x" << h;
            }
            if (!copied) continue;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(out[std::size_t(y) * w + x], pattern(x0 + x, y0 + y)) << "at " << x0 + x << "," << y0 + y;
                }
            }
        }
    }
}

TEST(ImageRegion, KeepsNothingForBlocksOutsideTheImage) {
    image_region region(50, 40, {{50, 0, 10, 10}, {0, 40, 10, 10}, {-10, 0, 10, 40}});
    EXPECT_EQ(region.kept_bytes(), 0u);
    EXPECT_EQ(region.next_wanted_row(0), 40);
    std::uint8_t pixel = 0;
    EXPECT_FALSE(region.copy_rect({0, 0, 1, 1}, &pixel));
}

// --- scans in every compressed format ---

constexpr int W = 301;
constexpr int H = 263;

bool have_tool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Blocks of two levels with noise: a pixel taken from a wrong place differs.
std::vector<std::uint8_t> gray_picture() {
    std::vector<std::uint8_t> p(std::size_t{W} * H);
    std::mt19937 rng(3);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            p[std::size_t(y) * W + x] = static_cast<std::uint8_t>(40 + 150 * ((x / 13 + y / 11) % 2) + rng() % 40);
        }
    }
    return p;
}

void write_netpbm(const std::string& path, const std::vector<std::uint8_t>& gray, bool colour) {
    std::ofstream out(path, std::ios::binary);
    out << (colour ? "P6\n" : "P5\n") << W << " " << H << "\n255\n";
    for (std::size_t i = 0; i < gray.size(); ++i) {
        if (colour) {
            // Colours whose lightest channel, and which one it is, differ
            // from pixel to pixel.
            const char rgb[3] = {static_cast<char>(gray[i]), static_cast<char>(255 - gray[i]),
                                 static_cast<char>((gray[i] * 3) & 255)};
            out.write(rgb, 3);
        } else {
            out.put(static_cast<char>(gray[i]));
        }
    }
}

void write_bilevel_g4_tiff(const std::string& path, const std::vector<std::uint8_t>& gray, int rows_per_strip) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    std::vector<std::uint8_t> row((W + 7) / 8);
    for (int y = 0; y < H; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < W; ++x) {
            if (gray[std::size_t(y) * W + x] < 128) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

std::vector<std::uint16_t> samples_of(const std::vector<std::uint8_t>& gray, int channels, int bits) {
    std::vector<std::uint16_t> s;
    for (const std::uint8_t v : gray) {
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t sample = static_cast<std::uint16_t>((v + 37 * c) & 255);
            s.push_back(bits == 16 ? static_cast<std::uint16_t>(sample * 257 + c) : sample);
        }
    }
    return s;
}

// The scan files of one picture in every compressed format, by name.
struct scan_case {
    std::string name;
    std::string file;
};

std::vector<scan_case> write_scans(const temp_dir& dir) {
    const std::vector<std::uint8_t> gray = gray_picture();
    std::vector<scan_case> cases;
    const auto add = [&](const std::string& name, const std::string& file) { cases.push_back({name, dir.file(file)}); };

    png_options png;
    write_png(dir.file("gray.png"), W, H, samples_of(gray, 1, 8), png);
    add("PNG 8-bit gray", "gray.png");
    png.colour_type = PNG_COLOR_TYPE_RGB;
    png.bit_depth = 16;
    write_png(dir.file("rgb16.png"), W, H, samples_of(gray, 3, 16), png);
    add("PNG 16-bit colour", "rgb16.png");
    // A palette of 16 colours, 4 bits a pixel: each index's colour differs
    // in its lightest channel.
    png = png_options{};
    png.colour_type = PNG_COLOR_TYPE_PALETTE;
    png.bit_depth = 4;
    for (int i = 0; i < 16; ++i) {
        png.palette_rgb.insert(png.palette_rgb.end(), {static_cast<std::uint8_t>(i * 13), static_cast<std::uint8_t>(200 - i * 11),
                                                       static_cast<std::uint8_t>((i * 71) % 256)});
    }
    std::vector<std::uint16_t> indices;
    for (const std::uint8_t v : gray) indices.push_back(static_cast<std::uint16_t>(v % 16));
    write_png(dir.file("palette.png"), W, H, indices, png);
    add("PNG 4-bit palette", "palette.png");
    png = png_options{};
    png.interlaced = true;
    write_png(dir.file("interlaced.png"), W, H, samples_of(gray, 1, 8), png);
    add("PNG interlaced", "interlaced.png");

    tiff_options tiff;
    tiff.compression = COMPRESSION_ADOBE_DEFLATE;
    tiff.predictor = PREDICTOR_HORIZONTAL;
    write_tiff(dir.file("deflate.tif"), W, H, samples_of(gray, 1, 8), tiff);
    add("TIFF Deflate, 5 rows a strip", "deflate.tif");
    tiff.compression = COMPRESSION_LZW;
    tiff.rows_per_strip = 64;
    write_tiff(dir.file("lzw.tif"), W, H, samples_of(gray, 1, 8), tiff);
    add("TIFF LZW, 64 rows a strip", "lzw.tif");
    tiff = tiff_options{};
    tiff.compression = COMPRESSION_ADOBE_DEFLATE;
    tiff.tiled = true;
    tiff.photometric = PHOTOMETRIC_RGB;
    tiff.samples_per_pixel = 3;
    write_tiff(dir.file("tiled.tif"), W, H, samples_of(gray, 3, 8), tiff);
    add("TIFF tiled colour", "tiled.tif");
    write_bilevel_g4_tiff(dir.file("g4.tif"), gray, H);
    add("TIFF Group 4, one strip", "g4.tif");
    write_bilevel_g4_tiff(dir.file("g4-strips.tif"), gray, 16);
    add("TIFF Group 4, 16 rows a strip", "g4-strips.tif");

    if (have_tool("cjpeg")) {
        write_netpbm(dir.file("gray.pgm"), gray, false);
        write_netpbm(dir.file("colour.ppm"), gray, true);
        run("cjpeg -grayscale -outfile " + dir.file("gray.jpg") + " " + dir.file("gray.pgm"));
        add("JPEG gray", "gray.jpg");
        run("cjpeg -progressive -sample 2x2 -outfile " + dir.file("ycc.jpg") + " " + dir.file("colour.ppm"));
        add("JPEG progressive YCbCr 4:2:0", "ycc.jpg");
        run("cjpeg -sample 2x2 -outfile " + dir.file("ycc-baseline.jpg") + " " + dir.file("colour.ppm"));
        add("JPEG baseline YCbCr 4:2:0", "ycc-baseline.jpg");
        run("cjpeg -sample 2x1 -restart 1 -outfile " + dir.file("ycc-restart.jpg") + " " + dir.file("colour.ppm"));
        add("JPEG YCbCr 4:2:2 with restarts", "ycc-restart.jpg");
        run("cjpeg -rgb -outfile " + dir.file("rgb.jpg") + " " + dir.file("colour.ppm"));
        add("JPEG RGB", "rgb.jpg");
    }
    if (have_tool("img2pdf") && have_tool("cjpeg")) {
        run("img2pdf -o " + dir.file("flate.pdf") + " " + dir.file("gray.png"));
        add("PDF, Flate image", "flate.pdf");
        run("img2pdf -o " + dir.file("dct.pdf") + " " + dir.file("ycc.jpg"));
        add("PDF, DCT image", "dct.pdf");
        run("img2pdf -o " + dir.file("ccitt.pdf") + " " + dir.file("g4.tif"));
        add("PDF, CCITT image", "ccitt.pdf");
    }
    return cases;
}

// Reads block b of both images and compares.
void expect_same_block(const gray_image& windows, const gray_image& whole, const pixel_rect& b) {
    const std::size_t n = std::size_t(b.width) * b.height;
    std::vector<std::uint8_t> got(n, 0), want(n, 1);
    windows.read_block(b.x, b.y, b.width, b.height, got.data());
    whole.read_block(b.x, b.y, b.width, b.height, want.data());
    ASSERT_EQ(got, want) << "block " << b.width << "x" << b.height << " at " << b.x << "," << b.y;
}

pixel_rect random_block_in(const pixel_rect& area, std::mt19937& rng) {
    const int x0 = area.x + static_cast<int>(rng() % area.width);
    const int y0 = area.y + static_cast<int>(rng() % area.height);
    return {x0, y0, 1 + static_cast<int>(rng() % (area.x + area.width - x0)),
            1 + static_cast<int>(rng() % (area.y + area.height - y0))};
}

TEST(WindowDecode, BlocksInsideAndOutsideTheWindowsReadAsTheWholeDecode) {
    temp_dir dir;
    const std::vector<scan_case> cases = write_scans(dir);
    // Windows across the whole width (nothing cropped) and windows in a few
    // columns (JPEG crops there, off its block grid; and on it, from a
    // column of a 16-pixel block to an odd one, where a crop's edge columns
    // would lack the neighbours their upsampled chroma needs); some reach
    // outside.
    const std::vector<std::vector<pixel_rect>> window_sets{
        {{37, 20, 40, 30}, {60, 40, 50, 60}, {120, 150, 25, 80}, {-10, 250, 30, 40}, {290, 5, 50, 8}},
        {{101, 37, 43, 50}, {150, 100, 29, 90}},
        {{64, 30, 36, 60}, {112, 120, 20, 50}},
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(c.name);
        // img2pdf states 96 dpi.
        image_load_options any_dpi;
        any_dpi.assume_600dpi = true;
        const auto whole = load_gray_image(c.file, any_dpi);
        ASSERT_EQ(whole->width(), W);
        // A decoding told that the file was checked before stops after its
        // last kept row; what it gives is the same.
        for (const bool checked : {false, true})
        for (const std::vector<pixel_rect>& windows : window_sets) {
            SCOPED_TRACE(checked ? "data checked before" : "first decoding");
            image_load_options options = any_dpi;
            options.keep_only = windows;
            options.data_checked = checked;
            const auto kept = load_gray_image(c.file, options);
            ASSERT_EQ(kept->width(), W);
            ASSERT_EQ(kept->height(), H);
            EXPECT_EQ(kept->bilevel(), whole->bilevel());
            EXPECT_TRUE(kept->reads_from_file());

            std::mt19937 rng(7);
            const std::vector<pixel_rect> inside = [&] {
                std::vector<pixel_rect> v;
                for (const clipped& k : clip(windows, W, H)) v.push_back({k.x0, k.y0, k.x1 - k.x0, k.y1 - k.y0});
                return v;
            }();
            for (int i = 0; i < 200; ++i) {
                expect_same_block(*kept, *whole, random_block_in(inside[rng() % inside.size()], rng));
            }
            // Outside: anywhere, bottom up (each misses what the last
            // decoding kept), then whole rows top down as a picture's
            // backdrop reads them, then the whole image at once.
            std::vector<pixel_rect> anywhere;
            for (int i = 0; i < 40; ++i) anywhere.push_back(random_block_in({0, 0, W, H}, rng));
            std::sort(anywhere.begin(), anywhere.end(), [](const pixel_rect& a, const pixel_rect& b) { return a.y > b.y; });
            for (const pixel_rect& b : anywhere) expect_same_block(*kept, *whole, b);
            for (int y = 0; y < H; y += 4) expect_same_block(*kept, *whole, {0, y, W, std::min(4, H - y)});
            expect_same_block(*kept, *whole, {0, 0, W, H});
        }
    }
}

// A first decoding inflates PNG data to its end, where a file cut short is
// found; a decoding told that the data was checked before does not inflate
// past its last kept row.
TEST(WindowDecode, ADecodingOfCheckedDataStopsAfterItsLastKeptRow) {
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    write_png(dir.file("gray.png"), W, H, samples_of(gray, 1, 8), png_options{});
    std::ifstream in(dir.file("gray.png"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The kept rows end at row 50 of 263, a fifth of the data; the file is
    // cut at three fifths, past what is read ahead of them.
    ASSERT_GT(bytes.size(), 40000u);
    bytes.resize(bytes.size() * 3 / 5);
    const std::string damaged = dir.file("damaged.png");
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    image_load_options options;
    options.keep_only = {{10, 10, 50, 40}};
    EXPECT_THROW(load_gray_image(damaged, options), host::image_load_error);
    options.data_checked = true;
    const auto kept = load_gray_image(damaged, options);
    const auto whole = load_gray_image(dir.file("gray.png"));
    expect_same_block(*kept, *whole, {10, 10, 50, 40});
}

TEST(WindowDecode, AFileChangedSinceItWasLoadedIsAnErrorNotOtherPixels) {
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    write_png(dir.file("scan.png"), W, H, samples_of(gray, 1, 8), png_options{});
    image_load_options options;
    options.keep_only = {{10, 10, 20, 20}};
    const auto kept = load_gray_image(dir.file("scan.png"), options);
    // Replaced in place by a picture of another size: a block outside the
    // window cannot be decoded again. The writer waits on the loaded scan's
    // lease until a read has seen it; a second opening of the file shows
    // when it waits.
    auto watch = host::random_access_file::open(dir.file("scan.png"));
    std::thread writer([&] {
        write_png(dir.file("scan.png"), W + 1, H,
                  samples_of(std::vector<std::uint8_t>(std::size_t(W + 1) * H, 9), 1, 8), png_options{});
    });
    if (watch->leased()) {
        while (::fcntl(watch->descriptor(), F_GETLEASE) == F_RDLCK) std::this_thread::yield();
    } else {
        writer.join();
    }
    std::vector<std::uint8_t> pixels(4);
    EXPECT_THROW(kept->read_block(200, 200, 2, 2, pixels.data()), host::image_load_error);
    watch.reset();
    if (writer.joinable()) writer.join();
    EXPECT_THROW(kept->read_block(150, 150, 2, 2, pixels.data()), host::image_load_error);
    kept->read_block(12, 12, 2, 2, pixels.data());  // inside: still what was kept
    EXPECT_EQ(pixels[0], gray[12 * W + 12]);
}

}  // namespace
}  // namespace tovelandrix::testing

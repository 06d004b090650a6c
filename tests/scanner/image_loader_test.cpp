// Loading scans: every supported layout reaches the same gray plane, the
// resolution is checked, and every bad file gets one clear error.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "image_pixels.h"
#include "gray_image.h"
#include "test_files.h"

namespace tovelandrix::testing {
namespace {

using host::gray_image;
using host::image_load_error;
using host::image_load_options;
using host::load_gray_image;

constexpr int W = 37;  // not a multiple of the 16-pixel tiles
constexpr int H = 23;

std::vector<std::uint16_t> random_samples(std::size_t count, std::uint32_t max, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::uint32_t> value(0, max);
    std::vector<std::uint16_t> samples(count);
    for (auto& s : samples) s = static_cast<std::uint16_t>(value(rng));
    return samples;
}

// Expected gray values, worked out here from the definitions: colour is its
// lightest channel, 16 bits scaled by 255/65535, rounded to nearest (halves
// up).
std::uint8_t scale16(double v) { return static_cast<std::uint8_t>(std::lround(v / 257.0)); }
std::uint8_t lightest8(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return static_cast<std::uint8_t>(r > g ? (r > b ? r : b) : (g > b ? g : b));
}
std::uint8_t lightest16(double r, double g, double b) { return scale16(std::fmax(r, std::fmax(g, b))); }

// Gray from interleaved samples: `channels` per pixel, colour when >= 3.
std::vector<std::uint8_t> expected_gray(const std::vector<std::uint16_t>& s, int channels, int bits) {
    std::vector<std::uint8_t> gray(W * H);
    for (std::size_t i = 0; i < gray.size(); ++i) {
        const std::uint16_t* p = &s[i * channels];
        if (channels >= 3) {
            gray[i] = bits == 16 ? lightest16(p[0], p[1], p[2]) : lightest8(p[0], p[1], p[2]);
        } else {
            gray[i] = bits == 16 ? scale16(p[0]) : static_cast<std::uint8_t>(p[0]);
        }
    }
    return gray;
}

void expect_pixels(const gray_image& image, const std::vector<std::uint8_t>& expected) {
    ASSERT_EQ(image.width(), W);
    ASSERT_EQ(image.height(), H);
    int wrong = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (testing_support::pixel(image, x, y) != expected[y * W + x] && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(testing_support::pixel(image, x, y)) << ", expected "
                              << int(expected[y * W + x]);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct format_case {
    std::string name;
    std::function<std::vector<std::uint8_t>(const std::string& path)> write;  // writes, returns expected gray
    bool mapped;
};

format_case png_case(const std::string& name, int colour_type, int bits, int channels, bool interlaced = false) {
    return {name,
            [=](const std::string& path) {
                const auto s = random_samples(std::size_t{W} * H * channels, (1u << bits) - 1, 7 + bits + channels);
                png_options options;
                options.colour_type = colour_type;
                options.bit_depth = bits;
                options.interlaced = interlaced;
                write_png(path, W, H, s, options);
                if (bits < 8) {  // expanded to 8 bits by repeating the bits
                    std::vector<std::uint8_t> gray(W * H);
                    for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<std::uint8_t>(s[i] * 255 / ((1 << bits) - 1));
                    return gray;
                }
                return expected_gray(s, channels, bits);
            },
            false};
}

format_case tiff_case(const std::string& name, int photometric, int bits, int spp, int compression, bool tiled,
                      bool mapped = false, bool big_endian = false, int predictor = 1) {
    return {name,
            [=](const std::string& path) {
                const auto s = random_samples(std::size_t{W} * H * spp, (1u << bits) - 1, 11 + bits + spp + compression);
                tiff_options options;
                options.photometric = photometric;
                options.bits = bits;
                options.samples_per_pixel = spp;
                options.compression = compression;
                options.tiled = tiled;
                options.big_endian = big_endian;
                options.predictor = predictor;
                write_tiff(path, W, H, s, options);
                auto gray = expected_gray(s, spp, bits);
                if (photometric == PHOTOMETRIC_MINISWHITE) {
                    for (auto& g : gray) g = static_cast<std::uint8_t>(255 - g);
                }
                return gray;
            },
            mapped};
}

format_case pgm_case(const std::string& name, unsigned maxval, const std::string& header_extra, bool mapped) {
    return {name,
            [=](const std::string& path) {
                const auto s = random_samples(std::size_t{W} * H, maxval, 5 + maxval);
                std::string bytes = "P5" + header_extra + "\n" + std::to_string(W) + " " + std::to_string(H) + "\n" +
                                    std::to_string(maxval) + "\n";
                std::vector<std::uint8_t> gray(W * H);
                for (std::size_t i = 0; i < gray.size(); ++i) {
                    if (maxval > 255) {
                        bytes += static_cast<char>(s[i] >> 8);
                        bytes += static_cast<char>(s[i] & 0xFF);
                    } else {
                        bytes += static_cast<char>(s[i]);
                    }
                    gray[i] = static_cast<std::uint8_t>(std::lround(s[i] * 255.0 / maxval));
                }
                write_bytes(path, bytes);
                return gray;
            },
            mapped};
}

TEST(ImageLoader, EveryFormatAndLayoutGivesTheSameGrayPlane) {
    const std::vector<format_case> cases = {
        png_case("png gray 8", PNG_COLOR_TYPE_GRAY, 8, 1),
        png_case("png gray 16", PNG_COLOR_TYPE_GRAY, 16, 1),
        png_case("png gray 4", PNG_COLOR_TYPE_GRAY, 4, 1),
        png_case("png gray 1", PNG_COLOR_TYPE_GRAY, 1, 1),
        png_case("png gray+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2),
        png_case("png rgb 8", PNG_COLOR_TYPE_RGB, 8, 3),
        png_case("png rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4),
        png_case("png rgb 16", PNG_COLOR_TYPE_RGB, 16, 3),
        png_case("png rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 4),
        png_case("png gray 8 interlaced", PNG_COLOR_TYPE_GRAY, 8, 1, true),
        png_case("png rgb 16 interlaced", PNG_COLOR_TYPE_RGB, 16, 3, true),
        tiff_case("tiff gray 8 none strips", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, false, true),
        tiff_case("tiff gray 8 lzw strips", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_LZW, false),
        tiff_case("tiff gray 8 deflate strips", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE, false),
        tiff_case("tiff gray 8 packbits strips", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_PACKBITS, false),
        tiff_case("tiff gray 8 none tiles", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, true),
        tiff_case("tiff gray 8 lzw tiles", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_LZW, true),
        tiff_case("tiff gray 8 deflate tiles", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE, true),
        tiff_case("tiff gray 8 packbits tiles", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_PACKBITS, true),
        tiff_case("tiff gray 16 none strips", PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_NONE, false),
        tiff_case("tiff gray 16 lzw tiles", PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_LZW, true),
        tiff_case("tiff gray+alpha 8 deflate strips", PHOTOMETRIC_MINISBLACK, 8, 2, COMPRESSION_ADOBE_DEFLATE, false),
        tiff_case("tiff min-is-white 8 none strips", PHOTOMETRIC_MINISWHITE, 8, 1, COMPRESSION_NONE, false),
        tiff_case("tiff rgb 8 lzw strips", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, false),
        tiff_case("tiff rgb 8 packbits tiles", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_PACKBITS, true),
        tiff_case("tiff rgba 8 deflate tiles", PHOTOMETRIC_RGB, 8, 4, COMPRESSION_ADOBE_DEFLATE, true),
        tiff_case("tiff rgb 16 none strips", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_NONE, false),
        tiff_case("tiff rgba 16 lzw tiles", PHOTOMETRIC_RGB, 16, 4, COMPRESSION_LZW, true),
        tiff_case("tiff gray 8 none strips big-endian", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_NONE, false, true, true),
        tiff_case("tiff gray 16 none strips big-endian", PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_NONE, false, false, true),
        tiff_case("tiff rgb 16 lzw predictor big-endian", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_LZW, false, false, true, 2),
        tiff_case("tiff gray 8 deflate predictor tiles", PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_ADOBE_DEFLATE, true, false, false, 2),
        pgm_case("pgm 255", 255, "", true),
        pgm_case("pgm 255 with comments", 255, " # scanned\n# at 600 dpi", true),
        pgm_case("pgm 65535", 65535, "", false),
        pgm_case("pgm 1000", 1000, "", false),
        pgm_case("pgm 15", 15, "", false),
    };
    temp_dir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string path = dir.file("case" + std::to_string(i));
        const std::vector<std::uint8_t> expected = cases[i].write(path);
        const auto image = load_gray_image(path);
        ASSERT_NE(image, nullptr);
        expect_pixels(*image, expected);
        EXPECT_EQ(image->reads_from_file(), cases[i].mapped);
    }
}

TEST(ImageLoader, OneBitGrayPngIsBilevel) {
    // Only 1-bit gray is black and white; 2-bit gray or 8-bit gray holding
    // just 0 and 255 are gray scans.
    const struct {
        int bits;
        bool bilevel;
    } cases[] = {{1, true}, {2, false}, {8, false}};
    temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<std::uint16_t> samples(std::size_t{W} * H);
        const std::uint16_t top = static_cast<std::uint16_t>((1u << c.bits) - 1);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 3 == 0 ? 0 : top;
        png_options options;
        options.bit_depth = c.bits;
        write_png(dir.file("scan.png"), W, H, samples, options);
        const auto image = load_gray_image(dir.file("scan.png"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->bilevel(), c.bilevel);
        EXPECT_EQ(testing_support::pixel(*image, 1, 0), 255);
        EXPECT_EQ(testing_support::pixel(*image, 0, 0), 0);
    }
}

TEST(ImageLoader, PalettesBecomeTheLightestChannelOfTheirColours) {
    temp_dir dir;
    std::vector<std::uint8_t> palette_rgb;
    std::vector<std::uint16_t> colour_map(3 * 256);
    std::mt19937 rng(3);
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t r = rng() & 0xFF, g = rng() & 0xFF, b = rng() & 0xFF;
        palette_rgb.insert(palette_rgb.end(), {r, g, b});
        colour_map[i] = static_cast<std::uint16_t>(r * 257);
        colour_map[256 + i] = static_cast<std::uint16_t>(g * 257);
        colour_map[512 + i] = static_cast<std::uint16_t>(b * 257);
    }
    const auto indices = random_samples(std::size_t{W} * H, 255, 99);
    std::vector<std::uint8_t> expected(W * H);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::uint8_t* c = &palette_rgb[indices[i] * 3];
        expected[i] = lightest8(c[0], c[1], c[2]);
    }
    png_options png;
    png.colour_type = PNG_COLOR_TYPE_PALETTE;
    png.palette_rgb = palette_rgb;
    write_png(dir.file("palette.png"), W, H, indices, png);
    expect_pixels(*load_gray_image(dir.file("palette.png")), expected);

    tiff_options tiff;
    tiff.photometric = PHOTOMETRIC_PALETTE;
    tiff.compression = COMPRESSION_LZW;
    tiff.colour_map = colour_map;
    write_tiff(dir.file("palette.tif"), W, H, indices, tiff);
    expect_pixels(*load_gray_image(dir.file("palette.tif")), expected);
}

// A colour print's black grows coloured fringes where its planes are out of
// register: a pixel dark in one or two channels only is not toner, and must
// not read darker than its lightest channel. Each colour is written as 8- and
// 16-bit PNG and TIFF, one colour per pixel.
TEST(ImageLoader, ColourBecomesItsLightestChannel) {
    struct colour_case {
        const char* name;
        std::uint16_t r, g, b;  // 16-bit samples; the 8-bit files hold their top byte
        int expected;           // the 8-bit file's gray
    };
    const colour_case cases[] = {
        {"magenta fringe", 0xFFFF, 0x0000, 0xFFFF, 255},
        {"cyan fringe", 0x0000, 0xFFFF, 0xFFFF, 255},
        {"yellow fringe", 0xFFFF, 0xFFFF, 0x0000, 255},
        {"red (magenta over yellow)", 0xFFFF, 0x0000, 0x0000, 255},
        {"scanned magenta", 0xE6E6, 0x4141, 0xB4B4, 0xE6},
        {"blue-ish toner edge", 0x1010, 0x2020, 0x6E6E, 0x6E},
        {"black", 0x0000, 0x0000, 0x0000, 0},
        {"white", 0xFFFF, 0xFFFF, 0xFFFF, 255},
        {"neutral gray 119", 0x7777, 0x7777, 0x7777, 119},
        {"neutral gray 120", 0x7878, 0x7878, 0x7878, 120},
        {"16-bit 128 rounds down", 0x0000, 0x0080, 0x0000, 0},
        {"16-bit 129 rounds up", 0x0000, 0x0000, 0x0081, 0},
        {"16-bit lightest is not the first", 0x3000, 0x9F00, 0x9E00, 0x9F},
    };
    const int n = static_cast<int>(std::size(cases));
    std::vector<std::uint16_t> s8, s16;
    for (const colour_case& c : cases) {
        for (const std::uint16_t v : {c.r, c.g, c.b}) {
            s16.push_back(v);
            s8.push_back(static_cast<std::uint16_t>(v >> 8));
        }
    }
    temp_dir dir;
    for (const int bits : {8, 16}) {
        const std::vector<std::uint16_t>& samples = bits == 8 ? s8 : s16;
        png_options png;
        png.colour_type = PNG_COLOR_TYPE_RGB;
        png.bit_depth = bits;
        write_png(dir.file("colours.png"), n, 1, samples, png);
        tiff_options tiff;
        tiff.photometric = PHOTOMETRIC_RGB;
        tiff.samples_per_pixel = 3;
        tiff.bits = bits;
        tiff.compression = COMPRESSION_LZW;
        write_tiff(dir.file("colours.tif"), n, 1, samples, tiff);
        for (const char* file : {"colours.png", "colours.tif"}) {
            SCOPED_TRACE(std::string(file) + ", " + std::to_string(bits) + " bits");
            const auto image = load_gray_image(dir.file(file));
            ASSERT_EQ(image->width(), n);
            for (int i = 0; i < n; ++i) {
                const colour_case& c = cases[i];
                // 16 bits: the largest sample over 257, rounded to nearest.
                const int want = bits == 8 ? c.expected : scale16(std::max({c.r, c.g, c.b}));
                EXPECT_EQ(testing_support::pixel(*image, i, 0), want) << c.name;
            }
        }
    }
}

TEST(ImageLoader, MappedRowsComeFromTheirStrips) {
    // One row per strip and strips of several rows: each row must be found
    // at its own strip's offset.
    temp_dir dir;
    for (int rows_per_strip : {1, 4, H, 1000}) {
        SCOPED_TRACE(rows_per_strip);
        const auto s = random_samples(std::size_t{W} * H, 255, 40 + rows_per_strip);
        tiff_options options;
        options.rows_per_strip = rows_per_strip;
        write_tiff(dir.file("strips.tif"), W, H, s, options);
        const auto image = load_gray_image(dir.file("strips.tif"));
        EXPECT_TRUE(image->reads_from_file());
        expect_pixels(*image, expected_gray(s, 1, 8));
    }
}

// --- resolution ---

struct resolution_case {
    std::string name;
    std::function<void(const std::string&)> write;
    bool accepted;
    std::string named;  // text the refusal must contain
};

void gray_png(const std::string& path, std::optional<std::uint32_t> ppu, int unit = PNG_RESOLUTION_METER) {
    png_options options;
    options.pixels_per_unit = ppu;
    options.phys_unit = unit;
    write_png(path, W, H, std::vector<std::uint16_t>(W * H, 200), options);
}

void gray_tiff(const std::string& path, std::optional<float> resolution, int unit = RESUNIT_INCH) {
    tiff_options options;
    options.resolution = resolution;
    options.resolution_unit = unit;
    options.compression = COMPRESSION_LZW;
    write_tiff(path, W, H, std::vector<std::uint16_t>(W * H, 200), options);
}

TEST(ImageLoader, ResolutionMustBe600DpiWithinATenthOfAPercent) {
    const std::vector<resolution_case> cases = {
        {"png 23622 px/m (599.9988 dpi)", [](auto& p) { gray_png(p, 23622); }, true, ""},
        {"png no pHYs", [](auto& p) { gray_png(p, std::nullopt); }, true, ""},
        {"png aspect ratio only", [](auto& p) { gray_png(p, 1, PNG_RESOLUTION_UNKNOWN); }, true, ""},
        {"png 300 dpi", [](auto& p) { gray_png(p, 11811); }, false, "299.99"},
        {"png 23598 px/m (599.39 dpi, 0.102 % off)", [](auto& p) { gray_png(p, 23598); }, false, "599.3"},
        {"png 23599 px/m (599.41 dpi, 0.098 % off)", [](auto& p) { gray_png(p, 23599); }, true, ""},
        {"tiff 600 dpi", [](auto& p) { gray_tiff(p, 600.0f); }, true, ""},
        {"tiff 236.2205 px/cm", [](auto& p) { gray_tiff(p, 236.2205f, RESUNIT_CENTIMETER); }, true, ""},
        {"tiff 600.5 dpi", [](auto& p) { gray_tiff(p, 600.5f); }, true, ""},
        {"tiff 601 dpi", [](auto& p) { gray_tiff(p, 601.0f); }, false, "601"},
        {"tiff 300 dpi", [](auto& p) { gray_tiff(p, 300.0f); }, false, "300"},
        {"tiff 600 px/cm", [](auto& p) { gray_tiff(p, 600.0f, RESUNIT_CENTIMETER); }, false, "1524"},
        {"tiff 72 without unit", [](auto& p) { gray_tiff(p, 72.0f, RESUNIT_NONE); }, true, ""},
        {"tiff no resolution", [](auto& p) { gray_tiff(p, std::nullopt); }, true, ""},
    };
    temp_dir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string path = dir.file("res" + std::to_string(i));
        cases[i].write(path);
        if (cases[i].accepted) {
            EXPECT_NO_THROW(load_gray_image(path));
        } else {
            try {
                load_gray_image(path);
                ADD_FAILURE() << "accepted";
            } catch (const image_load_error& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find(path), std::string::npos) << message;
                EXPECT_NE(message.find(cases[i].named), std::string::npos) << message;
                EXPECT_NE(message.find("dpi"), std::string::npos) << message;
            }
            image_load_options assume;
            assume.assume_600dpi = true;
            const auto image = load_gray_image(path, assume);
            EXPECT_EQ(testing_support::pixel(*image, 0, 0), 200);
        }
    }
}

// --- bad files ---

// Loads a file that must be refused: one image_load_error whose message
// names the file and contains `reason`.
void expect_refused(const std::string& path, const std::string& reason) {
    try {
        load_gray_image(path);
        ADD_FAILURE() << path << " was accepted";
    } catch (const image_load_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << "message: " << message << "\nexpected: " << reason;
    }
}

std::string valid_png_bytes(const temp_dir& dir, int bits = 8) {
    png_options options;
    options.bit_depth = bits;
    write_png(dir.file("valid.png"), W, H, random_samples(std::size_t{W} * H, (1u << bits) - 1, 1), options);
    return read_bytes(dir.file("valid.png"));
}

std::string ihdr(std::uint32_t width, std::uint32_t height) {
    return png_chunk("IHDR", big_endian32(width) + big_endian32(height) + std::string("\x08\x00\x00\x00\x00", 5));
}

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

TEST(ImageLoader, RefusesMissingEmptyAndForeignFiles) {
    temp_dir dir;
    expect_refused(dir.file("missing.png"), "No such file");
    write_bytes(dir.file("empty.png"), "");
    expect_refused(dir.file("empty.png"), "empty");
    expect_refused(dir.file(""), "not a regular file");  // the directory itself
    write_bytes(dir.file("notes.png"), "these are notes, not a scan\n");
    expect_refused(dir.file("notes.png"), "not a PNG, TIFF, JPEG, PDF or binary PGM");
    write_bytes(dir.file("short"), "P");
    expect_refused(dir.file("short"), "not a PNG, TIFF, JPEG, PDF or binary PGM");
    write_bytes(dir.file("plain.pgm"), "P2\n2 1\n255\n0 255\n");
    expect_refused(dir.file("plain.pgm"), "plain (text) PGM");
}

TEST(ImageLoader, RefusesBrokenPngFiles) {
    temp_dir dir;
    const std::string good = valid_png_bytes(dir);
    const std::size_t idat = good.find("IDAT");
    ASSERT_NE(idat, std::string::npos);

    write_bytes(dir.file("sig.png"), png_signature);
    expect_refused(dir.file("sig.png"), "truncated");
    write_bytes(dir.file("cut-in-idat.png"), good.substr(0, idat + 20));
    expect_refused(dir.file("cut-in-idat.png"), "truncated");
    write_bytes(dir.file("no-iend.png"), good.substr(0, good.size() - 12));
    expect_refused(dir.file("no-iend.png"), "truncated");

    std::string flipped = good;
    flipped[idat + 10] = static_cast<char>(flipped[idat + 10] ^ 0x55);
    write_bytes(dir.file("data.png"), flipped);
    expect_refused(dir.file("data.png"), "corrupt");
    flipped = good;
    const std::size_t idat_length = static_cast<std::uint8_t>(good[idat - 2]) << 8 | static_cast<std::uint8_t>(good[idat - 1]);
    flipped[idat + 4 + idat_length] = static_cast<char>(flipped[idat + 4 + idat_length] ^ 0x55);
    write_bytes(dir.file("crc.png"), flipped);
    expect_refused(dir.file("crc.png"), "CRC");

    // A well-formed file whose image data ends after half of its rows.
    std::string half_rows;
    for (int y = 0; y < H / 2; ++y) half_rows += std::string(1, '\0') + std::string(W, '\x80');
    std::vector<unsigned char> packed(compressBound(half_rows.size()));
    uLongf packed_size = packed.size();
    ASSERT_EQ(compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(half_rows.data()), half_rows.size()), Z_OK);
    write_bytes(dir.file("short-data.png"),
                png_signature + ihdr(W, H) +
                    png_chunk("IDAT", std::string(reinterpret_cast<char*>(packed.data()), packed_size)) +
                    png_chunk("IEND", ""));
    expect_refused(dir.file("short-data.png"), "image data");

    write_bytes(dir.file("zero.png"), png_signature + ihdr(0, 10));
    expect_refused(dir.file("zero.png"), "no pixels");
    write_bytes(dir.file("huge.png"), png_signature + ihdr(24001, 10));
    expect_refused(dir.file("huge.png"), "larger than the 24000 x 24000");
    write_bytes(dir.file("huge2.png"), png_signature + ihdr(10, 200000000));
    expect_refused(dir.file("huge2.png"), "larger than the 24000 x 24000");
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

TEST(ImageLoader, RefusesBrokenTiffFiles) {
    temp_dir dir;
    const auto s = random_samples(std::size_t{W} * H, 255, 2);
    for (int compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
        for (bool tiled : {false, true}) {
            SCOPED_TRACE("compression " + std::to_string(compression) + (tiled ? " tiles" : " strips"));
            tiff_options options;
            options.compression = compression;
            options.tiled = tiled;
            options.rows_per_strip = H;
            write_tiff(dir.file("good.tif"), W, H, s, options);
            const std::string good = read_bytes(dir.file("good.tif"));
            // libtiff writes the pixel data first and the directory last:
            // a file cut halfway through its pixel data has no directory.
            const std::uint32_t ifd = le32(good, 4);
            ASSERT_GT(ifd, 16u);
            std::string cut = good;
            cut.resize(ifd / 2);  // directory gone
            write_bytes(dir.file("no-dir.tif"), cut);
            expect_refused(dir.file("no-dir.tif"), "TIFF");
        }
    }
    write_bytes(dir.file("header.tif"), std::string("II*\0", 4));
    expect_refused(dir.file("header.tif"), "TIFF");
    write_bytes(dir.file("bad-ifd.tif"), std::string("II*\0\xff\xff\xff\x0f", 8) + std::string(64, '\x01'));
    expect_refused(dir.file("bad-ifd.tif"), "TIFF");
}

// Divides the byte count of the only strip or tile of a little-endian TIFF
// by three, in place; false when there is no such single count.
bool shrink_single_byte_count(std::string& bytes) {
    if (bytes.size() < 8 || bytes[0] != 'I') return false;
    const std::uint32_t ifd = le32(bytes, 4);
    const std::uint16_t entries = le16(bytes, ifd);
    for (std::uint16_t e = 0; e < entries; ++e) {
        const std::size_t at = ifd + 2 + e * 12u;
        const std::uint16_t tag = le16(bytes, at);
        const std::uint16_t type = le16(bytes, at + 2);
        if ((tag != TIFFTAG_STRIPBYTECOUNTS && tag != TIFFTAG_TILEBYTECOUNTS) || le32(bytes, at + 4) != 1) continue;
        const std::uint32_t value = (type == TIFF_SHORT ? le16(bytes, at + 8) : le32(bytes, at + 8)) / 3;
        for (int i = 0; i < (type == TIFF_SHORT ? 2 : 4); ++i) bytes[at + 8 + i] = static_cast<char>(value >> (8 * i));
        return true;
    }
    return false;
}

TEST(ImageLoader, RefusesTiffWhosePixelDataIsShorterThanItClaims) {
    temp_dir dir;
    const auto s = random_samples(std::size_t{W} * H, 255, 4);
    // JPEG data cut short is only a warning of libjpeg's, which fills the
    // rest with gray; the uncompressed strip's count is one libtiff only
    // warns about and replaces with a guess.
    for (int compression :
         {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS, COMPRESSION_JPEG}) {
        for (bool tiled : {false, true}) {
            SCOPED_TRACE("compression " + std::to_string(compression) + (tiled ? " tile" : " strip"));
            tiff_options options;
            options.compression = compression;
            options.tiled = tiled;
            options.tile_size = 48;  // one tile
            options.rows_per_strip = H;  // one strip
            write_tiff(dir.file("good.tif"), W, H, s, options);
            std::string bytes = read_bytes(dir.file("good.tif"));
            if (compression != COMPRESSION_JPEG) expect_pixels(*load_gray_image(dir.file("good.tif")), expected_gray(s, 1, 8));
            ASSERT_TRUE(shrink_single_byte_count(bytes));
            write_bytes(dir.file("short.tif"), bytes);
            expect_refused(dir.file("short.tif"), "truncated");
        }
    }
}

// Warnings about metadata leave the scan alone: a tag libtiff does not
// know, a text not ended by NUL, an ancillary PNG chunk with a bad CRC
// (libpng drops it). Warnings about the image data refuse it.
TEST(ImageLoader, CodecWarningsAboutMetadataAreHarmlessAndAboutDataRefuse) {
    temp_dir dir;
    const auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    const auto u32 = [&](std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)) + u16(static_cast<std::uint16_t>(v >> 16)); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        return u16(tag) + u16(type) + u32(count) + (type == TIFF_SHORT ? u16(static_cast<std::uint16_t>(value)) + u16(0) : u32(value));
    };
    const auto value = [](std::uint32_t x, std::uint32_t y) { return static_cast<char>((x * 7 + y * 3) % 251); };
    // An uncompressed 8-bit gray strip TIFF, entries in tag order, with an
    // unknown tag (65000) and an ImageDescription whose text has no NUL.
    const auto tiff = [&](std::uint32_t stated_bytes) {
        const std::uint32_t entries = 11;
        const std::uint32_t text_at = 8 + 2 + entries * 12 + 4;
        const std::uint32_t data_at = text_at + 8;
        std::string file = std::string("II*\0", 4) + u32(8) + u16(static_cast<std::uint16_t>(entries));
        file += entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, W);
        file += entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, H);
        file += entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8);
        file += entry(TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE);
        file += entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK);
        file += entry(TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII, 8, text_at);
        file += entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, data_at);
        file += entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1);
        file += entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, H);
        file += entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, stated_bytes);
        file += entry(65000, TIFF_LONG, 1, 7);
        file += u32(0);
        file += "scanner!";
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) file += value(x, y);
        }
        return file;
    };
    write_bytes(dir.file("tags.tif"), tiff(W * H));
    const auto image = load_gray_image(dir.file("tags.tif"));
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            ASSERT_EQ(testing_support::pixel(*image, static_cast<int>(x), static_cast<int>(y)), static_cast<std::uint8_t>(value(x, y)));
        }
    }
    // The pixels are all in the file, but the strip states fewer bytes than
    // its rows hold: libtiff warns and reads what it guesses.
    write_bytes(dir.file("short-count.tif"), tiff(W * H / 2));
    expect_refused(dir.file("short-count.tif"), "StripByteCounts");

    const auto png_rows = [&](int n) {
        std::string out;
        for (int y = 0; y < n; ++y) {
            out += '\0';
            for (int x = 0; x < W; ++x) out += value(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        }
        return out;
    };
    const auto packed = [](const std::string& raw) {
        std::vector<unsigned char> out(compressBound(raw.size()));
        uLongf size = out.size();
        EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size()), Z_OK);
        return std::string(reinterpret_cast<char*>(out.data()), size);
    };
    std::string bad_text = png_chunk("tEXt", std::string("Software\0scanner", 16));
    bad_text[bad_text.size() - 1] = static_cast<char>(bad_text.back() ^ 1);
    write_bytes(dir.file("text-crc.png"),
                png_signature + ihdr(W, H) + bad_text + png_chunk("IDAT", packed(png_rows(H))) + png_chunk("IEND", ""));
    const auto png = load_gray_image(dir.file("text-crc.png"));
    EXPECT_EQ(testing_support::pixel(*png, W - 1, H - 1), static_cast<std::uint8_t>(value(W - 1, H - 1)));

    const struct {
        const char* name;
        std::string idat;
        const char* reason;
    } damaged[] = {
        {"a row more than the image has", packed(png_rows(H + 1)), "Too much image data"},
        {"bytes after the compressed stream", packed(png_rows(H)) + "junkjunk", "Extra compressed data"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        write_bytes(dir.file("damaged.png"), png_signature + ihdr(W, H) + png_chunk("IDAT", d.idat) + png_chunk("IEND", ""));
        expect_refused(dir.file("damaged.png"), std::string("corrupt or truncated PNG: IDAT: ") + d.reason);
    }
}

// A little-endian, uncompressed 8-bit gray TIFF by hand: one strip of
// width x height bytes announced, `present` of them in the file.
std::string hand_made_tiff(std::uint32_t width, std::uint32_t height, std::size_t present) {
    const auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    const auto u32 = [&](std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)) + u16(static_cast<std::uint16_t>(v >> 16)); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        return u16(tag) + u16(type) + u32(1) + (type == TIFF_SHORT ? u16(static_cast<std::uint16_t>(value)) + u16(0) : u32(value));
    };
    const std::uint32_t entries = 9;
    const std::uint32_t data_offset = 8 + 2 + entries * 12 + 4;
    std::string file = std::string("II*\0", 4) + u32(8) + u16(entries);
    file += entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, width);
    file += entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, height);
    file += entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8);
    file += entry(TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_NONE);
    file += entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK);
    file += entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, data_offset);
    file += entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1);
    file += entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, height);
    file += entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, width * height);
    file += u32(0);
    return file + std::string(present, '\x7f');
}

TEST(ImageLoader, UncompressedTiffMustHoldAllItsRows) {
    temp_dir dir;
    write_bytes(dir.file("whole.tif"), hand_made_tiff(W, H, std::size_t{W} * H));
    const auto image = load_gray_image(dir.file("whole.tif"));
    EXPECT_TRUE(image->reads_from_file());
    EXPECT_EQ(testing_support::pixel(*image, W - 1, H - 1), 0x7f);
    write_bytes(dir.file("cut.tif"), hand_made_tiff(W, H, std::size_t{W} * H - 1));
    expect_refused(dir.file("cut.tif"), "truncated");
}

// Two uncompressed strips stored in the file in reverse order: the rows are
// read from where each strip lies.
TEST(ImageLoader, StripsOutOfOrderAreReadWhereTheyLie) {
    constexpr std::uint32_t w = 37, h = 10, half = h / 2;
    const auto value = [](std::uint32_t x, std::uint32_t y) { return static_cast<char>((x * 3 + y * 5) % 251); };
    const auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    const auto u32 = [&](std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)) + u16(static_cast<std::uint16_t>(v >> 16)); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        return u16(tag) + u16(type) + u32(count) + (type == TIFF_SHORT ? u16(static_cast<std::uint16_t>(value)) + u16(0) : u32(value));
    };
    const std::uint32_t entries = 9;
    const std::uint32_t arrays = 8 + 2 + entries * 12 + 4;  // offsets, then byte counts
    const std::uint32_t second_strip = arrays + 16;          // rows half..h-1 come first in the file
    const std::uint32_t first_strip = second_strip + half * w;
    std::string file = std::string("II*\0", 4) + u32(8) + u16(entries);
    file += entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, w);
    file += entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, h);
    file += entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8);
    file += entry(TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE);
    file += entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK);
    file += entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, 2, arrays);
    file += entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1);
    file += entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, half);
    file += entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 2, arrays + 8);
    file += u32(0);
    file += u32(first_strip) + u32(second_strip) + u32(half * w) + u32(half * w);
    for (std::uint32_t y : {half, 0u}) {
        for (std::uint32_t r = 0; r < half; ++r) {
            for (std::uint32_t x = 0; x < w; ++x) file += value(x, y + r);
        }
    }
    temp_dir dir;
    write_bytes(dir.file("reversed.tif"), file);
    const auto image = load_gray_image(dir.file("reversed.tif"));
    ASSERT_TRUE(image->reads_from_file());
    std::vector<std::uint8_t> all(std::size_t{w} * h);
    image->read_block(0, 0, static_cast<int>(w), static_cast<int>(h), all.data());
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            ASSERT_EQ(all[y * w + x], static_cast<std::uint8_t>(value(x, y))) << x << "," << y;
            ASSERT_EQ(testing_support::pixel(*image, x, static_cast<int>(y)), static_cast<std::uint8_t>(value(x, y))) << x << "," << y;
        }
    }
}

TEST(ImageLoader, RefusesTiffLayoutsItCannotRead) {
    temp_dir dir;
    {
        TIFF* tif = TIFFOpen(dir.file("four.tif").c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(4));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK));
        std::uint8_t line[4] = {};
        TIFFWriteScanline(tif, line, 0, 0);
        TIFFWriteScanline(tif, line, 1, 0);
        TIFFClose(tif);
    }
    expect_refused(dir.file("four.tif"), "4 bits per sample");
    {
        TIFF* tif = TIFFOpen(dir.file("huge.tif").c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 30000u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 30000u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
        std::vector<std::uint8_t> line(30000, 0);
        TIFFWriteScanline(tif, line.data(), 0, 0);
        TIFFClose(tif);
    }
    expect_refused(dir.file("huge.tif"), "larger than the 24000 x 24000");
}

TEST(ImageLoader, RefusesBrokenPgmFiles) {
    temp_dir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("P5\n4 2\n255\n") + std::string(7, 'x'), "truncated"},
        {std::string("P5\n4 2\n65535\n") + std::string(15, 'x'), "truncated"},
        {"P5\n4 2\n255", "not followed by pixel data"},
        {"P5\n4", "ends before its height"},
        {"P5\nfour 2\n255\n", "no valid width"},
        {"P5\n4 2\n0\n", "maximum value 0"},
        {"P5\n4 2\n70000\n", "maximum value 70000"},
        {"P5\n0 2\n255\n", "no pixels"},
        {"P5\n24001 2\n255\n", "larger than the 24000 x 24000"},
        {"P5\n30000 30000\n255\n\x01\x02", "larger than the 24000 x 24000"},
        {"P5\n99999999999999999999 2\n255\n", "larger than the 24000 x 24000"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first.substr(0, 24));
        const std::string path = dir.file("bad" + std::to_string(i) + ".pgm");
        write_bytes(path, cases[i].first);
        expect_refused(path, cases[i].second);
    }
}

TEST(GrayImage, FromPixelsChecksItsSize) {
    EXPECT_THROW(gray_image::from_pixels(3, 2, std::vector<std::uint8_t>(5)), std::invalid_argument);
    EXPECT_THROW(gray_image::from_pixels(0, 2, {}), std::invalid_argument);
    EXPECT_THROW(gray_image::from_pixels(24001, 1, std::vector<std::uint8_t>(24001)), std::invalid_argument);
    const auto image = gray_image::from_pixels(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(testing_support::pixel(*image, 0, 1), 4);
    EXPECT_EQ(testing_support::pixel(*image, 2, 0), 3);
    EXPECT_FALSE(image->reads_from_file());
}

}  // namespace
}  // namespace tovelandrix::testing

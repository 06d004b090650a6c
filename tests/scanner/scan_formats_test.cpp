// The scan files multifunction machines send, made by tools nobody here
// wrote (libjpeg-turbo's cjpeg/djpeg, libtiff's tiffcp, img2pdf, Ghostscript,
// qpdf): each loads to the pixels the outside tool says it holds, and every
// damaged or unusable one is refused with one clear error.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gray_image.h"
#include "pdf_builder.h"
#include "test_files.h"

namespace tovelandrix::testing {
namespace {

using host::gray_image;
using host::image_load_error;
using host::image_load_options;
using host::load_gray_image;

constexpr int W = 167;  // rows of bits end inside a byte; large enough that Ghostscript keeps the image an object
constexpr int H = 95;

bool have_tool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

#define REQUIRE_TOOL(name) \
    if (!have_tool(name)) GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)"

void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A gray test picture: blocks of several levels and a few hard edges.
std::vector<std::uint8_t> gray_picture() {
    std::vector<std::uint8_t> p(std::size_t{W} * H);
    std::mt19937 rng(5);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int block = (x / 9 + y / 7) % 4;
            p[std::size_t(y) * W + x] = static_cast<std::uint8_t>(30 + 60 * block + rng() % 8);
        }
    }
    return p;
}

// Black and white blocks with edges on odd columns: 1 marks black.
std::vector<bool> black_picture() {
    std::vector<bool> b(std::size_t{W} * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) b[std::size_t(y) * W + x] = ((x + 3) / 7 + (y + 2) / 5) % 3 == 0 || x == W - 1;
    }
    return b;
}

std::vector<std::uint8_t> gray_of(const std::vector<bool>& black) {
    std::vector<std::uint8_t> g(black.size());
    for (std::size_t i = 0; i < black.size(); ++i) g[i] = black[i] ? 0 : 255;
    return g;
}

void write_pgm(const std::string& path, const std::vector<std::uint8_t>& p, int width = W, int height = H) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
}

// Reads a binary PGM or PPM as djpeg writes it, as gray: a colour pixel
// becomes its lightest channel (a colour print's fringes are not toner).
std::vector<std::uint8_t> read_pnm_gray(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    EXPECT_TRUE(magic == "P5" || magic == "P6") << magic;
    EXPECT_EQ(maxval, 255);
    const std::size_t channels = magic == "P6" ? 3 : 1;
    std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * channels);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    std::vector<std::uint8_t> p(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < p.size(); ++i) {
        for (std::size_t c = 0; c < channels; ++c) p[i] = std::max(p[i], samples[i * channels + c]);
    }
    return p;
}

// A 1-bit TIFF of the black picture, one strip, through libtiff.
void write_bilevel_tiff(const std::string& path, const std::vector<bool>& black, bool min_is_white,
                        std::optional<float> dpi = 600.0f) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, min_is_white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, H);
    if (dpi) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, *dpi);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, *dpi);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<std::uint8_t> row((W + 7) / 8);
    for (int y = 0; y < H; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < W; ++x) {
            const bool one = black[std::size_t(y) * W + x] == min_is_white;
            if (one) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

void write_gray_png(const std::string& path, const std::vector<std::uint8_t>& p, std::optional<std::uint32_t> ppm = 23622) {
    png_options options;
    options.pixels_per_unit = ppm;
    write_png(path, W, H, std::vector<std::uint16_t>(p.begin(), p.end()), options);
}

std::vector<std::uint8_t> pixels_of(const gray_image& image) {
    std::vector<std::uint8_t> p(std::size_t(image.width()) * std::size_t(image.height()));
    image.read_block(0, 0, image.width(), image.height(), p.data());
    return p;
}

void expect_same_pixels(const std::shared_ptr<const gray_image>& image, const std::vector<std::uint8_t>& expected) {
    ASSERT_EQ(image->width(), W);
    ASSERT_EQ(image->height(), H);
    const std::vector<std::uint8_t> got = pixels_of(*image);
    int wrong = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i] && ++wrong <= 3) {
            ADD_FAILURE() << "pixel (" << i % W << ", " << i / W << ") is " << int(got[i]) << ", expected " << int(expected[i]);
        }
    }
    EXPECT_EQ(wrong, 0);
}

std::shared_ptr<const gray_image> load_page(const std::string& path, int page, bool assume = false) {
    image_load_options options;
    options.page = page;
    options.assume_600dpi = assume;
    return load_gray_image(path, options);
}

void expect_refused(const std::string& path, const std::string& reason, int page = 1) {
    try {
        load_page(path, page);
        ADD_FAILURE() << path << " was accepted";
    } catch (const image_load_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << "message: " << message << "\nexpected: " << reason;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// The JFIF density fields of a JPEG written by cjpeg (APP0 right after SOI).
std::string with_jfif_density(std::string jpeg, int unit, int x, int y) {
    EXPECT_EQ(jpeg.compare(6, 5, std::string("JFIF\0", 5)), 0);
    jpeg[13] = static_cast<char>(unit);
    jpeg[14] = static_cast<char>(x >> 8);
    jpeg[15] = static_cast<char>(x & 0xFF);
    jpeg[16] = static_cast<char>(y >> 8);
    jpeg[17] = static_cast<char>(y & 0xFF);
    return jpeg;
}

// An EXIF block (APP1) stating x and y resolution in the given unit (2
// inches, 3 centimetres), in either byte order.
std::string exif_segment(bool big_endian, std::uint32_t x, std::uint32_t y, std::uint16_t unit) {
    std::string tiff;
    const auto u16 = [&](std::uint32_t v) {
        const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
        tiff += big_endian ? std::string{b[1], b[0]} : std::string{b[0], b[1]};
    };
    const auto u32 = [&](std::uint32_t v) {
        if (big_endian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    tiff += big_endian ? "MM" : "II";
    u16(42);
    u32(8);
    u16(3);
    const std::uint32_t rationals = 8 + 2 + 3 * 12 + 4;
    u16(282); u16(5); u32(1); u32(rationals);
    u16(283); u16(5); u32(1); u32(rationals + 8);
    u16(296); u16(3); u32(1); u16(unit); u16(0);
    u32(0);
    u32(x); u32(1);
    u32(y); u32(1);
    const std::string data = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = data.size() + 2;
    return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + data;
}

// --- JPEG ---

TEST(ScanFormats, JpegDecodesAsDjpegDecodesIt) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    temp_dir dir;
    write_pgm(dir.file("in.pgm"), gray_picture());
    // A colour picture whose channels differ, as a PPM.
    {
        const std::vector<std::uint8_t> g = gray_picture();
        std::ofstream out(dir.file("in.ppm"), std::ios::binary);
        out << "P6\n" << W << " " << H << "\n255\n";
        for (std::size_t i = 0; i < g.size(); ++i) {
            out.put(static_cast<char>(g[i])).put(static_cast<char>(255 - g[i])).put(static_cast<char>(g[i] / 2));
        }
    }
    const struct {
        const char* name;
        const char* options;
        const char* input;
    } cases[] = {
        {"gray baseline q90", "-grayscale -quality 90", "in.pgm"},
        {"gray progressive q75", "-grayscale -progressive -quality 75", "in.pgm"},
        {"colour YCbCr 4:2:0 q85", "-quality 85", "in.ppm"},
        {"colour progressive 4:4:4", "-progressive -sample 1x1 -quality 95", "in.ppm"},
        {"colour stored as RGB", "-rgb -quality 90", "in.ppm"},
        {"restart intervals", "-grayscale -restart 1", "in.pgm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = dir.file("scan.jpg");
        run(std::string("cjpeg ") + c.options + " -outfile " + jpeg + " " + dir.file(c.input));
        run("djpeg -pnm -outfile " + dir.file("djpeg.pnm") + " " + jpeg);
        const auto image = load_gray_image(jpeg);
        EXPECT_FALSE(image->bilevel());
        expect_same_pixels(image, read_pnm_gray(dir.file("djpeg.pnm")));
    }
}

TEST(ScanFormats, JpegDensityIsTheResolution) {
    REQUIRE_TOOL("cjpeg");
    temp_dir dir;
    write_pgm(dir.file("in.pgm"), gray_picture());
    run("cjpeg -grayscale -outfile " + dir.file("plain.jpg") + " " + dir.file("in.pgm"));
    const std::string plain = read_bytes(dir.file("plain.jpg"));
    const struct {
        const char* name;
        int unit, x, y;
        bool accepted;
        const char* named;
    } cases[] = {
        {"no units (aspect ratio)", 0, 1, 1, true, ""},
        {"600 dpi", 1, 600, 600, true, ""},
        {"236 dots/cm (599.44 dpi)", 2, 236, 236, true, ""},
        {"300 dpi", 1, 300, 300, false, "300 x 300 dpi"},
        {"600 x 300 dpi", 1, 600, 300, false, "600 x 300 dpi"},
        {"118 dots/cm", 2, 118, 118, false, "299.72"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("density.jpg");
        write_bytes(path, with_jfif_density(plain, c.unit, c.x, c.y));
        if (c.accepted) {
            EXPECT_EQ(load_gray_image(path)->width(), W);
        } else {
            expect_refused(path, c.named);
            EXPECT_EQ(load_page(path, 1, true)->width(), W) << "taken as 600 dpi when asked";
        }
    }

    // Without a JFIF density, the EXIF resolution counts.
    const std::string no_density = with_jfif_density(plain, 0, 1, 1);
    const struct {
        const char* name;
        bool big_endian;
        std::uint32_t x, y;
        std::uint16_t unit;
        bool accepted;
    } exif_cases[] = {
        {"EXIF 600 dpi, Intel order", false, 600, 600, 2, true},
        {"EXIF 600 dpi, Motorola order", true, 600, 600, 2, true},
        {"EXIF 300 dpi", false, 300, 300, 2, false},
        {"EXIF 300 dpi, Motorola order", true, 300, 300, 2, false},
        {"EXIF 236 dots/cm", true, 236, 236, 3, true},
        {"EXIF 72 without unit", false, 72, 72, 1, true},
    };
    for (const auto& c : exif_cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("exif.jpg");
        write_bytes(path, no_density.substr(0, 2) + exif_segment(c.big_endian, c.x, c.y, c.unit) + no_density.substr(2));
        if (c.accepted) {
            EXPECT_EQ(load_gray_image(path)->width(), W);
        } else {
            expect_refused(path, "300 x 300 dpi");
        }
    }
}

TEST(ScanFormats, BrokenJpegIsAnErrorNeverGrayFill) {
    REQUIRE_TOOL("cjpeg");
    temp_dir dir;
    write_pgm(dir.file("in.pgm"), gray_picture());
    run("cjpeg -grayscale -outfile " + dir.file("good.jpg") + " " + dir.file("in.pgm"));
    run("cjpeg -grayscale -progressive -outfile " + dir.file("prog.jpg") + " " + dir.file("in.pgm"));
    const std::string good = read_bytes(dir.file("good.jpg"));
    const std::string prog = read_bytes(dir.file("prog.jpg"));

    write_bytes(dir.file("cut.jpg"), good.substr(0, good.size() * 2 / 3));
    expect_refused(dir.file("cut.jpg"), "corrupt or truncated JPEG");
    write_bytes(dir.file("cut-progressive.jpg"), prog.substr(0, prog.size() * 2 / 3));
    expect_refused(dir.file("cut-progressive.jpg"), "corrupt or truncated JPEG");
    std::string garbled = good;
    for (std::size_t i = garbled.size() / 2; i < garbled.size() / 2 + 40; ++i) garbled[i] = static_cast<char>(0xA5);
    write_bytes(dir.file("garbled.jpg"), garbled);
    expect_refused(dir.file("garbled.jpg"), "corrupt or truncated JPEG");
    write_bytes(dir.file("header-only.jpg"), good.substr(0, 20));
    expect_refused(dir.file("header-only.jpg"), "corrupt or truncated JPEG");

    // 60000 x 60000 in the frame header: refused before anything is decoded.
    std::string huge = good;
    const std::size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (std::size_t at : {sof + 5, sof + 7}) {
        huge[at] = static_cast<char>(60000 >> 8);
        huge[at + 1] = static_cast<char>(60000 & 0xFF);
    }
    write_bytes(dir.file("huge.jpg"), huge);
    expect_refused(dir.file("huge.jpg"), "60000 x 60000");

    // One page only.
    expect_refused(dir.file("good.jpg"), "page 2 asked for, but the file holds one page", 2);
}

TEST(ScanFormats, CmykJpegIsRefused) {
    REQUIRE_TOOL("gs");
    temp_dir dir;
    run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=jpegcmyk -r72 -g64x48 -sOutputFile=" + dir.file("cmyk.jpg") +
        " -c \"0.2 0.5 0 0 setcmykcolor 0 0 30 30 rectfill showpage\"");
    expect_refused(dir.file("cmyk.jpg"), "CMYK JPEG is not supported");
}

// --- TIFF ---

TEST(ScanFormats, BilevelTiffInEveryCodingGivesBlackAndWhite) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    const std::vector<std::uint8_t> expected = gray_of(black);
    for (const bool min_is_white : {true, false}) {
        const std::string raw = dir.file(min_is_white ? "white.tif" : "black.tif");
        write_bilevel_tiff(raw, black, min_is_white);
        for (const char* coding : {"none", "packbits", "g3", "g3:2d:fill", "g4"}) {
            SCOPED_TRACE(std::string(min_is_white ? "min-is-white " : "min-is-black ") + coding);
            const std::string coded = dir.file("coded.tif");
            run(std::string("tiffcp -c ") + coding + " -r 16 " + raw + " " + coded);
            const auto image = load_gray_image(coded);
            EXPECT_TRUE(image->bilevel());
            expect_same_pixels(image, expected);
        }
    }
}

TEST(ScanFormats, BilevelTiffWhoseStripsLieIsRefused) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    write_bilevel_tiff(dir.file("raw.tif"), black_picture(), true);
    run("tiffcp -c g4 " + dir.file("raw.tif") + " " + dir.file("g4.tif"));
    const std::string g4 = read_bytes(dir.file("g4.tif"));
    TIFF* tif = TIFFOpen(dir.file("g4.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    const std::uint64_t offset = offsets[0];
    const std::uint64_t count = counts[0];
    TIFFClose(tif);
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const auto replaced = [&](std::uint64_t value, std::uint32_t by) {
        std::string bytes = g4;
        const std::size_t at = bytes.find(le32(static_cast<std::uint32_t>(value)), 8);
        EXPECT_NE(at, std::string::npos);
        bytes.replace(at, 4, le32(by));
        return bytes;
    };
    write_bytes(dir.file("count-beyond-file.tif"), replaced(count, static_cast<std::uint32_t>(g4.size()) * 4));
    expect_refused(dir.file("count-beyond-file.tif"), "TIFF");
    write_bytes(dir.file("offset-beyond-file.tif"), replaced(offset, static_cast<std::uint32_t>(g4.size()) + 1000));
    expect_refused(dir.file("offset-beyond-file.tif"), "TIFF");
    // A G4 stream that stops after a few rows: the rest of the strip is no
    // white paper, it is missing.
    std::string short_stream = g4;
    for (std::uint64_t i = offset + count / 3; i < offset + count; ++i) short_stream[i] = '\0';
    write_bytes(dir.file("short.tif"), short_stream);
    expect_refused(dir.file("short.tif"), "corrupt or truncated TIFF");
}

TEST(ScanFormats, JpegCompressedColourTiff) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<std::uint8_t> g = gray_picture();
    tiff_options options;
    options.photometric = PHOTOMETRIC_RGB;
    options.samples_per_pixel = 3;
    options.rows_per_strip = H;
    std::vector<std::uint16_t> rgb;
    for (std::uint8_t v : g) rgb.insert(rgb.end(), {v, v, v});
    write_tiff(dir.file("rgb.tif"), W, H, rgb, options);
    for (const char* coding : {"jpeg:95", "jpeg:r:95"}) {  // YCbCr subsampled, and RGB
        SCOPED_TRACE(coding);
        run(std::string("tiffcp -c ") + coding + " -r 16 " + dir.file("rgb.tif") + " " + dir.file("jpeg.tif"));
        const auto image = load_gray_image(dir.file("jpeg.tif"));
        const std::vector<std::uint8_t> got = pixels_of(*image);
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(g[i])));
        EXPECT_LE(worst, 12) << "JPEG at quality 95 stays close to the picture";
    }
}

TEST(ScanFormats, TiffPagesAreAddressedFromOne) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    std::vector<bool> inverse(black.size());
    for (std::size_t i = 0; i < black.size(); ++i) inverse[i] = !black[i];
    write_bilevel_tiff(dir.file("a.tif"), black, true);
    write_bilevel_tiff(dir.file("b.tif"), inverse, false);
    run("tiffcp -c g4 " + dir.file("a.tif") + " " + dir.file("b.tif") + " " + dir.file("two.tif"));
    expect_same_pixels(load_page(dir.file("two.tif"), 1), gray_of(black));
    expect_same_pixels(load_page(dir.file("two.tif"), 2), gray_of(inverse));
    expect_refused(dir.file("two.tif"), "page 3 asked for, but the file holds 2 pages", 3);
}

// --- PDF ---

TEST(ScanFormats, PdfImagesAreTheFilesPixels) {
    REQUIRE_TOOL("img2pdf");
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("cjpeg");
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    write_gray_png(dir.file("gray.png"), gray);
    run("img2pdf -o " + dir.file("flate.pdf") + " " + dir.file("gray.png"));
    auto flate = load_gray_image(dir.file("flate.pdf"));
    EXPECT_FALSE(flate->bilevel());
    expect_same_pixels(flate, gray);

    const std::vector<bool> black = black_picture();
    write_bilevel_tiff(dir.file("raw.tif"), black, true);
    run("tiffcp -c g4 " + dir.file("raw.tif") + " " + dir.file("g4.tif"));
    run("img2pdf -o " + dir.file("ccitt.pdf") + " " + dir.file("g4.tif"));
    auto ccitt = load_gray_image(dir.file("ccitt.pdf"));
    EXPECT_TRUE(ccitt->bilevel());
    expect_same_pixels(ccitt, gray_of(black));

    write_pgm(dir.file("in.pgm"), gray);
    run("cjpeg -grayscale -quality 90 -outfile " + dir.file("plain.jpg") + " " + dir.file("in.pgm"));
    write_bytes(dir.file("600.jpg"), with_jfif_density(read_bytes(dir.file("plain.jpg")), 1, 600, 600));
    run("img2pdf -o " + dir.file("dct.pdf") + " " + dir.file("600.jpg"));
    expect_same_pixels(load_gray_image(dir.file("dct.pdf")), pixels_of(*load_gray_image(dir.file("600.jpg"))));

    // The same image at 300 dpi is refused for its resolution.
    write_gray_png(dir.file("300.png"), gray, 11811);
    run("img2pdf -o " + dir.file("300.pdf") + " " + dir.file("300.png"));
    expect_refused(dir.file("300.pdf"), "300");
    EXPECT_EQ(load_page(dir.file("300.pdf"), 1, true)->width(), W);

    // Pages.
    run("img2pdf -o " + dir.file("two.pdf") + " " + dir.file("gray.png") + " " + dir.file("g4.tif"));
    expect_same_pixels(load_page(dir.file("two.pdf"), 2), gray_of(black));
    expect_refused(dir.file("two.pdf"), "page 3 asked for, but the file holds 2 pages", 3);
}

TEST(ScanFormats, PdfRewrittenByGhostscriptKeepsItsPixels) {
    REQUIRE_TOOL("img2pdf");
    REQUIRE_TOOL("gs");
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    write_gray_png(dir.file("gray.png"), gray);
    run("img2pdf -o " + dir.file("in.pdf") + " " + dir.file("gray.png"));
    run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoFilterGrayImages=false -dGrayImageFilter=/FlateEncode "
        "-dDownsampleGrayImages=false -sOutputFile=" + dir.file("gs.pdf") + " " + dir.file("in.pdf"));
    expect_same_pixels(load_gray_image(dir.file("gs.pdf")), gray);

    // A chart printed to PDF: vector paths, no scan.
    run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + dir.file("vector.pdf") +
        " -c \"newpath 100 100 moveto 200 0 rlineto 0 300 rlineto closepath fill showpage\"");
    expect_refused(dir.file("vector.pdf"), "holds no scanned image: print the chart and scan it");
}

// The coded data of a TIFF of one strip, as libtiff wrote it.
std::string only_strip(const std::string& path) {
    std::string data;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (tif == nullptr) return data;
    EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
    data.resize(static_cast<std::size_t>(TIFFRawStripSize64(tif, 0)));
    EXPECT_EQ(TIFFReadRawStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())), static_cast<tmsize_t>(data.size()));
    TIFFClose(tif);
    return data;
}

// Group 3 fax data from libtiff (with end-of-line codes), one- and
// two-dimensional, in a PDF whose CCITTFaxDecode parameters describe it.
TEST(ScanFormats, CcittGroup3InPdf) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    write_bilevel_tiff(dir.file("raw.tif"), black, true);
    const double pt_w = W * 72.0 / 600.0, pt_h = H * 72.0 / 600.0;
    const std::string cm = std::to_string(pt_w) + " 0 0 " + std::to_string(pt_h) + " 0 0 cm";
    const struct {
        const char* coding;
        const char* parms;
    } cases[] = {{"g3", "/K 0 /EndOfLine true"}, {"g3:2d", "/K 1 /EndOfLine true"}, {"g3:fill", "/K 0 /EndOfLine true /EncodedByteAlign true"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coding);
        run(std::string("tiffcp -c ") + c.coding + " -r " + std::to_string(H) + " " + dir.file("raw.tif") + " " + dir.file("g3.tif"));
        // BlackIs1 with an inverting /Decode, as some writers pair them.
        write_bytes(dir.file("g3.pdf"),
                    pdf_file(one_page_pdf(pt_w, pt_h, "q " + cm + " /Im0 Do Q", "/Im0 5 0 R",
                                          {pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) +
                                                          " /Height " + std::to_string(H) +
                                                          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]"
                                                          " /Filter /CCITTFaxDecode /DecodeParms << " + c.parms +
                                                          " /BlackIs1 true /Columns " + std::to_string(W) + " /Rows " +
                                                          std::to_string(H) + " >>",
                                                      only_strip(dir.file("g3.tif")))})));
        const auto image = load_gray_image(dir.file("g3.pdf"));
        EXPECT_TRUE(image->bilevel());
        expect_same_pixels(image, gray_of(black));
    }
}

TEST(ScanFormats, Jbig2ImageInPdf) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    write_bilevel_tiff(dir.file("raw.tif"), black, true);
    run("tiffcp -c g4 -r " + std::to_string(H) + " " + dir.file("raw.tif") + " " + dir.file("g4.tif"));
    // The Group 4 strip libtiff wrote is the MMR data of a JBIG2 generic region.
    const std::string g4 = only_strip(dir.file("g4.tif"));
    const std::string jbig2 = jbig2_mmr_page(W, H, g4);
    const double pt_w = W * 72.0 / 600.0, pt_h = H * 72.0 / 600.0;
    const std::string cm = std::to_string(pt_w) + " 0 0 " + std::to_string(pt_h) + " 0 0 cm";
    write_bytes(dir.file("jbig2.pdf"),
                pdf_file(one_page_pdf(pt_w, pt_h, "q " + cm + " /Im0 Do Q", "/Im0 5 0 R",
                                      {pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) +
                                                      " /Height " + std::to_string(H) +
                                                      " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                                  jbig2)})));
    const auto image = load_gray_image(dir.file("jbig2.pdf"));
    EXPECT_TRUE(image->bilevel());
    expect_same_pixels(image, gray_of(black));

    // Cut short: an error, not white rows.
    write_bytes(dir.file("short-jbig2.pdf"),
                pdf_file(one_page_pdf(pt_w, pt_h, "q " + cm + " /Im0 Do Q", "/Im0 5 0 R",
                                      {pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) +
                                                      " /Height " + std::to_string(H) +
                                                      " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                                  jbig2.substr(0, jbig2.size() - 20))})));
    expect_refused(dir.file("short-jbig2.pdf"), "JBIG2");
}

// An uncompressed gray image XObject of the rows [y0, y0 + rows) of the picture.
std::string gray_image_object(const std::vector<std::uint8_t>& p, int y0, int rows, const std::string& extra = "") {
    const std::string data(reinterpret_cast<const char*>(p.data()) + std::size_t(y0) * W, std::size_t(rows) * W);
    return pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(rows) +
                          " /ColorSpace /DeviceGray /BitsPerComponent 8" + extra,
                      data);
}

std::string placed(double scale_w, double scale_h, double x, double y, const std::string& name) {
    return "q " + std::to_string(scale_w) + " 0 0 " + std::to_string(scale_h) + " " + std::to_string(x) + " " +
           std::to_string(y) + " cm /" + name + " Do Q\n";
}

// A colour test picture, R G B per pixel, whose channels differ so that
// whichever channel is the lightest shows.
std::vector<std::uint8_t> colour_picture() {
    const std::vector<std::uint8_t> g = gray_picture();
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < g.size(); ++i) {
        rgb.push_back(g[i]);
        rgb.push_back(static_cast<std::uint8_t>(255 - g[i]));
        rgb.push_back(static_cast<std::uint8_t>((i * 37) % 256));
    }
    return rgb;
}

// zlib's deflate of the bytes, as a PDF's FlateDecode holds them.
std::string deflated(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                        static_cast<uLong>(bytes.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

std::string as_string(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A page showing one image object (object 5) at 600 dpi, its first row at the
// top, rows pixels high.
std::vector<std::string> page_of_image(const std::string& image, int rows = H, const std::vector<std::string>& more = {}) {
    const double in = 72.0 / 600.0;
    std::vector<std::string> objects{image};
    objects.insert(objects.end(), more.begin(), more.end());
    return one_page_pdf(W * in, rows * in, "q " + std::to_string(W * in) + " 0 0 " + std::to_string(rows * in) + " 0 0 cm /Im Do Q",
                        "/Im 5 0 R", objects);
}

std::string image_entries(int rows, const std::string& more) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(rows) + " " + more;
}

// A colour scan saved as PDF: its gray values are those of a PNG of the same
// pixels (Flate), or of the JPEG data decoded by djpeg (DCT), each pixel its
// lightest channel.
TEST(ScanFormats, PdfColourImagesReadAsTheirPng) {
    temp_dir dir;
    const std::vector<std::uint8_t> rgb = colour_picture();
    png_options colour;
    colour.colour_type = PNG_COLOR_TYPE_RGB;
    colour.pixels_per_unit = 23622;
    write_png(dir.file("rgb.png"), W, H, std::vector<std::uint16_t>(rgb.begin(), rgb.end()), colour);
    const std::vector<std::uint8_t> png_gray = pixels_of(*load_gray_image(dir.file("rgb.png")));

    write_bytes(dir.file("flate.pdf"),
                pdf_file(page_of_image(pdf_stream(image_entries(H, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"),
                                                  deflated(as_string(rgb))))));
    const auto flate = load_gray_image(dir.file("flate.pdf"));
    EXPECT_FALSE(flate->bilevel());
    expect_same_pixels(flate, png_gray);

    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    {
        std::ofstream out(dir.file("in.ppm"), std::ios::binary);
        out << "P6\n" << W << " " << H << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    for (const char* options : {"-quality 90", "-rgb -quality 90"}) {
        SCOPED_TRACE(options);
        run(std::string("cjpeg ") + options + " -outfile " + dir.file("rgb.jpg") + " " + dir.file("in.ppm"));
        run("djpeg -pnm -outfile " + dir.file("djpeg.pnm") + " " + dir.file("rgb.jpg"));
        write_gray_png(dir.file("djpeg.png"), read_pnm_gray(dir.file("djpeg.pnm")));
        write_bytes(dir.file("dct.pdf"),
                    pdf_file(page_of_image(pdf_stream(image_entries(H, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
                                                      read_bytes(dir.file("rgb.jpg"))))));
        const auto dct = load_gray_image(dir.file("dct.pdf"));
        EXPECT_FALSE(dct->bilevel());
        expect_same_pixels(dct, pixels_of(*load_gray_image(dir.file("djpeg.png"))));
    }
}

// An Indexed image's colours are each their lightest channel (or their gray),
// an index past the last colour takes the last; a table too short for its
// colours, other index sizes and a /Decode that remaps indices are refused.
TEST(ScanFormats, PdfIndexedImagesReadTheirColoursLightestChannel) {
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    std::vector<std::uint8_t> indices(gray.size());
    for (std::size_t i = 0; i < gray.size(); ++i) indices[i] = static_cast<std::uint8_t>((gray[i] * 7 + i) % 40);  // 0..39
    const int colours = 32;  // indices 32..39 lie past the table
    std::string rgb_table, gray_table;
    for (int i = 0; i < colours; ++i) {
        rgb_table += static_cast<char>(i * 8);
        rgb_table += static_cast<char>(250 - i * 7);
        rgb_table += static_cast<char>((i * 53) % 256);
        gray_table += static_cast<char>(255 - i * 5);
    }
    const auto hex = [](const std::string& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string h = "<";
        for (const unsigned char b : bytes) h += {digits[b >> 4], digits[b & 15]};
        return h + ">";
    };
    const auto expected = [&](const std::string& table, int n) {
        std::vector<std::uint8_t> e(indices.size());
        for (std::size_t i = 0; i < e.size(); ++i) {
            const int k = std::min<int>(indices[i], colours - 1) * n;
            std::uint8_t v = 0;
            for (int c = 0; c < n; ++c) v = std::max(v, static_cast<std::uint8_t>(table[k + c]));
            e[i] = v;
        }
        return e;
    };
    const std::string data = deflated(as_string(indices));
    const std::string last = std::to_string(colours - 1);
    write_bytes(dir.file("rgb.pdf"),
                pdf_file(page_of_image(pdf_stream(image_entries(H, "/ColorSpace [/Indexed /DeviceRGB " + last + " " +
                                                                       hex(rgb_table) + "] /BitsPerComponent 8 /Filter /FlateDecode"),
                                                  data))));
    expect_same_pixels(load_gray_image(dir.file("rgb.pdf")), expected(rgb_table, 3));
    // The table in a stream of its own (object 6), over gray.
    write_bytes(dir.file("gray.pdf"),
                pdf_file(page_of_image(pdf_stream(image_entries(H, "/ColorSpace [/Indexed /DeviceGray " + last +
                                                                       " 6 0 R] /BitsPerComponent 8 /Filter /FlateDecode"),
                                                  data),
                                       H, {pdf_stream("", gray_table)})));
    expect_same_pixels(load_gray_image(dir.file("gray.pdf")), expected(gray_table, 1));

    const struct {
        const char* name;
        std::string entries;
        const char* named;
    } refused[] = {
        {"table too short", "/ColorSpace [/Indexed /DeviceRGB " + last + " " + hex(rgb_table.substr(3)) + "] /BitsPerComponent 8",
         "holds 93 bytes where its 32 colours need 96"},
        {"16-bit indices", "/ColorSpace [/Indexed /DeviceRGB " + last + " " + hex(rgb_table) + "] /BitsPerComponent 16",
         "16 bits per index"},
        {"indices remapped", "/ColorSpace [/Indexed /DeviceRGB " + last + " " + hex(rgb_table) + "] /BitsPerComponent 8 /Decode [255 0]",
         "remaps its indices"},
        {"CMYK table", "/ColorSpace [/Indexed /DeviceCMYK " + last + " " + hex(rgb_table + rgb_table) + "] /BitsPerComponent 8",
         "CMYK"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        write_bytes(dir.file("refused.pdf"), pdf_file(page_of_image(pdf_stream(image_entries(H, r.entries + " /Filter /FlateDecode"), data))));
        expect_refused(dir.file("refused.pdf"), r.named);
    }
}

// Bits of the picture, rows of (W + 7) / 8 bytes, most significant first:
// 1 where one_for_black says.
std::string packed_bits(const std::vector<bool>& black, bool one_for_black) {
    std::string bits(std::size_t((W + 7) / 8) * H, '\0');
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (black[std::size_t(y) * W + x] == one_for_black) bits[std::size_t(y) * ((W + 7) / 8) + x / 8] |= char(0x80 >> (x % 8));
        }
    }
    return bits;
}

std::vector<std::uint8_t> inverse_of(std::vector<std::uint8_t> p) {
    for (std::uint8_t& v : p) v = static_cast<std::uint8_t>(255 - v);
    return p;
}

// Reads a PGM or PPM as djpeg writes it, every sample as it is.
std::vector<std::uint8_t> read_pnm_samples(const std::string& path, int& channels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    channels = magic == "P6" ? 3 : 1;
    std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    return samples;
}

// Inverted samples with an inverting /Decode read as the samples without
// it, in every kind of image a page may hold: each component is inverted
// before a colour becomes its lightest channel. Other arrays are applied
// exactly (each component its own) or refused naming the array.
TEST(ScanFormats, PdfDecodeArrayInvertsEveryKindOfImage) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    const std::vector<std::uint8_t> rgb = colour_picture();
    std::vector<std::uint8_t> rgb_inverse = inverse_of(rgb), rgb_lightest(W * H), rgb_first_inverted(W * H);
    for (std::size_t i = 0; i < rgb_lightest.size(); ++i) {
        rgb_lightest[i] = std::max({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
        rgb_first_inverted[i] = std::max({std::uint8_t(255 - rgb[3 * i]), rgb[3 * i + 1], rgb[3 * i + 2]});
    }
    std::string gray16, gray16_inverse;
    for (std::uint8_t v : gray) {
        // v * 257 is exactly v at 8 bits; its inverse 65535 - v * 257 too.
        gray16 += {char(v), char(v)};
        gray16_inverse += {char(255 - v), char(255 - v)};
    }
    const std::vector<bool> black = black_picture();
    std::vector<bool> white(black.size());
    for (std::size_t i = 0; i < black.size(); ++i) white[i] = !black[i];
    const std::string g1 = "/ColorSpace /DeviceGray /BitsPerComponent 1 ";
    const std::string fax_parms = "/DecodeParms << /K -1 /Columns " + std::to_string(W) + " /Rows " + std::to_string(H) + " >>";
    write_bilevel_tiff(dir.file("white.tif"), white, true);
    run("tiffcp -c g4 -r " + std::to_string(H) + " " + dir.file("white.tif") + " " + dir.file("white-g4.tif"));
    const std::string white_g4 = only_strip(dir.file("white-g4.tif"));

    const struct {
        const char* name;
        std::string entries;  // without /Decode
        std::string data;     // of the inverted pixels (or as the array maps them)
        std::string decode;
        std::vector<std::uint8_t> expected;
    } applied[] = {
        {"gray, Flate", "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", deflated(as_string(inverse_of(gray))),
         "[1 0]", gray},
        {"gray, 16 bits", "/ColorSpace /DeviceGray /BitsPerComponent 16", gray16_inverse, "[1.0 0.0]", gray},
        {"gray, 16 bits, as it is", "/ColorSpace /DeviceGray /BitsPerComponent 16", gray16, "[0 1]", gray},
        {"RGB, Flate", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", deflated(as_string(rgb_inverse)),
         "[1 0 1 0 1 0]", rgb_lightest},
        {"RGB, red alone inverted", "/ColorSpace /DeviceRGB /BitsPerComponent 8", as_string(rgb), "[1 0 0 1 0 1]",
         rgb_first_inverted},
        {"bilevel samples", g1, packed_bits(black, true), "[1 0]", gray_of(black)},
        {"bilevel samples, as they are", g1, packed_bits(black, false), "[0 1]", gray_of(black)},
        {"image mask", "/ImageMask true", packed_bits(black, true), "[1 0]", gray_of(black)},
        {"CCITT", g1 + "/Filter /CCITTFaxDecode " + fax_parms, white_g4, "[1 0]", gray_of(black)},
        {"JBIG2", g1 + "/Filter /JBIG2Decode", jbig2_mmr_page(W, H, white_g4), "[1 0]", gray_of(black)},
    };
    for (const auto& c : applied) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file("decode.pdf"),
                    pdf_file(page_of_image(pdf_stream(image_entries(H, c.entries + " /Decode " + c.decode), c.data))));
        expect_same_pixels(load_gray_image(dir.file("decode.pdf")), c.expected);
    }

    // DCT: the inverted pixels' JPEG data as djpeg decodes it, each sample
    // inverted, then each pixel its lightest channel.
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    write_pgm(dir.file("inverse.pgm"), inverse_of(gray));
    {
        std::ofstream out(dir.file("inverse.ppm"), std::ios::binary);
        out << "P6\n" << W << " " << H << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb_inverse.data()), static_cast<std::streamsize>(rgb_inverse.size()));
    }
    for (const char* kind : {"pgm", "ppm"}) {
        SCOPED_TRACE(kind);
        const bool colour = std::string(kind) == "ppm";
        run("cjpeg -quality 90 -outfile " + dir.file("inverse.jpg") + " " + dir.file(std::string("inverse.") + kind));
        run("djpeg -pnm -outfile " + dir.file("djpeg.pnm") + " " + dir.file("inverse.jpg"));
        int channels = 0;
        const std::vector<std::uint8_t> samples = read_pnm_samples(dir.file("djpeg.pnm"), channels);
        ASSERT_EQ(channels, colour ? 3 : 1);
        std::vector<std::uint8_t> expected(W * H, 0);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            for (int k = 0; k < channels; ++k) expected[i] = std::max(expected[i], std::uint8_t(255 - samples[i * channels + k]));
        }
        const std::string space = colour ? "/DeviceRGB" : "/DeviceGray";
        const std::string decode = colour ? "[1 0 1 0 1 0]" : "[1 0]";
        write_bytes(dir.file("dct.pdf"),
                    pdf_file(page_of_image(pdf_stream(image_entries(H, "/ColorSpace " + space +
                                                                           " /BitsPerComponent 8 /Filter /DCTDecode /Decode " + decode),
                                                      read_bytes(dir.file("inverse.jpg"))))));
        expect_same_pixels(load_gray_image(dir.file("dct.pdf")), expected);
        // Decoded row by row into windows, and again for the rest.
        image_load_options windows;
        windows.keep_only = {{5, 6, 30, 20}};
        expect_same_pixels(load_gray_image(dir.file("dct.pdf"), windows), expected);
    }

    const struct {
        const char* name;
        std::string entries;
        std::string data;
        const char* named;
    } refused[] = {
        {"a range of gray", "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [0 0.5]", as_string(gray), "[ 0 0.5 ]"},
        {"one pair for RGB", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0]", as_string(rgb), "[ 1 0 ]"},
        {"bilevel samples of a range", g1 + "/Decode [0 2]", packed_bits(black, false), "[ 0 2 ]"},
        {"not an array", "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode 1", as_string(gray), "1 is not supported"},
        {"CCITT of a range", g1 + "/Filter /CCITTFaxDecode " + fax_parms + " /Decode [0.2 1]", white_g4, "[ 0.2 1 ]"},
        {"DCT, one component inverted", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Decode [1 0 0 1 0 1]",
         read_bytes(dir.file("inverse.jpg")), "[ 1 0 0 1 0 1 ]"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        write_bytes(dir.file("refused.pdf"), pdf_file(page_of_image(pdf_stream(image_entries(H, r.entries), r.data))));
        expect_refused(dir.file("refused.pdf"), std::string("the scanned image's /Decode array ") + r.named);
    }
}

// The picture turned a quarter counter-clockwise: H x W pixels, its last
// column the first row.
std::vector<std::uint8_t> turned_left(const std::vector<std::uint8_t>& p) {
    std::vector<std::uint8_t> t(p.size());
    for (int y = 0; y < W; ++y) {
        for (int x = 0; x < H; ++x) t[std::size_t(y) * H + x] = p[std::size_t(x) * W + (W - 1 - y)];
    }
    return t;
}

// The image's drawn size is its own matrix, times every form's /Matrix, times
// the page's: a form that scales is followed, in the right order. An image
// drawn turned is read as the page shows it.
TEST(ScanFormats, PdfFormMatrixScalesTheDrawnImage) {
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    const double in = 72.0 / 600.0;
    const double pw = W * in, ph = H * in;
    const auto form = [](const std::string& matrix, const std::string& draws, const std::string& content) {
        return pdf_stream("/Type /XObject /Subtype /Form /BBox [-5000 -5000 5000 5000] /Matrix [" + matrix +
                              "] /Resources << /XObject << " + draws + " >> >>",
                          content);
    };
    const struct {
        const char* name;
        std::string page;                  // the page's content, drawing /F
        std::vector<std::string> objects;  // object 5 is /F
        const char* refused;               // or nullptr when the picture loads
    } cases[] = {
        // Stretched twice as wide by the form, drawn rotated by the page: in
        // the wrong order the drawn size would be a quarter by four times.
        {"scaling form on a turned drawing", "q 0 1 -1 0 " + std::to_string(ph) + " 0 cm /F Do Q",
         {form("2 0 0 0.5 0 0", "/Im 6 0 R", placed(pw / 2, 2 * ph, 0, 0, "Im")), gray_image_object(gray, 0, H)},
         nullptr},
        {"form inside a form, each scaling one way", "q 1 0 0 1 3 4 cm /F Do Q",
         {form("2 0 0 1 0 0", "/G 6 0 R", "/G Do"), form("1 0 0 3 0 0", "/Im 7 0 R", placed(pw / 2, ph / 3, 0, 0, "Im")),
          gray_image_object(gray, 0, H)},
         nullptr},
        {"form doubling the size", "/F Do",
         {form("2 0 0 2 0 0", "/Im 6 0 R", placed(pw, ph, 0, 0, "Im")), gray_image_object(gray, 0, H)},
         "draws its scanned image at 300 x 300 dpi"},
        {"form shrinking one way", "/F Do",
         {form("1 0 0 0.5 0 0", "/Im 6 0 R", placed(pw, ph, 0, 0, "Im")), gray_image_object(gray, 0, H)},
         "draws its scanned image at 600 x 1200 dpi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file("form.pdf"), pdf_file(one_page_pdf(3 * pw, 3 * ph, c.page, "/F 5 0 R", c.objects)));
        if (c.refused != nullptr) {
            expect_refused(dir.file("form.pdf"), c.refused);
        } else if (c.page.find("0 1 -1 0") != std::string::npos) {
            const auto image = load_gray_image(dir.file("form.pdf"));
            ASSERT_EQ(image->width(), H);
            ASSERT_EQ(image->height(), W);
            EXPECT_EQ(pixels_of(*image), turned_left(gray));
        } else {
            expect_same_pixels(load_gray_image(dir.file("form.pdf")), gray);
        }
    }
}

// Each filter of an array takes the parameters at its place in the
// /DecodeParms array, and a single filter the first of an array.
TEST(ScanFormats, PdfFilterArraysPairEachFilterWithItsParameters) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    write_bilevel_tiff(dir.file("raw.tif"), black, true);
    run("tiffcp -c g4 -r " + std::to_string(H) + " " + dir.file("raw.tif") + " " + dir.file("g4.tif"));
    const std::string g4 = only_strip(dir.file("g4.tif"));
    const std::string fax = "<< /K -1 /BlackIs1 true /Columns " + std::to_string(W) + " /Rows " + std::to_string(H) + " >>";

    // Gray rows behind PNG predictors (filter type 0 in front of each row).
    const std::vector<std::uint8_t> gray = gray_picture();
    std::string predicted;
    for (int y = 0; y < H; ++y) predicted += '\0' + as_string(gray).substr(std::size_t(y) * W, W);
    const std::string predictor = "<< /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns " + std::to_string(W) + " >>";
    std::string hex;
    for (unsigned char c : deflated(predicted)) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    hex += '>';

    const std::string fax_bits = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] ";
    const std::string gray_bytes = "/ColorSpace /DeviceGray /BitsPerComponent 8 ";
    const struct {
        const char* name;
        std::string entries;
        std::string data;
        std::vector<std::uint8_t> expected;  // empty when refused
        const char* refused;
    } cases[] = {
        {"fax filter in an array", fax_bits + "/Filter [/CCITTFaxDecode] /DecodeParms [" + fax + "]", g4, gray_of(black), ""},
        {"one fax filter, its parameters in an array", fax_bits + "/Filter /CCITTFaxDecode /DecodeParms [" + fax + "]", g4,
         gray_of(black), ""},
        {"fax parameters at the wrong place", fax_bits + "/Filter [/CCITTFaxDecode] /DecodeParms [null " + fax + "]", g4, {},
         "CCITT data is 1728 x 0 pixels"},
        {"predictor with its Flate filter", gray_bytes + "/Filter [/FlateDecode] /DecodeParms [" + predictor + "]",
         deflated(predicted), gray, ""},
        {"predictor with the second of two filters",
         gray_bytes + "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null " + predictor + "]", hex, gray, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file("filters.pdf"), pdf_file(page_of_image(pdf_stream(image_entries(H, c.entries), c.data))));
        if (c.expected.empty()) {
            expect_refused(dir.file("filters.pdf"), c.refused);
        } else {
            expect_same_pixels(load_gray_image(dir.file("filters.pdf")), c.expected);
        }
    }
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A JBIG2 segment whose header takes its long forms: the page association
// in four bytes and, with more than four referred-to segments, their count
// in four bytes (with one byte of retain bits for up to seven) and their
// numbers in two bytes (the segment's own number is over 256).
std::string long_form_segment(std::uint32_t number, unsigned type, const std::vector<std::uint32_t>& referred,
                              const std::string& data) {
    std::string header = be32(number) + static_cast<char>(type | 0x40);
    if (referred.size() > 4) {
        header += be32(0xE0000000u | static_cast<std::uint32_t>(referred.size()));
        header += std::string((referred.size() + 8) / 8, '\0');
    } else {
        header += static_cast<char>(referred.size() << 5);
    }
    for (std::uint32_t r : referred) header += number <= 65536 ? be32(r).substr(2) : be32(r);
    return header + be32(1) + be32(static_cast<std::uint32_t>(data.size())) + data;
}

TEST(ScanFormats, Jbig2LongFormSegmentHeaders) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    write_bilevel_tiff(dir.file("raw.tif"), black, true);
    run("tiffcp -c g4 -r " + std::to_string(H) + " " + dir.file("raw.tif") + " " + dir.file("g4.tif"));
    const std::string region_info = be32(W) + be32(H) + be32(0) + be32(0) + '\0';
    const std::string page_info = be32(W) + be32(H) + be32(0) + be32(0) + '\0' + std::string(2, '\0');
    const std::string jbig2 = long_form_segment(300, 48, {}, page_info) +
                              long_form_segment(400, 38, std::vector<std::uint32_t>(7, 300),
                                                region_info + '\1' + only_strip(dir.file("g4.tif"))) +
                              long_form_segment(401, 49, {}, "");
    write_bytes(dir.file("jbig2.pdf"),
                pdf_file(page_of_image(pdf_stream(image_entries(H, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"),
                                                  jbig2))));
    const auto image = load_gray_image(dir.file("jbig2.pdf"));
    EXPECT_TRUE(image->bilevel());
    expect_same_pixels(image, gray_of(black));
}

// Fax data that ends before the image's rows do is an error, never white (or
// repeated) rows, however it ends.
TEST(ScanFormats, CcittDataEndingBeforeItsRowsIsRefused) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    write_bilevel_tiff(dir.file("raw.tif"), black, true);
    run("tiffcp -c g4 -r " + std::to_string(H) + " " + dir.file("raw.tif") + " " + dir.file("g4.tif"));
    run("tiffcp -c g3 -r " + std::to_string(H) + " " + dir.file("raw.tif") + " " + dir.file("g3.tif"));
    const std::string g4 = only_strip(dir.file("g4.tif"));
    const std::string g3 = only_strip(dir.file("g3.tif"));
    const auto fax_image = [](int rows, const std::string& parms, const std::string& data) {
        return pdf_stream(image_entries(rows, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << " +
                                                  parms + " /BlackIs1 true /Columns " + std::to_string(W) + " /Rows " +
                                                  std::to_string(rows) + " >> /Decode [1 0]"),
                          data);
    };
    const struct {
        const char* name;
        int rows;
        std::string parms;
        std::string data;
    } cases[] = {
        {"Group 4, whole", H, "/K -1", g4},
        {"Group 4 coding fewer rows than the image has", H + 6, "/K -1", g4},
        {"Group 4 cut in half", H, "/K -1", g4.substr(0, g4.size() / 2)},
        {"Group 4 without its last bytes", H, "/K -1", g4.substr(0, g4.size() - 8)},
        {"Group 3 coding fewer rows than the image has", H + 6, "/K 0 /EndOfLine true", g3},
        {"Group 3 cut in half", H, "/K 0 /EndOfLine true", g3.substr(0, g3.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file("fax.pdf"), pdf_file(page_of_image(fax_image(c.rows, c.parms, c.data), c.rows)));
        if (c.rows == H && c.data == g4) {
            expect_same_pixels(load_gray_image(dir.file("fax.pdf")), gray_of(black));
        } else {
            expect_refused(dir.file("fax.pdf"), "corrupt or truncated CCITT fax data");
        }
    }
}

// The arithmetic coder of JBIG2 generic regions, coding every decision in
// one context, as typical prediction codes its "row is like the one above"
// bit: enough to write a whole, properly ended region of any size.
class one_context_coder {
public:
    void code(int bit) {
        const Entry& e = table[state_];
        const std::uint32_t qe = e.qe;
        a_ -= qe;
        if (bit == mps_) {
            if ((a_ & 0x8000) != 0) {
                c_ += qe;
                return;
            }
            if (a_ < qe) {
                a_ = qe;
            } else {
                c_ += qe;
            }
            state_ = e.nmps;
        } else {
            if (a_ < qe) {
                c_ += qe;
            } else {
                a_ = qe;
            }
            if (e.switch_mps) mps_ = 1 - mps_;
            state_ = e.nlps;
        }
        do {
            a_ <<= 1;
            c_ <<= 1;
            if (--ct_ == 0) byte_out();
        } while ((a_ & 0x8000) == 0);
    }

    // Flushes the coder and ends the data with its marker, 0xFF 0xAC.
    std::string finish() {
        const std::uint32_t top = c_ + a_;
        c_ |= 0xFFFF;
        if (c_ >= top) c_ -= 0x8000;
        c_ <<= ct_;
        byte_out();
        c_ <<= ct_;
        byte_out();
        emit();
        if (b_ != 0xFF) out_ += '\xFF';
        out_ += '\xAC';
        return out_;
    }

private:
    struct Entry {
        std::uint16_t qe;
        std::uint8_t nmps, nlps, switch_mps;
    };
    static constexpr Entry table[47] = {
        {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
        {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
        {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
        {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
        {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
        {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
        {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
        {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
        {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
        {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};

    // The byte held back (it may still take a carry) goes out; the first
    // one is the coder's start and is not part of the data.
    void emit() {
        if (started_) out_ += static_cast<char>(b_);
        started_ = true;
    }
    void byte_out() {
        if (b_ == 0xFF) {
            stuffed();
        } else if ((c_ & 0x8000000) == 0) {
            plain();
        } else {
            ++b_;
            if (b_ == 0xFF) {
                c_ &= 0x7FFFFFF;
                stuffed();
            } else {
                plain();
            }
        }
    }
    void stuffed() {
        emit();
        b_ = c_ >> 20;
        c_ &= 0xFFFFF;
        ct_ = 7;
    }
    void plain() {
        emit();
        b_ = (c_ >> 19) & 0xFF;  // after a carry, C's bit 27 is still set
        c_ &= 0x7FFFF;
        ct_ = 8;
    }

    std::uint32_t a_ = 0x8000, c_ = 0;
    int ct_ = 12;
    std::uint32_t b_ = 0;
    bool started_ = false;
    int state_ = 0, mps_ = 0;
    std::string out_;
};
constexpr one_context_coder::Entry one_context_coder::table[47];

// Bits written one code after another, the first in a byte's high bit; the
// last byte is filled with 0 bits.
class bit_string {
public:
    void put(const std::string& code) {
        for (char c : code) {
            if (bits_ % 8 == 0) bytes_ += '\0';
            if (c == '1') bytes_.back() = static_cast<char>(static_cast<unsigned char>(bytes_.back()) | (0x80u >> (bits_ % 8)));
            ++bits_;
        }
    }
    std::size_t size() const { return bits_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t bits_ = 0;
};

constexpr const char* end_of_line = "000000000001";
const std::string end_of_block = std::string(end_of_line) + end_of_line;

// MMR codes of a bar three pixels wide that moves one pixel right on each
// row: row y is black on [y + 2, y + 5). The first row (under an all-white
// one) is in horizontal mode (001), white run 2 (0111), black run 3 (10),
// then the rest like the row above (V(0): 1); each next row has both edges
// one pixel right of those above (VR(1): 011) and the rest like the row
// above.
void put_bar_rows(bit_string& s, int from, int to) {
    for (int y = from; y < to; ++y) s.put(y == 0 ? "001" "0111" "10" "1" : "011" "011" "1");
}

// The bar's first `rows` rows, white below them.
std::vector<std::uint8_t> bar_picture(int rows) {
    std::vector<std::uint8_t> p(std::size_t{W} * H, 255);
    for (int y = 0; y < rows; ++y) {
        for (int x = y + 2; x < y + 5; ++x) p[std::size_t(y) * W + x] = 0;
    }
    return p;
}

const std::string region_ends_early = "corrupt or truncated JBIG2 data: a generic region's data ends before its rows do";
// MMR data is decoded by libtiff's Group 4 decoder as well, which must find
// every row: its complaint follows.
const std::string mmr_damaged = "corrupt or truncated JBIG2 data: the MMR data of segment 1: ";

// Writes JBIG2 data as a PDF's W x H image, and checks that it loads as
// whole or, when whole is null, that it is refused saying refusal.
void expect_jbig2_image(const temp_dir& dir, const std::string& jbig2, const std::vector<std::uint8_t>* whole,
                        const std::string& refusal) {
    write_bytes(dir.file("jbig2.pdf"),
                pdf_file(page_of_image(pdf_stream(image_entries(H, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"),
                                                  jbig2))));
    if (whole != nullptr) {
        expect_same_pixels(load_gray_image(dir.file("jbig2.pdf")), *whole);
    } else {
        expect_refused(dir.file("jbig2.pdf"), refusal);
    }
}

// A generic region's data ends with its coder, whatever its size: a blank
// region under typical prediction is a few bytes, whole, and one whose data
// stops short is refused, even when the segment states the shorter length
// and the data ends with the arithmetic coder's end marker, or the MMR
// data's end of block (after which the decoder leaves the rows white).
TEST(ScanFormats, Jbig2RegionDataEndingBeforeItsRowsIsRefused) {
    REQUIRE_TOOL("tiffcp");
    temp_dir dir;
    const std::vector<bool> black = black_picture();
    write_bilevel_tiff(dir.file("raw.tif"), black, true);
    run("tiffcp -c g4 -r " + std::to_string(H) + " " + dir.file("raw.tif") + " " + dir.file("g4.tif"));
    const std::string g4 = only_strip(dir.file("g4.tif"));

    // Template 0 with typical prediction: the first row differs from the
    // (white) row above it no more than any other, so one "like the row
    // above" toggle and then none leave every row white.
    one_context_coder coder;
    coder.code(1);
    for (int y = 1; y < H; ++y) coder.code(0);
    const std::string blank = coder.finish();
    // Flags (template 0, typical prediction) and the four adaptive pixels
    // at their usual places.
    const std::string typical = std::string("\x08\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 9);
    const std::string plain = std::string("\x00\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 9);

    // The bar's rows take 10 + 7 (rows - 1) bits: after all 95 the end of
    // block starts inside a byte, after 59 at a byte's start.
    bit_string whole_bar, bar_59, bar_60, bar_then_rest, bar_60_eol;
    put_bar_rows(whole_bar, 0, H);
    put_bar_rows(bar_59, 0, 59);
    put_bar_rows(bar_60, 0, 60);
    ASSERT_NE(whole_bar.size() % 8, 0u);
    ASSERT_EQ(bar_59.size() % 8, 0u);
    const std::string bar_unended = whole_bar.bytes();
    whole_bar.put(end_of_block);
    bar_59.put(end_of_block);
    put_bar_rows(bar_then_rest, 0, 60);
    bar_then_rest.put(end_of_block);
    put_bar_rows(bar_then_rest, 60, H);
    put_bar_rows(bar_60_eol, 0, 60);
    bar_60_eol.put(end_of_line);
    put_bar_rows(bar_60_eol, 60, H);
    // A mode code jbig2dec does not know where the 61st row starts:
    // an extension (0000001, then three bits), or eight 0 bits then a 1.
    bit_string bar_60_extension, bar_60_zeros;
    put_bar_rows(bar_60_extension, 0, 60);
    bar_60_extension.put("0000001" "111");
    put_bar_rows(bar_60_extension, 60, H);
    put_bar_rows(bar_60_zeros, 0, 60);
    bar_60_zeros.put("000000001");
    put_bar_rows(bar_60_zeros, 60, H);
    const std::string bar_60_unended = bar_60.bytes();
    bar_60.put(end_of_block);

    const std::vector<std::uint8_t> white(std::size_t{W} * H, 255);
    const std::vector<std::uint8_t> bar = bar_picture(H);
    const std::vector<std::uint8_t> g4_picture = gray_of(black);
    const struct {
        const char* name;
        std::string flags_and_data;
        const std::vector<std::uint8_t>* whole;  // its pixels, or nothing when it is refused
        std::string refusal;
    } cases[] = {
        {"MMR, whole", '\x01' + g4, &g4_picture, ""},
        {"MMR cut in half", '\x01' + g4.substr(0, g4.size() / 2), nullptr, mmr_damaged},
        {"MMR without its last bytes", '\x01' + g4.substr(0, g4.size() - 8), nullptr, mmr_damaged},
        {"MMR, whole, its end of block starting inside a byte", '\x01' + whole_bar.bytes(), &bar, ""},
        {"MMR, whole, without an end of block", '\x01' + bar_unended, &bar, ""},
        {"MMR, whole, then zero bytes", '\x01' + bar_unended + std::string(8, '\0'), &bar, ""},
        // jbig2dec leaves the rows past an end of block, past 0 bits where
        // it expects a code, or past an extension code, white.
        {"MMR ending its block after 60 rows", '\x01' + bar_60.bytes(), nullptr, mmr_damaged},
        {"MMR ending its block after 59 rows, at a byte's start", '\x01' + bar_59.bytes(), nullptr, mmr_damaged},
        {"MMR ending its block after 60 rows, the other rows after it", '\x01' + bar_then_rest.bytes(), nullptr, mmr_damaged},
        {"MMR with an end of line after 60 rows, the other rows after it", '\x01' + bar_60_eol.bytes(), nullptr, mmr_damaged},
        {"MMR of 60 rows, then zero bytes", '\x01' + bar_60_unended + std::string(8, '\0'), nullptr, mmr_damaged},
        {"MMR with an extension code after 60 rows, the other rows after it", '\x01' + bar_60_extension.bytes(), nullptr, mmr_damaged},
        {"MMR with eight 0 bits after 60 rows, the other rows after them", '\x01' + bar_60_zeros.bytes(), nullptr, mmr_damaged},
        {"arithmetic, blank rows, whole", typical + blank, &white, ""},
        // Ended by their marker, but long before their rows.
        {"arithmetic, four bytes for the whole region", plain + std::string("\x12\x34\xFF\xAC", 4), nullptr, region_ends_early},
        {"arithmetic, blank rows, four bytes", typical + std::string("\x12\x34\xFF\xAC", 4), nullptr, region_ends_early},
        {"arithmetic, only the marker", plain + std::string("\xFF\xAC", 2), nullptr, region_ends_early},
        // Without a marker jbig2dec's own complaint is the reason.
        {"arithmetic, four bytes without a marker", plain + std::string("\x12\x34\x56\x78", 4), nullptr, "corrupt or truncated JBIG2 data"},
        {"arithmetic, blank rows without their marker", typical + blank.substr(0, blank.size() - 2), nullptr,
         "corrupt or truncated JBIG2 data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_jbig2_image(dir, jbig2_generic_page(W, H, c.flags_and_data), c.whole, c.refusal);
    }
}

// A segment of the embedded organisation with short forms: no referred-to
// segments, page 1.
std::string short_form_segment(std::uint32_t number, unsigned type, std::uint32_t length, const std::string& data) {
    return be32(number) + static_cast<char>(type) + '\0' + '\1' + be32(length) + data;
}

// The page information segment (number 0) of a W x H page.
std::string page_information_segment() {
    const std::string info = be32(W) + be32(H) + be32(0) + be32(0) + '\0' + std::string(2, '\0');
    return short_form_segment(0, 48, static_cast<std::uint32_t>(info.size()), info);
}

// A generic region may leave its length unstated (0xFFFFFFFF) when its data
// ends with an end sequence (0x00 0x00 after MMR data, 0xFF 0xAC after
// arithmetic-coded data) and the count of rows it has. It is held to the
// same rule as a region of known length, and so is what follows it.
TEST(ScanFormats, Jbig2RegionOfUnknownLength) {
    temp_dir dir;
    one_context_coder coder;
    coder.code(1);
    for (int y = 1; y < H; ++y) coder.code(0);
    const std::string blank = coder.finish();  // ends with 0xFF 0xAC
    const std::string typical = std::string("\x08\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 9);
    const std::string plain = std::string("\x00\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 9);
    bit_string whole_bar, bar_60;
    put_bar_rows(whole_bar, 0, H);
    put_bar_rows(bar_60, 0, 60);
    whole_bar.put(end_of_block);
    bar_60.put(end_of_block);
    const std::string mmr_end = std::string(2, '\0');

    const auto region_info = [](std::uint32_t height) { return be32(W) + be32(height) + be32(0) + be32(0) + '\0'; };
    const std::string page = page_information_segment();
    const std::string end_of_page = short_form_segment(2, 49, 0, "");
    const auto unknown = [&](unsigned type, std::uint32_t height, const std::string& flags_data_and_end, std::uint32_t rows) {
        return short_form_segment(1, type, 0xFFFFFFFF, region_info(height) + flags_data_and_end + be32(rows));
    };

    const std::vector<std::uint8_t> white(std::size_t{W} * H, 255);
    const std::vector<std::uint8_t> bar = bar_picture(H);
    const std::vector<std::uint8_t> bar_of_60 = bar_picture(60);
    const struct {
        const char* name;
        std::string segments;
        const std::vector<std::uint8_t>* whole;  // its pixels, or nothing when it is refused
        std::string refusal;
    } cases[] = {
        {"MMR, whole", page + unknown(38, H, '\x01' + whole_bar.bytes() + mmr_end, H) + end_of_page, &bar, ""},
        {"arithmetic, blank rows, whole", page + unknown(38, H, typical + blank, H) + end_of_page, &white, ""},
        // The row count is the region's height: a region stated taller
        // whose count says 60 rows has 60.
        {"MMR, whole, of fewer rows than the region's height", page + unknown(38, H, '\x01' + bar_60.bytes() + mmr_end, 60) + end_of_page,
         &bar_of_60, ""},
        {"MMR ending its block after 60 of its rows", page + unknown(38, H, '\x01' + bar_60.bytes() + mmr_end, H) + end_of_page, nullptr,
         mmr_damaged},
        {"arithmetic, four bytes for the whole region", page + unknown(38, H, plain + std::string("\x12\x34\xFF\xAC", 4), H) + end_of_page,
         nullptr, region_ends_early},
        {"MMR without its end sequence", page + short_form_segment(1, 38, 0xFFFFFFFF, region_info(H) + '\x01' + whole_bar.bytes()),
         nullptr, "corrupt or truncated JBIG2 data: segment 1 is cut short: it has no end sequence and row count"},
        {"MMR without its row count", page + short_form_segment(1, 38, 0xFFFFFFFF, region_info(H) + '\x01' + whole_bar.bytes() + mmr_end + std::string(2, '\0')),
         nullptr, "corrupt or truncated JBIG2 data: segment 1 is cut short: it has no end sequence and row count"},
        {"a row count over the region's height", page + unknown(38, H, '\x01' + whole_bar.bytes() + mmr_end, H + 1) + end_of_page, nullptr,
         "corrupt or truncated JBIG2 data: segment 1 counts more rows than its region has"},
        // An immediate lossless generic region may not leave its length
        // unstated: jbig2dec would wait for its end.
        {"a lossless region of unknown length", page + unknown(39, H, '\x01' + whole_bar.bytes() + mmr_end, H) + end_of_page, nullptr,
         "corrupt or truncated JBIG2 data: segment 1 does not state its length"},
        {"a whole region, then a segment cut short",
         page + unknown(38, H, '\x01' + whole_bar.bytes() + mmr_end, H) + short_form_segment(2, 50, 8, "\0\0\0"), nullptr,
         "corrupt or truncated JBIG2 data: segment 2 is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_jbig2_image(dir, c.segments, c.whole, c.refusal);
    }
}

// A page's generic regions hold at most its pixels in all, and its regions
// of every kind twice, since decoding time grows with them; refinement
// regions, which redraw from data nothing checks, are refused.
TEST(ScanFormats, Jbig2RegionLimits) {
    temp_dir dir;
    bit_string whole_bar, top_of_bar, white_rows;
    put_bar_rows(whole_bar, 0, H);
    whole_bar.put(end_of_block);
    put_bar_rows(top_of_bar, 0, H / 2);
    top_of_bar.put(end_of_block);
    for (int y = H / 2; y < H; ++y) white_rows.put("1");  // each row like the white one above: V(0)
    white_rows.put(end_of_block);
    const auto region_info = [](std::uint32_t width, std::uint32_t height, std::uint32_t y) {
        return be32(width) + be32(height) + be32(0) + be32(y) + '\0';
    };
    const std::string page = page_information_segment();
    const std::string end_of_page = short_form_segment(9, 49, 0, "");
    const auto mmr_region = [&](std::uint32_t number, std::uint32_t height, std::uint32_t y, const bit_string& codes) {
        const std::string data = region_info(W, height, y) + '\x01' + codes.bytes();
        return short_form_segment(number, 38, static_cast<std::uint32_t>(data.size()), data);
    };
    const auto bar_region = [&](std::uint32_t number, std::uint32_t height) { return mmr_region(number, height, 0, whole_bar); };
    // Refinement flags (template 0) and its two adaptive pixels, then data.
    const std::string refinement_data = region_info(W, H, 0) + std::string("\x00\xFF\xFF\xFF\xFF", 5) + "\x12\x34\xFF\xAC";
    const std::string refinement =
        short_form_segment(3, 42, static_cast<std::uint32_t>(refinement_data.size()), refinement_data);

    const std::vector<std::uint8_t> bar = bar_picture(H);
    const std::vector<std::uint8_t> half_bar = bar_picture(H / 2);
    const std::uint64_t page_pixels = std::uint64_t{W} * H;
    const struct {
        const char* name;
        std::string segments;
        const std::vector<std::uint8_t>* whole;  // its pixels, or nothing when it is refused
        std::string refusal;
    } cases[] = {
        {"one region as large as the page", page + bar_region(1, H) + end_of_page, &bar, ""},
        {"two stripes of the page",
         page + mmr_region(1, H / 2, 0, top_of_bar) + mmr_region(2, H - H / 2, H / 2, white_rows) + end_of_page, &half_bar,
         ""},
        {"two regions as large as the page", page + bar_region(1, H) + bar_region(2, H) + end_of_page, nullptr,
         "its JBIG2 generic regions hold " + std::to_string(2 * page_pixels) + " pixels, more than the page's " +
             std::to_string(page_pixels) + " (the limit)"},
        {"one region stated three times as tall as the page", page + bar_region(1, 3 * H) + end_of_page, nullptr,
         "its JBIG2 generic regions hold " + std::to_string(3 * page_pixels) + " pixels"},
        {"a refinement region", page + bar_region(1, H) + refinement + end_of_page, nullptr,
         "JBIG2 refinement regions are not supported (segment 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_jbig2_image(dir, c.segments, c.whole, c.refusal);
    }
}

TEST(ScanFormats, PdfPageLayouts) {
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    const double in = 72.0 / 600.0;  // points per 600-dpi pixel
    const double pw = W * in, ph = H * in;
    const int top = 20;  // rows in the first slice

    // Slices drawn one under the other, in any order in the content stream.
    write_bytes(dir.file("slices.pdf"),
                pdf_file(one_page_pdf(pw, ph, placed(pw, (H - top) * in, 0, 0, "B") + placed(pw, top * in, 0, (H - top) * in, "A"),
                                      "/A 5 0 R /B 6 0 R",
                                      {gray_image_object(gray, 0, top), gray_image_object(gray, top, H - top)})));
    expect_same_pixels(load_gray_image(dir.file("slices.pdf")), gray);

    // Inside a form whose matrix places it.
    write_bytes(dir.file("form.pdf"),
                pdf_file(one_page_pdf(pw + 10, ph + 10, "q 1 0 0 1 5 5 cm /F Do Q", "/F 5 0 R",
                                      {pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Matrix [1 0 0 1 0 0]"
                                                  " /Resources << /XObject << /Im 6 0 R >> >>",
                                                  placed(pw, ph, 0, 0, "Im")),
                                       gray_image_object(gray, 0, H)})));
    expect_same_pixels(load_gray_image(dir.file("form.pdf")), gray);

    const struct {
        const char* name;
        std::vector<std::string> objects;
        const char* reason;
    } refused[] = {
        {"mask over a background at half the resolution",
         one_page_pdf(pw, ph, placed(pw, ph, 0, 0, "Bg") + placed(pw, ph, 0, 0, "Fg"), "/Bg 5 0 R /Fg 6 0 R",
                      {pdf_stream("/Type /XObject /Subtype /Image /Width 33 /Height 22 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  std::string(33 * 22, '\x80')),
                       pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " +
                                      std::to_string(H) + " /ImageMask true",
                                  std::string(std::size_t((W + 7) / 8) * H, '\0'))}),
         "layered"},
        {"image with a soft mask",
         one_page_pdf(pw, ph, placed(pw, ph, 0, 0, "Im"), "/Im 5 0 R",
                      {gray_image_object(gray, 0, H, " /SMask 6 0 R"), gray_image_object(gray, 0, H)}),
         "layered"},
        {"two images side by side",
         one_page_pdf(2 * pw, ph, placed(pw, ph, 0, 0, "A") + placed(pw, ph, pw, 0, "B"), "/A 5 0 R /B 5 0 R",
                      {gray_image_object(gray, 0, H)}),
         "not slices of one scan"},
        {"drawn at 300 dpi", one_page_pdf(2 * pw, 2 * ph, placed(2 * pw, 2 * ph, 0, 0, "Im"), "/Im 5 0 R",
                                          {gray_image_object(gray, 0, H)}),
         "300 x 300 dpi"},
        {"no image", one_page_pdf(pw, ph, "0 0 10 10 re f", "", {}), "holds no scanned image"},
        {"a form that draws itself",
         one_page_pdf(pw, ph, "/F Do", "/F 5 0 R",
                      {pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F 5 0 R >> >>",
                                  "/F Do")}),
         "loop"},
        {"image data cut short",
         one_page_pdf(pw, ph, placed(pw, ph, 0, 0, "Im"), "/Im 5 0 R",
                      {pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(H) +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  std::string(100, '\x10'))}),
         "ends early"},
        {"image too large", one_page_pdf(pw, ph, placed(pw, ph, 0, 0, "Im"), "/Im 5 0 R",
                                         {pdf_stream("/Type /XObject /Subtype /Image /Width 60000 /Height 60000"
                                                     " /ColorSpace /DeviceGray /BitsPerComponent 8", "x")}),
         "60000 x 60000"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        write_bytes(dir.file("refused.pdf"), pdf_file(c.objects));
        expect_refused(dir.file("refused.pdf"), c.reason);
    }
}

TEST(ScanFormats, DamagedAndEncryptedPdf) {
    temp_dir dir;
    const std::vector<std::uint8_t> gray = gray_picture();
    const double pw = W * 72.0 / 600.0, ph = H * 72.0 / 600.0;
    const std::vector<std::string> good = one_page_pdf(pw, ph, placed(pw, ph, 0, 0, "Im"), "/Im 5 0 R", {gray_image_object(gray, 0, H)});
    write_bytes(dir.file("good.pdf"), pdf_file(good));
    expect_same_pixels(load_gray_image(dir.file("good.pdf")), gray);

    std::vector<std::string> loop = good;
    loop[1] = "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>";
    write_bytes(dir.file("pages-loop.pdf"), pdf_file(loop));
    expect_refused(dir.file("pages-loop.pdf"), "damaged PDF");

    std::vector<std::string> lying = good;
    lying[4] = pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(H) +
                              " /ColorSpace /DeviceGray /BitsPerComponent 8",
                          std::string(reinterpret_cast<const char*>(gray.data()), gray.size()), 5000);
    write_bytes(dir.file("lying-length.pdf"), pdf_file(lying));
    expect_refused(dir.file("lying-length.pdf"), "damaged PDF");

    const std::string bytes = read_bytes(dir.file("good.pdf"));
    write_bytes(dir.file("cut.pdf"), bytes.substr(0, bytes.size() / 2));
    expect_refused(dir.file("cut.pdf"), "damaged PDF");

    if (have_tool("qpdf")) {
        run("qpdf --encrypt user owner 256 -- " + dir.file("good.pdf") + " " + dir.file("locked.pdf"));
        expect_refused(dir.file("locked.pdf"), "encrypted PDF");
        run("qpdf --encrypt \"\" owner 256 -- " + dir.file("good.pdf") + " " + dir.file("no-password.pdf"));
        expect_refused(dir.file("no-password.pdf"), "encrypted PDF");
    }
}

}  // namespace
}  // namespace tovelandrix::testing

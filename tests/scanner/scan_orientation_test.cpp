// A scan shows as a viewer shows it: TIFF's Orientation tag, a JPEG's EXIF
// orientation, and a PDF page's image matrix and /Rotate turn or mirror the
// file's rows, and the loaded image is the picture shown, whichever way its
// pixels are kept (read from the file, held in memory, or windows decoded
// again). A PDF's /Rotate or matrix that no viewer shows upright is refused
// naming it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
using host::pixel_rect;

bool have_tool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

#define REQUIRE_TOOL(name) \
    if (!have_tool(name)) GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)"

void run(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

struct picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The picture a viewer shows, upright: lighter to the right and down, so
// that a picture mirrored or turned shows even resampled, and no two
// neighbours alike, so that a pixel out of place shows.
picture upright() {
    picture p{41, 29, {}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) p.pixels.push_back(static_cast<std::uint8_t>(x * 4 + y * 3 + (x * y) % 3));
    }
    return p;
}

// Where a viewer shows the file's pixel (i, j) of a fw x fh image, as TIFF
// 6.0 states each Orientation: which side of the picture shown the file's
// row 0 is, and which its column 0.
std::pair<int, int> shown_of(int orientation, int i, int j, int fw, int fh) {
    switch (orientation) {
        case 1: return {i, j};                    // row 0 top, column 0 left
        case 2: return {fw - 1 - i, j};           // row 0 top, column 0 right
        case 3: return {fw - 1 - i, fh - 1 - j};  // row 0 bottom, column 0 right
        case 4: return {i, fh - 1 - j};           // row 0 bottom, column 0 left
        case 5: return {j, i};                    // row 0 left, column 0 top
        case 6: return {fh - 1 - j, i};           // row 0 right, column 0 top
        case 7: return {fh - 1 - j, fw - 1 - i};  // row 0 right, column 0 bottom
        default: return {j, fw - 1 - i};          // 8: row 0 left, column 0 bottom
    }
}

// The file's rows that show as the picture under the orientation.
picture file_rows(const picture& shown, int orientation) {
    picture f;
    f.width = orientation >= 5 ? shown.height : shown.width;
    f.height = orientation >= 5 ? shown.width : shown.height;
    for (int j = 0; j < f.height; ++j) {
        for (int i = 0; i < f.width; ++i) {
            const auto s = shown_of(orientation, i, j, f.width, f.height);
            f.pixels.push_back(shown.at(s.first, s.second));
        }
    }
    return f;
}

// The picture shown of the file's rows.
picture shown_picture(const picture& file, int orientation) {
    picture s;
    s.width = orientation >= 5 ? file.height : file.width;
    s.height = orientation >= 5 ? file.width : file.height;
    s.pixels.resize(file.pixels.size());
    for (int j = 0; j < file.height; ++j) {
        for (int i = 0; i < file.width; ++i) {
            const auto p = shown_of(orientation, i, j, file.width, file.height);
            s.pixels[std::size_t(p.second) * std::size_t(s.width) + std::size_t(p.first)] = file.at(i, j);
        }
    }
    return s;
}

// The picture turned a quarter counter-clockwise, turns times.
picture turned_left(picture p, int turns) {
    for (int t = 0; t < turns; ++t) {
        picture q{p.height, p.width, {}};
        for (int y = 0; y < q.height; ++y) {
            for (int x = 0; x < q.width; ++x) q.pixels.push_back(p.at(p.width - 1 - y, x));
        }
        p = q;
    }
    return p;
}

std::vector<std::uint8_t> block_of(const gray_image& image, const pixel_rect& r) {
    std::vector<std::uint8_t> out(std::size_t(r.width) * std::size_t(r.height));
    image.read_block(r.x, r.y, r.width, r.height, out.data());
    return out;
}

std::vector<std::uint8_t> block_of(const picture& p, const pixel_rect& r) {
    std::vector<std::uint8_t> out;
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) out.push_back(p.at(x, y));
    }
    return out;
}

// The image is the picture: its size, every pixel, and blocks read alone
// (inside the windows kept and across them).
void expect_shows(const std::string& path, const picture& want, const std::vector<pixel_rect>& keep = {}) {
    image_load_options options;
    options.keep_only = keep;
    const auto image = load_gray_image(path, options);
    ASSERT_EQ(image->width(), want.width);
    ASSERT_EQ(image->height(), want.height);
    const pixel_rect blocks[] = {{0, 0, want.width, want.height}, {3, 4, 5, 2},  {0, 7, want.width, 1},
                                 {11, 0, 1, want.height},          {30, 20, 11, 9}, {2, 15, 9, 13}};
    for (const pixel_rect& r : blocks) {
        SCOPED_TRACE("block at (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") of " +
                     std::to_string(r.width) + " x " + std::to_string(r.height));
        EXPECT_EQ(block_of(*image, r), block_of(want, r));
    }
}

void write_gray_tiff(const std::string& path, const picture& p, int compression) {
    tiff_options o;
    o.compression = compression;
    o.resolution = 600.0f;
    write_tiff(path, p.width, p.height, std::vector<std::uint16_t>(p.pixels.begin(), p.pixels.end()), o);
}

void expect_refused(const std::string& path, const std::string& reason) {
    try {
        load_gray_image(path);
        ADD_FAILURE() << path << " was accepted";
    } catch (const image_load_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << "message: " << message << "\nexpected: " << reason;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(ScanOrientation, TiffOrientationTagShowsThePicture) {
    REQUIRE_TOOL("tiffset");
    temp_dir dir;
    const picture shown = upright();
    // Windows of the picture shown: the image keeps these, and decodes
    // again for a block outside them.
    const std::vector<pixel_rect> windows{{2, 3, 6, 5}, {25, 10, 20, 4}, {-3, 20, 7, 30}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("Orientation " + std::to_string(orientation));
        const picture file = file_rows(shown, orientation);
        const struct {
            const char* name;
            int compression;
            std::vector<pixel_rect> keep;
        } kept[] = {{"rows read from the file", COMPRESSION_NONE, {}},
                    {"held in memory", COMPRESSION_ADOBE_DEFLATE, {}},
                    {"windows decoded again", COMPRESSION_ADOBE_DEFLATE, windows}};
        for (const auto& k : kept) {
            SCOPED_TRACE(k.name);
            const std::string path = dir.file("o.tif");
            write_gray_tiff(path, file, k.compression);
            // The tag as an outside tool sets it.
            run("tiffset -s 274 " + std::to_string(orientation) + " " + path);
            expect_shows(path, shown, k.keep);
        }
    }
}

// Gathers what a decoding shows an observer of the picture shown: rows, or
// columns of a picture the file holds turned a quarter.
class picture_watch final : public host::row_observer {
public:
    explicit picture_watch(bool columns) : columns_(columns) {}
    bool watch(int width, int height, double) override {
        seen = {width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 0)};
        ++watched;
        return true;
    }
    void row(int y, const std::uint8_t* pixels) override {
        std::copy(pixels, pixels + seen.width, seen.pixels.begin() + std::ptrdiff_t(y) * seen.width);
        ++rows;
    }
    bool takes_columns() const override { return columns_; }
    void column(int x, const std::uint8_t* pixels) override {
        for (int y = 0; y < seen.height; ++y) seen.pixels[std::size_t(y) * std::size_t(seen.width) + std::size_t(x)] = pixels[y];
        ++columns;
    }
    picture seen;
    int watched = 0, rows = 0, columns = 0;

private:
    bool columns_;
};

// A decoding watched for the sheet finder shows it the picture shown, row by
// row or (turned a quarter) column by column, whichever way the file holds
// it; an observer that takes no columns is not asked to watch a turned one.
TEST(ScanOrientation, ObserverSeesThePictureShown) {
    REQUIRE_TOOL("tiffset");
    temp_dir dir;
    const picture shown = upright();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("Orientation " + std::to_string(orientation));
        write_gray_tiff(dir.file("o.tif"), file_rows(shown, orientation), COMPRESSION_ADOBE_DEFLATE);
        run("tiffset -s 274 " + std::to_string(orientation) + " " + dir.file("o.tif"));
        for (bool columns : {true, false}) {
            SCOPED_TRACE(columns ? "takes columns" : "takes rows only");
            picture_watch watch(columns);
            image_load_options options;
            options.keep_only = {{2, 2, 5, 5}};
            options.observe_rows = &watch;
            load_gray_image(dir.file("o.tif"), options);
            const bool turned = orientation >= 5;
            if (turned && !columns) {
                EXPECT_EQ(watch.watched, 0);
                continue;
            }
            ASSERT_EQ(watch.watched, 1);
            EXPECT_EQ(watch.rows, turned ? 0 : shown.height);
            EXPECT_EQ(watch.columns, turned ? shown.width : 0);
            EXPECT_EQ(watch.seen.width, shown.width);
            EXPECT_EQ(watch.seen.height, shown.height);
            EXPECT_EQ(watch.seen.pixels, shown.pixels);
        }
    }
}

// An APP1 EXIF block of one entry: Orientation (0x0112), a SHORT.
std::string exif_orientation_block(int orientation, bool big_endian) {
    const auto u16 = [&](unsigned v) {
        return big_endian ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
    };
    const auto u32 = [&](unsigned v) { return big_endian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
    const std::string tiff = std::string(big_endian ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) +
                             u32(1) + u16(static_cast<unsigned>(orientation)) + u16(0) + u32(0);
    const std::string data = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = data.size() + 2;
    return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + data;
}

TEST(ScanOrientation, JpegExifOrientationShowsThePicture) {
    REQUIRE_TOOL("cjpeg");
    temp_dir dir;
    const picture shown = upright();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("Orientation " + std::to_string(orientation));
        const picture file = file_rows(shown, orientation);
        {
            std::ofstream out(dir.file("file.pgm"), std::ios::binary);
            out << "P5\n" << file.width << " " << file.height << "\n255\n";
            out.write(reinterpret_cast<const char*>(file.pixels.data()), std::streamsize(file.pixels.size()));
        }
        run("cjpeg -grayscale -quality 95 -outfile " + dir.file("plain.jpg") + " " + dir.file("file.pgm"));
        const std::string plain = read_bytes(dir.file("plain.jpg"));
        // The rows as decoded (no orientation stated), then shown.
        const auto decoded = load_gray_image(dir.file("plain.jpg"));
        const picture rows{decoded->width(), decoded->height(), block_of(*decoded, {0, 0, decoded->width(), decoded->height()})};
        const picture want = shown_picture(rows, orientation);
        for (bool big : {false, true}) {
            SCOPED_TRACE(big ? "big-endian EXIF" : "little-endian EXIF");
            // The EXIF block right after SOI, before the JFIF block, as cameras place it.
            write_bytes(dir.file("o.jpg"), plain.substr(0, 2) + exif_orientation_block(orientation, big) + plain.substr(2));
            image_load_options options;
            options.assume_600dpi = true;
            const auto image = load_gray_image(dir.file("o.jpg"), options);
            ASSERT_EQ(image->width(), want.width);
            ASSERT_EQ(image->height(), want.height);
            EXPECT_EQ(block_of(*image, {0, 0, want.width, want.height}), want.pixels);
            options.keep_only = {{1, 1, 9, 9}};
            const auto windows = load_gray_image(dir.file("o.jpg"), options);
            EXPECT_EQ(block_of(*windows, {1, 1, 9, 9}), block_of(want, {1, 1, 9, 9}));
            EXPECT_EQ(block_of(*windows, {20, 12, 9, 15}), block_of(want, {20, 12, 9, 15}));
        }
    }
    const std::string plain = read_bytes(dir.file("plain.jpg"));
    // 0 ("unknown", as some cameras write) shows the rows as they lie; 9 is
    // no orientation.
    write_bytes(dir.file("zero.jpg"), plain.substr(0, 2) + exif_orientation_block(0, false) + plain.substr(2));
    EXPECT_EQ(load_gray_image(dir.file("zero.jpg"))->width(), load_gray_image(dir.file("plain.jpg"))->width());
    write_bytes(dir.file("nine.jpg"), plain.substr(0, 2) + exif_orientation_block(9, false) + plain.substr(2));
    expect_refused(dir.file("nine.jpg"), "EXIF Orientation (0x0112) is 9");
}

std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// A page of the file's rows drawn so that (unrotated) it shows the picture
// page_picture under the orientation; the page states /Rotate rotate when
// not empty.
std::string oriented_pdf(const picture& file, int orientation, const picture& page_picture, const std::string& rotate) {
    const double s = 72.0 / 600.0;
    const double fw = file.width, fh = file.height, hs = page_picture.height;
    // The shown point of the file's point (p, q) (in pixels, q down), as
    // shown_of states it for pixels, and its place on the page (y up).
    const auto page_of = [&](double p, double q) {
        double x = p, y = q;
        switch (orientation) {
            case 2: x = fw - p; break;
            case 3: x = fw - p; y = fh - q; break;
            case 4: y = fh - q; break;
            case 5: x = q; y = p; break;
            case 6: x = fh - q; y = p; break;
            case 7: x = fh - q; y = fw - p; break;
            case 8: x = q; y = fw - p; break;
            default: break;
        }
        return std::pair<double, double>{x * s, (hs - y) * s};
    };
    // The unit square's corners: (0, 0) is the file's last row's start,
    // (1, 0) its end, (0, 1) the first row's start.
    const auto o = page_of(0, fh), u = page_of(fw, fh), v = page_of(0, 0);
    const std::string cm = number(u.first - o.first) + " " + number(u.second - o.second) + " " + number(v.first - o.first) +
                           " " + number(v.second - o.second) + " " + number(o.first) + " " + number(o.second) + " cm";
    std::vector<std::string> objects = one_page_pdf(
        page_picture.width * s, page_picture.height * s, "q " + cm + " /Im Do Q", "/Im 5 0 R",
        {pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(file.width) + " /Height " +
                        std::to_string(file.height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                    std::string(file.pixels.begin(), file.pixels.end()))});
    if (!rotate.empty()) objects[2].replace(objects[2].find("/Type /Page "), 12, "/Type /Page /Rotate " + rotate + " ");
    return pdf_file(objects);
}

TEST(ScanOrientation, PdfImageMatrixAndPageRotationShowThePicture) {
    temp_dir dir;
    const picture shown = upright();
    const bool render = have_tool("pdftoppm");
    const struct {
        const char* rotate;
        int turns_left;  // of the page's picture, which the /Rotate turns back
    } rotations[] = {{"", 0}, {"90", 1}, {"180", 2}, {"270", 3}, {"-90", 3}, {"450", 1}};
    for (const auto& r : rotations) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string("/Rotate ") + r.rotate + ", drawn as Orientation " + std::to_string(orientation));
            const picture page_picture = turned_left(shown, r.turns_left);
            const picture file = file_rows(page_picture, orientation);
            const std::string path = dir.file("o.pdf");
            write_bytes(path, oriented_pdf(file, orientation, page_picture, r.rotate));
            expect_shows(path, shown);
            expect_shows(path, shown, {{4, 4, 10, 3}});
            if (render && (orientation == 2 || orientation == 6)) {
                // A viewer shows the same picture, give or take its
                // resampling (a pixel's shift): the mean of each 8 x 8
                // block within a dozen levels, where a picture mirrored or
                // turned is off by tens to a hundred.
                run("pdftoppm -r 600 -gray -singlefile " + path + " " + dir.file("shown"));
                const auto rendered = load_gray_image(dir.file("shown.pgm"));
                ASSERT_EQ(rendered->width(), shown.width);
                ASSERT_EQ(rendered->height(), shown.height);
                const std::vector<std::uint8_t> seen = block_of(*rendered, {0, 0, shown.width, shown.height});
                for (int by = 0; by + 8 <= shown.height; by += 8) {
                    for (int bx = 0; bx + 8 <= shown.width; bx += 8) {
                        double difference = 0;
                        for (int y = by; y < by + 8; ++y) {
                            for (int x = bx; x < bx + 8; ++x) {
                                const std::size_t i = std::size_t(y) * std::size_t(shown.width) + std::size_t(x);
                                difference += int(seen[i]) - int(shown.pixels[i]);
                            }
                        }
                        EXPECT_LE(std::abs(difference) / 64, 12.0) << "block at (" << bx << ", " << by << ")";
                    }
                }
            }
        }
    }
    const picture file = file_rows(shown, 1);
    write_bytes(dir.file("45.pdf"), oriented_pdf(file, 1, shown, "45"));
    expect_refused(dir.file("45.pdf"), "page 1 states /Rotate 45, which is no multiple of 90 degrees");
    const double s = 72.0 / 600.0;
    write_bytes(dir.file("tilted.pdf"),
                pdf_file(one_page_pdf(100, 100, "q " + number(file.width * s * 0.8) + " " + number(file.width * s * 0.6) +
                                                    " " + number(-file.height * s * 0.6) + " " +
                                                    number(file.height * s * 0.8) + " 20 0 cm /Im Do Q",
                                      "/Im 5 0 R",
                                      {pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(file.width) +
                                                      " /Height " + std::to_string(file.height) +
                                                      " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                                  std::string(file.pixels.begin(), file.pixels.end()))})));
    expect_refused(dir.file("tilted.pdf"), "turned by an angle that is no quarter turn");
}

}  // namespace
}  // namespace tovelandrix::testing

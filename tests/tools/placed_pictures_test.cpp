// The pictures of a scan of a bed: the overlay and the PDF report draw each
// probe window where it was sampled on the sheet found, and the sheet's
// outline. Where the sheet lies is worked out here from the render's own
// settings (bed, tilt, resolution), as the synthesizer lays the sheet: A3
// turned about its middle, centred in an image holding its bounding box and
// the bed around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pdf_tools.h"
#include "png_pixels.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double px_per_mm = 600 / 25.4;  // machine-frame pixels
constexpr double bed_mm = 20, tilt_deg = 1, dpi = 300;

struct point {
    double x, y;
};

// The A3 sheet on the bed: machine-frame pixel (u, v) in the scan.
struct sheet_on_bed {
    double scale = dpi / 600;
    double c = std::cos(tilt_deg * pi / 180), s = std::sin(tilt_deg * pi / 180);
    double sw = 297 * px_per_mm, sl = 420 * px_per_mm;
    double bed = bed_mm * px_per_mm * scale;
    int width = static_cast<int>(std::ceil(scale * (sw * c + sl * s) + 2 * bed));
    int height = static_cast<int>(std::ceil(scale * (sw * s + sl * c) + 2 * bed));
    point scan_of(double u, double v) const {
        const double du = u - sw / 2, dv = v - sl / 2;
        return {width / 2.0 + scale * (c * du - s * dv), height / 2.0 + scale * (s * du + c * dv)};
    }
};

std::string render_bed_scan(const scratch_dir& dir) {
    const std::string scan = dir.file("bed.png");
    const program_result r =
        run_program({"render", "engine", "-o", scan, "--truth", dir.file("bed.json"), "--bed", "20", "--tilt-deg",
                     "1", "--dpi", "300", "--background", "40", "--blur", "0.8", "--toner", "20", "--paper-level",
                     "240"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return scan;
}

bool is_yellow(const rgb& c) { return c.r > 200 && c.g > 170 && c.b < 90; }

// Some pixel within two of (x, y) is yellow.
bool yellow_near(const rgb_picture& p, double x, double y) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
            if (px >= 0 && py >= 0 && px < p.width && py < p.height && is_yellow(p.at(px, py))) return true;
        }
    }
    return false;
}

TEST(PlacedPictures, OverlayOfABedScanDrawsTheSheetAndEachWindowWhereItLies) {
    scratch_dir dir;
    const std::string scan = render_bed_scan(dir);
    const sheet_on_bed sheet;
    const rgb_picture rendered = read_png_rgb(scan);
    ASSERT_EQ(rendered.width, sheet.width) << "the sheet is laid here as the render lays it";
    ASSERT_EQ(rendered.height, sheet.height);

    const std::string picture_path = dir.file("overlay.png");
    const program_result r = run_program({"engine", scan, "--overlay", picture_path});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const rgb_picture p = read_png_rgb(picture_path);
    ASSERT_GT(p.width, 0);
    // The overlay shows the scan reduced by the smallest whole factor that
    // brings its longer side within 2000 pixels.
    const int reduction = (std::max(sheet.width, sheet.height) + 1999) / 2000;
    const auto picture_of = [&](double u, double v) {
        const point at = sheet.scan_of(u, v);
        return point{at.x / reduction, at.y / reduction};
    };

    // The outline along all four sides, between the windows that lie on
    // them; a little inside and outside the sheet, no outline.
    for (const double f : {0.2, 0.4, 0.6, 0.8}) {
        const point sides[] = {picture_of(f * sheet.sw, 0), picture_of(sheet.sw, f * sheet.sl),
                               picture_of(f * sheet.sw, sheet.sl), picture_of(0, f * sheet.sl)};
        for (const point& at : sides) EXPECT_TRUE(yellow_near(p, at.x, at.y)) << f << ": " << at.x << ", " << at.y;
    }
    const double off = 12 * reduction / sheet.scale;  // 12 picture pixels in machine pixels
    for (const point& at : {picture_of(sheet.sw / 2, off), picture_of(sheet.sw / 2, -off),
                            picture_of(sheet.sw + off, sheet.sl * 0.3), picture_of(-off, sheet.sl * 0.3)}) {
        EXPECT_FALSE(is_yellow(p.at(static_cast<int>(at.x), static_cast<int>(at.y)))) << at.x << ", " << at.y;
    }

    // Inside windows, away from the edge line, in their groups' colours:
    // V_TOP entry 7 (3780, 236, 32 x 472) green, H_REAR entry 4 (0, 4724,
    // 591 x 32) blue, V_BOTTOM entry 18 (3780, 9213, 32 x 472) magenta,
    // H_FRONT entry 15 (6425, 4724, 591 x 32) orange.
    struct window_point {
        const char* what;
        double u, v;
        bool (*colour)(const rgb&);
    } windows[] = {
        {"V_TOP 7", 3796, 300, [](const rgb& c) { return c.g > c.r + 40 && c.g > c.b + 40; }},
        {"H_REAR 4", 100, 4740, [](const rgb& c) { return c.b > c.r + 40 && c.b > c.g + 40; }},
        {"V_BOTTOM 18", 3796, 9300, [](const rgb& c) { return c.r > c.g + 40 && c.b > c.g + 40; }},
        {"H_FRONT 15", 6900, 4740, [](const rgb& c) { return c.r > c.g && c.g > c.b + 20; }},
    };
    for (const window_point& w : windows) {
        const point at = picture_of(w.u, w.v);
        const rgb c = p.at(static_cast<int>(at.x), static_cast<int>(at.y));
        EXPECT_TRUE(w.colour(c)) << w.what << " at " << at.x << ", " << at.y << ": " << c.r << " " << c.g << " " << c.b;
        // Where the window would lie were the scan the machine frame, when
        // that is on the scan: not this window.
        const int ux = static_cast<int>(w.u / reduction), uy = static_cast<int>(w.v / reduction);
        if (ux < sheet.width / reduction && uy < sheet.height / reduction) {
            const rgb unmapped = p.at(ux, uy);
            EXPECT_FALSE(w.colour(unmapped)) << w.what << ": " << unmapped.r << " " << unmapped.g << " " << unmapped.b;
        }
    }
}

// On a window page rendered at 150 dpi: the first window's pixels, framed in
// pure blue, and the magenta line of the edge found across them.
struct first_window {
    int y = -1;                         // the page row through the frame's middle
    int x0 = -1, x1 = -1;               // the frame's sides on it
    double edge = -1;                   // the magenta line's middle on it
    std::vector<std::pair<int, int>> gray;  // (x, level) of the window's pixels on it
};

// The page turned about its diagonal: a window searched along y is drawn
// with its search axis down the page.
rgb_page transposed(const rgb_page& page) {
    rgb_page t;
    t.width = page.height;
    t.height = page.width;
    t.rgb.resize(page.rgb.size());
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                t.rgb[(static_cast<std::size_t>(x) * t.width + y) * 3 + k] =
                    page.rgb[(static_cast<std::size_t>(y) * page.width + x) * 3 + k];
            }
        }
    }
    return t;
}

first_window first_window_on(const rgb_page& page) {
    first_window w;
    int top = -1, left = -1;
    for (int y = 0; y < page.height && top < 0; ++y) {
        int run = 0;
        for (int x = 0; x < page.width; ++x) {
            run = page.is(x, y, 0, 0, 255) ? run + 1 : 0;
            if (run == 100) {
                top = y, left = x - 99;
                break;
            }
        }
    }
    if (top < 0) return w;
    int bottom = top;
    while (bottom + 1 < page.height && page.is(left, bottom + 1, 0, 0, 255)) ++bottom;
    w.y = (top + bottom) / 2;
    w.x0 = left;
    w.x1 = left + 4;
    while (w.x1 < page.width && !page.is(w.x1, w.y, 0, 0, 255)) ++w.x1;
    double sum = 0;
    int n = 0;
    for (int x = w.x0 + 1; x < w.x1; ++x) {
        const std::size_t at = (static_cast<std::size_t>(w.y) * page.width + x) * 3;
        const int r = page.rgb[at], g = page.rgb[at + 1], b = page.rgb[at + 2];
        if (r == 255 && g == 0 && b == 255) sum += x + 0.5, ++n;
        if (r == g && g == b) w.gray.push_back({x, r});
    }
    if (n > 0) w.edge = sum / n;
    return w;
}

TEST(PlacedPictures, ReportOfABedScanShowsEachWindowAsItWasSampledOnTheSheet) {
    scratch_dir dir;
    const std::string scan = render_bed_scan(dir);
    const std::string pdf = dir.file("report.pdf");
    const program_result r = run_program({"engine", scan, "--report", pdf, "--truth", dir.file("bed.json")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Placement: sheet found at"), std::string::npos);
    EXPECT_NE(text.find("pixels as the edge finder sampled them"), std::string::npos);

    // On the page of a window searched along x and of one searched along y
    // (its search axis down the page): the pixels shown cross from one level
    // to the other where the edge found is drawn, as the finder saw them.
    for (const auto& [title, along_x] : {std::pair<const char*, bool>{"H_REAR, entry 1 (h_rear[0])", true},
                                        std::pair<const char*, bool>{"V_TOP, entry 6 (v_top[0])", false}}) {
        SCOPED_TRACE(title);
        const int page_number = pdf_page_with(pdf, title);
        ASSERT_GT(page_number, 0);
        const rgb_page page = render_pdf_page(pdf, page_number, 150);
        const first_window w = first_window_on(along_x ? page : transposed(page));
        ASSERT_GT(w.edge, 0) << "no magenta edge line";
        ASSERT_GT(w.gray.size(), 40u);
        int dark = 255, light = 0;
        for (const auto& [x, level] : w.gray) dark = std::min(dark, level), light = std::max(light, level);
        EXPECT_GT(light - dark, 120) << "paper and toner both shown";
        const double middle = (dark + light) / 2.0;
        double nearest = 1e9;
        for (std::size_t i = 1; i < w.gray.size(); ++i) {
            const auto [xa, a] = w.gray[i - 1];
            const auto [xb, b] = w.gray[i];
            if ((a - middle) * (b - middle) > 0) continue;
            const double crossing = (xa + xb) / 2.0 + 0.5;
            if (std::fabs(crossing - w.edge) < std::fabs(nearest - w.edge)) nearest = crossing;
        }
        EXPECT_NEAR(nearest, w.edge, 4.0);
    }
}

}  // namespace
}  // namespace timing_adjust_tests

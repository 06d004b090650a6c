// --report on engine and dp, read back with poppler's tools: the summary's
// text holds the values and the code as the JSON report gives them, and on a
// rendered window page the drawn edge lies where the found position puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "pdf_tools.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

// Rendering resolution for the window pages; word boxes from the PDF come in units of 1/72 inch,
// so window_titles scales them by render_dpi / 72 to share one pixel grid with the rendered
// frames.
constexpr int render_dpi = 150;
// Used to clip a probe's window to the scan before mapping a found position onto its frame, since
// only the part of a window inside the scan is drawn between the frame's sides.
constexpr int scan_width = 7015, scan_height = 9921;  // the A3 charts of the fixtures

// "-0.7" for -7 tenths, written here from the integer alone.
std::string tenths(long v) {
    // The magnitude is split, so the sign is written once and is not lost for values between -9
    // and -1: -7 gives m = 7 and "-" + "0" + "." + "7" = "-0.7"; 123 gives "12.3".
    const long m = std::labs(v);
    return (v < 0 ? "-" : "") + std::to_string(m / 10) + "." + std::to_string(m % 10);
}

// The text with every run of white space made one space.
std::string squeezed(const std::string& text) {
    // Matching against squeezed text does not depend on where the extracted PDF text breaks lines
    // or how many spaces it puts between words.
    std::string out;
    for (char c : text) {
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!space) {
            out += c;
        } else if (out.empty() || out.back() != ' ') {
            out += ' ';
        }
    }
    return out;
}

// Whether some window's lines give a true edge beside the found one:
// "true edge 472.44 px; found minus true".
bool has_true_edge_line(const std::string& text) {
    // Each occurrence is tried in turn, since the phrase may also stand in other text that is not
    // a full true-edge line.
    for (std::size_t at = text.find("true edge "); at != std::string::npos; at = text.find("true edge ", at + 1)) {
        double edge = 0;
        int end = 0;
        // The return count covers only %lf, so %n is what proves that the literal tail "px; found
        // minus true" matched too; end stays 0 when the match stops earlier.
        if (std::sscanf(text.c_str() + at, "true edge %lf px; found minus true%n", &edge, &end) == 1 && end > 0) {
            return true;
        }
    }
    return false;
}

struct engine_run {
    // The same run also wrote the PDF at pdf, so the page text can be compared with these values.
    json report;  // the --json output of the same analysis
    std::string pdf;
};

// Runs engine with --json and --report into the scratch folder, with extra options appended after
// the report path.
engine_run engine_report(const scratch_dir& dir, const std::string& scan, const std::vector<std::string>& extra,
                         int expected_status) {
    engine_run run;
    run.pdf = dir.file("report.pdf");
    std::vector<std::string> args{"engine", scan, "--json", "--report", run.pdf};
    args.insert(args.end(), extra.begin(), extra.end());
    const program_result r = run_program(args);
    // A non-fatal check, so the report is still parsed and the test can report what went wrong;
    // parse_report also keeps the output for the schema check.
    EXPECT_EQ(r.exit_status, expected_status) << r.err;
    run.report = parse_report(r.out);
    return run;
}

TEST(TimingAdjustReport, SummaryPageHoldsTheCodeTheValuesAndTheScan) {
    scratch_dir dir;
    const std::string scan = chart_file("engine-a3.pgm");
    const engine_run run = engine_report(dir, scan, {"--truth", chart_file("engine-a3.json")}, 0);
    ASSERT_TRUE(run.report.contains("result"));
    // Only the first page's text is searched for the summary lines.
    const std::string page1 = squeezed(pdf_text(run.pdf, 1, 1));

    EXPECT_NE(page1.find("Code 0 UTL_LIB_ADJUST_OK"), std::string::npos) << page1;
    EXPECT_NE(page1.find(scan), std::string::npos);
    // These dimensions are the scan_width and scan_height of the A3 fixture.
    EXPECT_NE(page1.find("7015 x 9921 pixels, binary PGM"), std::string::npos) << page1;
    // The size is read from the fixture itself, so the expectation follows the file as the
    // fixtures render it.
    EXPECT_NE(page1.find(std::to_string(std::filesystem::file_size(scan)) + " bytes"), std::string::npos);
    EXPECT_NE(page1.find("297 x 420 mm (A3), destination 0"), std::string::npos);
    EXPECT_NE(page1.find(std::string("timing-adjust ") + PROJECT_VERSION_TEXT), std::string::npos);

    // Every value in tenths and in mm or %.
    const json& result = run.report["result"];
    // Builds the exact summary line from the integer alone, e.g. timing -7 in mm gives "timing -7
    // x 0.1 mm = -0.7 mm".
    const auto expect_value = [&](const std::string& name, long v, const std::string& unit) {
        const std::string line = name + " " + std::to_string(v) + " x 0.1 " + unit + " = " + tenths(v) + " " + unit;
        EXPECT_NE(page1.find(line), std::string::npos) << line << "\nin: " << page1;
    };
    expect_value("main_scale", result["main_scale"].get<long>(), "%");
    expect_value("sub_scale", result["sub_scale"].get<long>(), "%");
    expect_value("timing", result["timing"].get<long>(), "mm");
    expect_value("center", result["center"].get<long>(), "mm");
    for (int i = 0; i < 4; ++i) {
        expect_value("angle[" + std::to_string(i) + "]", result["angle"][i].get<long>(), "mm");
        expect_value("margin[" + std::to_string(i) + "]", result["margin"][i].get<long>(), "mm");
    }
    // The chart was rendered late and skewed: the values are not all zero.
    EXPECT_NE(result["timing"], 0);

    // Every probed window has its page, with the true edge beside the found one.
    const std::string all = squeezed(pdf_text(run.pdf));
    // Each probe needs its page, titled "GROUP, entry N", and its position in tenths written as
    // pixels, e.g. position_tenths 4724 gives "position 472.4 px".
    for (const json& p : run.report["probes"]) {
        const std::string title = p["group"].get<std::string>() + ", entry " + std::to_string(p["entry"].get<int>());
        EXPECT_NE(all.find(title), std::string::npos) << title;
        const std::string position = "position " + tenths(p["position_tenths"].get<long>()) + " px";
        EXPECT_NE(all.find(position), std::string::npos) << position;
    }
    EXPECT_TRUE(has_true_edge_line(all));
    const json truth = read_json_file(chart_file("engine-a3.json"));
    for (const json& w : truth["windows"]) {
        // Only the engine table's row 0, entry 1 window is checked against its exact true edge,
        // printed with two decimals as the report prints it.
        if (w["table"] != "engine" || w["row"] != 0 || w["entry"] != 1) continue;
        char text[64];
        std::snprintf(text, sizeof text, "true edge %.2f px", w["edge_px"].get<double>());
        EXPECT_NE(all.find(text), std::string::npos) << text;
    }
}

// The title words of the window pages: the group, "entry", the number.
struct titled_window {
    std::string group;
    // Parsed with atoi from the word after "entry", so a non-numeric word gives 0.
    int entry;
    double x, y;  // the title's top left, in rendered pixels
};

std::vector<titled_window> window_titles(const std::string& pdf, int page) {
    static const std::set<std::string> groups{"DESTINATION", "SET_DIR", "H_REAR", "V_TOP", "H_FRONT", "V_BOTTOM"};
    const std::vector<word_box> words = pdf_words(pdf, page);
    std::vector<titled_window> out;
    // Starts at 1 and stops one short of the end so that both neighbours exist; fewer than three
    // words give no titles.
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        std::string group = words[i - 1].text;
        // A title is the triple "GROUP," "entry" N; the comma on the group word is required and
        // then removed.
        if (words[i].text != "entry" || group.empty() || group.back() != ',') continue;
        group.pop_back();
        // Only the six group names count, so other text that holds "entry" is ignored.
        if (groups.count(group) == 0) continue;
        const double k = render_dpi / 72.0;
        // The group word's top left marks the title and is converted to rendered pixels.
        out.push_back({group, std::atoi(words[i + 1].text.c_str()), words[i - 1].x0 * k, words[i - 1].y0 * k});
    }
    return out;
}

struct box {
    // Both corners belong to the box, so a single pixel is {x, y, x, y}.
    int x0, y0, x1, y1;  // inclusive
};

// The pure-blue frames around the windows' pixels, at least 20 by 10 pixels.
std::vector<box> frames_on(const rgb_page& page) {
    // Sized with size_t so that width times height cannot overflow int; each pixel is marked once,
    // so each blue component is found once.
    std::vector<char> seen(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height), 0);
    std::vector<box> out;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * page.width + x;
            if (seen[at] || !page.is(x, y, 0, 0, 255)) continue;
            box b{x, y, x, y};
            // An explicit stack instead of recursion, so a large frame cannot exhaust the call
            // stack; neighbours are the four pixels sharing a side.
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[at] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                // The bounding box grows to take in every pixel popped from the stack.
                b = {std::min(b.x0, cx), std::min(b.y0, cy), std::max(b.x1, cx), std::max(b.y1, cy)};
                const int nx[] = {cx + 1, cx - 1, cx, cx};
                const int ny[] = {cy, cy, cy + 1, cy - 1};
                for (int n = 0; n < 4; ++n) {
                    if (nx[n] < 0 || ny[n] < 0 || nx[n] >= page.width || ny[n] >= page.height) continue;
                    const std::size_t nat = static_cast<std::size_t>(ny[n]) * page.width + nx[n];
                    if (seen[nat] || !page.is(nx[n], ny[n], 0, 0, 255)) continue;
                    seen[nat] = 1;
                    stack.push_back({nx[n], ny[n]});
                }
            }
            out.push_back(b);
        }
    }
    // The edge lines cross a frame and cut it in pieces: pieces a few pixels
    // apart are one frame.
    const auto near = [](const box& a, const box& b) {
        // Two boxes are near when they overlap, or come within 8 pixels of overlapping, on both
        // axes.
        constexpr int gap = 8;
        return a.x0 <= b.x1 + gap && b.x0 <= a.x1 + gap && a.y0 <= b.y1 + gap && b.y0 <= a.y1 + gap;
    };
    // After each merge the scan starts again, because the grown box may now reach boxes it missed
    // before; it ends when a full pass merges nothing.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < out.size() && !merged; ++j) {
                if (!near(out[i], out[j])) continue;
                out[i] = {std::min(out[i].x0, out[j].x0), std::min(out[i].y0, out[j].y0),
                          std::max(out[i].x1, out[j].x1), std::max(out[i].y1, out[j].y1)};
                // Box j is removed and i keeps the union; the loop conditions stop at once, so the
                // erased index is never read.
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
        }
    }
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const box& b) {
                                 // Drops boxes whose longer side spans under 20 pixels or whose
                                 // shorter side spans under 10; the sides are measured corner to
                                 // corner, one less than the pixel count.
                                 return std::max(b.x1 - b.x0, b.y1 - b.y0) < 20 || std::min(b.x1 - b.x0, b.y1 - b.y0) < 10;
                             }),
              out.end());
    return out;
}

// The middle of the run of pixels of one colour along a line of the page,
// starting at `from` and going by `step` while the colour holds; the middle
// is in page coordinates (a pixel's centre at + 0.5).
double run_middle(const rgb_page& page, bool along_x, int fixed, int from, int step, std::uint8_t r, std::uint8_t g,
                  std::uint8_t b) {
    // Stops at the first pixel off the page or of another colour. Example: from 100, step 1, with
    // 100 to 102 in the colour: (100.5 + 101.5 + 102.5) / 3 = 101.5; -1 when the first pixel
    // already fails, which callers reject with a test for > 0.
    int n = 0;
    double sum = 0;
    for (int at = from;; at += step) {
        const int x = along_x ? at : fixed, y = along_x ? fixed : at;
        if (x < 0 || y < 0 || x >= page.width || y >= page.height || !page.is(x, y, r, g, b)) break;
        sum += at + 0.5;
        ++n;
    }
    return n > 0 ? sum / n : -1;
}

// All pixels of one colour along a line between two bounds; their middle.
double colour_middle(const rgb_page& page, bool along_x, int fixed, int lo, int hi, std::uint8_t r, std::uint8_t g,
                     std::uint8_t b) {
    // Unlike run_middle, every matching pixel between lo and hi inclusive counts, contiguous or
    // not; -1 when there is none.
    int n = 0;
    double sum = 0;
    for (int at = lo; at <= hi; ++at) {
        if (page.is(along_x ? at : fixed, along_x ? fixed : at, r, g, b)) {
            sum += at + 0.5;
            ++n;
        }
    }
    return n > 0 ? sum / n : -1;
}

const json& probe_of(const json& probes, const std::string& group, int entry) {
    // The first probe matching both group and entry is returned.
    for (const json& p : probes) {
        if (p["group"] == group && p["entry"] == entry) return p;
    }
    // A non-fatal failure, and a reference to a static null value, so the caller carries on and
    // fails on its own checks.
    ADD_FAILURE() << "no probe " << group << " entry " << entry;
    static const json none;
    return none;
}

// On the page holding the given window, every window's magenta edge line
// lies where its found position falls between the frame's sides.
void check_edge_lines_on_page(const engine_run& run, const std::string& title, bool along_x) {
    // The page is found by its title text; 0 or less means no page holds it.
    const int page_number = pdf_page_with(run.pdf, title);
    ASSERT_GT(page_number, 0) << title;
    const rgb_page page = render_pdf_page(run.pdf, page_number, render_dpi);
    const std::vector<titled_window> titles = window_titles(run.pdf, page_number);
    const std::vector<box> frames = frames_on(page);
    ASSERT_FALSE(titles.empty());
    // Each title must own exactly one frame; a frame cut in two or two frames merged by frames_on
    // shows up here.
    ASSERT_EQ(frames.size(), titles.size()) << title;
    for (const box& f : frames) {
        // The title above the frame (x pages) or heading its column (y pages).
        const auto owner = std::min_element(titles.begin(), titles.end(), [&](const titled_window& a, const titled_window& b) {
            const auto distance = [&](const titled_window& t) {
                // Along x, the owner is the nearest title above the frame's top, and titles below
                // it are pushed away with 1e9; along y, it is the title whose left side is nearest
                // the frame's.
                return along_x ? (t.y < f.y0 ? f.y0 - t.y : 1e9) : std::abs(t.x - f.x0);
            };
            return distance(a) < distance(b);
        });
        const json& probe = probe_of(run.report["probes"], owner->group, owner->entry);
        const json& window = probe["window"];
        // The scan pixels shown: the window inside the scan.
        const long start = along_x ? window[0].get<long>() : window[1].get<long>();
        const long size = along_x ? window[2].get<long>() : window[3].get<long>();
        const long limit = along_x ? scan_width : scan_height;
        // Clipped to the scan, e.g. start -50, size 400 along x gives first 0 and end 350.
        const long first = std::max(start, 0L), end = std::min(start + size, limit);

        // The scan line runs across the search direction through the frame's middle, where the
        // edge line crosses it.
        const int middle = along_x ? (f.y0 + f.y1) / 2 : (f.x0 + f.x1) / 2;
        const int lo = along_x ? f.x0 : f.y0, hi = along_x ? f.x1 : f.y1;
        // The frame's two sides are found walking inward from each end of the box, giving the
        // middle of each side's blue run.
        const double side0 = run_middle(page, along_x, middle, lo, 1, 0, 0, 255);
        const double side1 = run_middle(page, along_x, middle, hi, -1, 0, 0, 255);
        // All magenta pixels between the sides give the drawn edge line's middle.
        const double line = colour_middle(page, along_x, middle, lo, hi, 255, 0, 255);
        ASSERT_GT(side0, 0);
        ASSERT_GT(line, 0) << owner->group << " entry " << owner->entry << ": no magenta line";
        const double position = probe["position_tenths"].get<double>() / 10.0;
        // A linear map from scan pixels to the frame: first 0, end 350, position 175, side0 10.5
        // and side1 710.5 give 10.5 + 0.5 * 700 = 360.5, which must lie within 1 pixel of the
        // line.
        const double expected = side0 + (position - first) / static_cast<double>(end - first) * (side1 - side0);
        EXPECT_NEAR(line, expected, 1.0) << owner->group << " entry " << owner->entry;
    }
}

// The summary says where the resolution came from: the option that named it,
// whichever of its two spellings, or the file.
TEST(TimingAdjustReport, ResolutionLineNamesItsSource) {
    scratch_dir dir;
    const std::string scan = chart_file("engine-a3.pgm");
    const struct {
        std::vector<std::string> options;
        const char* line;
    } cases[] = {
        {{}, "Resolution: 600 dpi (the format states none)"},
        {{"--dpi", "600"}, "Resolution: taken as 600 dpi whatever the file states (--dpi 600)"},
        {{"--assume-600dpi"}, "Resolution: taken as 600 dpi whatever the file states (--assume-600dpi)"},
    };
    for (const auto& c : cases) {
        // All cases share one folder, so each run writes over the report.pdf of the one before.
        const engine_run run = engine_report(dir, scan, c.options, 0);
        const std::string page1 = squeezed(pdf_text(run.pdf, 1, 1));
        EXPECT_NE(page1.find(c.line), std::string::npos) << c.line << "\nin: " << page1;
    }
}

TEST(TimingAdjustReport, DrawnEdgeLinesLieAtTheFoundPositions) {
    scratch_dir dir;
    const engine_run run = engine_report(dir, chart_file("engine-a3.pgm"), {}, 0);
    // A page of windows searched along x, and one of windows searched along y.
    check_edge_lines_on_page(run, "H_REAR, entry 1 (h_rear[0])", true);
    check_edge_lines_on_page(run, "V_TOP, entry 6 (v_top[0])", false);
}

TEST(TimingAdjustReport, FailedAnalysisStillGetsItsReport) {
    scratch_dir dir;
    // Status 3 is the analysis failing; the report PDF must still be written and name the failed
    // probe.
    const engine_run run = engine_report(dir, chart_file("engine-turned.pgm"), {}, 3);
    ASSERT_TRUE(file_exists(run.pdf));
    const std::string page1 = squeezed(pdf_text(run.pdf, 1, 1));
    EXPECT_NE(page1.find("UTL_LIB_ADJUST_ERR_SET_DIR"), std::string::npos) << page1;
    EXPECT_NE(page1.find("what failed"), std::string::npos);
    EXPECT_NE(page1.find("SET_DIR probe, entry 0"), std::string::npos);
    EXPECT_NE(page1.find("no light-to-dark edge along x"), std::string::npos);
    EXPECT_NE(page1.find("Check"), std::string::npos);
    // The failed window and those never probed have pages too.
    const std::string all = squeezed(pdf_text(run.pdf));
    // The failed window's page gives its code in hexadecimal, and windows after it are marked as
    // not probed.
    EXPECT_NE(all.find("FAILED, code 0x5C01"), std::string::npos);
    EXPECT_NE(all.find("not probed"), std::string::npos);
}

TEST(TimingAdjustReport, DpReportHasStepsInMillimetresAndSpreads) {
    scratch_dir dir;
    const std::string pdf = dir.file("dp.pdf");
    const program_result r =
        run_program({"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-target.pgm"), "--paper", "a3",
                     "--steps", "1000,4233,4233", "--json", "--report", pdf, "--truth", chart_file("dp.json")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const json report = parse_report(r.out);
    const std::string page1 = squeezed(pdf_text(pdf, 1, 1));
    // steps x step size, in 0.00001 units, written out here.
    const auto expect_value = [&](const char* name, long steps, long step, const char* unit) {
        const long total = steps * step;
        char expected[160];
        std::snprintf(expected, sizeof expected, "%s %ld steps x %ld.%05ld %s = %s%ld.%05ld %s", name, steps,
                      step / 100000, step % 100000, unit, total < 0 ? "-" : "", std::labs(total) / 100000,
                      std::labs(total) % 100000, unit);
        EXPECT_NE(page1.find(expected), std::string::npos) << expected << "\nin: " << page1;
    };
    expect_value("sub_scale", report["result"]["sub_scale"].get<long>(), 1000, "%");
    expect_value("timing", report["result"]["timing"].get<long>(), 4233, "mm");
    expect_value("center", report["result"]["center"].get<long>(), 4233, "mm");
    for (const char* chart : {"reference", "target"}) {
        const json& v = report[chart]["edge_info"]["v_top"];
        // The spread is the largest of the three v_top values minus the smallest; the page writes
        // it against 35.
        const int spread = std::max({v[0].get<int>(), v[1].get<int>(), v[2].get<int>()}) -
                           std::min({v[0].get<int>(), v[1].get<int>(), v[2].get<int>()});
        EXPECT_NE(page1.find("v_top " + std::to_string(v[0].get<int>()) + ", " + std::to_string(v[1].get<int>()) +
                             ", " + std::to_string(v[2].get<int>()) + ": spread " + std::to_string(spread) + " of 35"),
                  std::string::npos)
            << chart << "\nin: " << page1;
    }
    EXPECT_NE(page1.find("Code 0 UTL_LIB_ADJUST_OK"), std::string::npos);
    const std::string all = squeezed(pdf_text(pdf));
    EXPECT_NE(all.find("Reference: V_TOP, entry 3"), std::string::npos);
    EXPECT_NE(all.find("Target: V_BOTTOM, entry 8"), std::string::npos);
    EXPECT_TRUE(has_true_edge_line(all));
}

TEST(TimingAdjustReport, RefusedSpreadIsShown) {
    scratch_dir dir;
    const std::string pdf = dir.file("dp.pdf");
    const program_result r = run_program({"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-skewed.pgm"),
                                          "--paper", "a3", "--steps", "1000,4233,4233", "--report", pdf});
    ASSERT_EQ(r.exit_status, 3) << r.err;
    const std::string page1 = squeezed(pdf_text(pdf, 1, 1));
    EXPECT_NE(page1.find("UTL_LIB_ADJUST_ERR_DIFFER"), std::string::npos) << page1;
    EXPECT_NE(page1.find("pixels, REFUSED"), std::string::npos) << page1;
    EXPECT_NE(squeezed(pdf_text(pdf)).find("REFUSED with its group"), std::string::npos);
}

TEST(TimingAdjustReport, TruthWindowsOfAnotherShapeGiveNoTrueEdges) {
    scratch_dir dir;
    // Windows of the wrong kinds: a number, a null, fields of the wrong types, and an edge_px
    // given as a string; none may give a true edge, though the source file is still named.
    write_file(dir.file("odd.json"),
               R"({"chart": "engine", "windows": [1, null, {"table": 5, "row": "0", "entry": [], "edge_px": "x"},
                   {"table": "engine", "row": 0, "entry": 1, "edge_px": "472"}]})");
    const engine_run run = engine_report(dir, chart_file("engine-a3.pgm"), {"--truth", dir.file("odd.json")}, 0);
    const std::string all = squeezed(pdf_text(run.pdf));
    EXPECT_NE(all.find("True edges from " + dir.file("odd.json")), std::string::npos);
    EXPECT_FALSE(has_true_edge_line(all));
}

TEST(TimingAdjustReport, UnwritableReportOrBadTruthIsAUsageErrorAndLeavesNothing) {
    scratch_dir dir;
    const std::string scan = chart_file("engine-a3.pgm");
    write_file(dir.file("keep.pdf"), "previous");
    write_file(dir.file("not-json.json"), "{ nope");
    std::filesystem::create_directory(dir.file("folder"));
    struct bad_case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each case must fail as a usage error with one line naming its cause, including --truth given
    // without --report and an engine truth given for a DP pair.
    const std::vector<bad_case> cases{
        {{"engine", scan, "--report", dir.file("missing/report.pdf")}, dir.file("missing/report.pdf")},
        {{"engine", scan, "--report", dir.file("folder") + "/"}, dir.file("folder")},
        {{"engine", scan, "--report", dir.file("keep.pdf"), "--truth", dir.file("not-json.json")}, "not-json.json"},
        {{"engine", scan, "--report", dir.file("keep.pdf"), "--truth", chart_file("dp.json")}, "engine chart"},
        {{"engine", scan, "--report", dir.file("keep.pdf"), "--truth", dir.file("absent.json")}, "absent.json"},
        {{"engine", scan, "--truth", chart_file("engine-a3.json")}, "--report"},
        {{"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-target.pgm"), "--paper", "a3", "--steps",
          "1000,4233,4233", "--report", dir.file("keep.pdf"), "--truth", chart_file("engine-a3.json")},
         "DP pair"},
        {{"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-target.pgm"), "--paper", "a3", "--steps",
          "1000,4233,4233", "--report", dir.file("missing/dp.pdf")},
         dir.file("missing/dp.pdf")},
    };
    for (const bad_case& c : cases) {
        const program_result r = run_program(c.args);
        EXPECT_EQ(r.exit_status, 2) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
    }
    // Afterwards the folder holds only what the test made: no report, no temporary file, keep.pdf
    // unchanged and the folder empty.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "keep.pdf", "not-json.json"}));
    EXPECT_EQ(read_file(dir.file("keep.pdf")), "previous");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
}

// The truth of another scan is refused: another paper, another kind of chart,
// or true edges more than 5 mm (median) from the found ones. Edges moved by
// 200 px (8.47 mm) are refused naming the distance; by 50 px (2.1 mm), kept.
TEST(TimingAdjustReport, TruthOfAnotherScanIsRefused) {
    scratch_dir dir;
    const std::string scan = chart_file("engine-a3.pgm");
    json truth = read_json_file(chart_file("engine-a3.json"));
    // Copies the truth and shifts each numeric edge_px by px; 200 px is the 8.47 mm that must be
    // refused, 50 px the 2.1 mm that must be kept.
    auto moved_by = [&truth](double px) {
        json t = truth;
        for (json& w : t["windows"]) {
            if (w["edge_px"].is_number()) w["edge_px"] = w["edge_px"].get<double>() + px;
        }
        return t.dump();
    };
    write_file(dir.file("far.json"), moved_by(200));
    json dp_truth = read_json_file(chart_file("dp.json"));
    // The DP truth's target windows are moved the other way, by 300 pixels.
    for (json& w : dp_truth["target"]["windows"]) {
        if (w["edge_px"].is_number()) w["edge_px"] = w["edge_px"].get<double>() - 300;
    }
    write_file(dir.file("dp-far.json"), dp_truth.dump());
    write_file(dir.file("near.json"), moved_by(50));
    write_file(dir.file("keep.pdf"), "previous");
    struct refused_case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<refused_case> cases{
        {{"engine", scan, "--report", dir.file("keep.pdf"), "--truth", dir.file("far.json")},
         "far.json: not the truth of this scan: its edges lie a median 8.5 mm from the edges found (5 mm at most)"},
        {{"engine", scan, "--report", dir.file("keep.pdf"), "--truth", chart_file("engine-11x17.json")},
         "engine-11x17.json: the truth of a chart on 11 x 17"},
        {{"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-target.pgm"), "--paper", "a3", "--steps",
          "1000,4233,4233", "--report", dir.file("keep.pdf"), "--truth", dir.file("dp-far.json")},
         "dp-far.json: not the truth of this scan: its edges lie a median 12.7 mm"},
    };
    for (const refused_case& c : cases) {
        const program_result r = run_program(c.args);
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checked after each case, so no refused run writes over an existing report.
        EXPECT_EQ(read_file(dir.file("keep.pdf")), "previous");
    }
    // The truth moved by 50 pixels is accepted, and its report is written.
    const program_result kept = run_program({"engine", scan, "--report", dir.file("near.pdf"), "--truth", dir.file("near.json")});
    EXPECT_EQ(kept.exit_status, 0) << kept.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("near.pdf")));
}

TEST(TimingAdjustReport, ReportAndChartPdfNeedTheModuleAndLeaveNothingWithoutIt) {
    scratch_dir dir;
    // A copy of the program in dir without its modules; it brings the bin and lib folders that the
    // last check expects.
    const std::string copy = program_without_modules(dir);
    const std::vector<std::vector<std::string>> runs{
        {"engine", chart_file("engine-a3.pgm"), "--report", dir.file("report.pdf")},
        {"chart", "dp", "-o", dir.file("chart.pdf")},
    };
    for (const auto& args : runs) {
        const program_result r = run_program_at(copy, args);
        // Status 1 for the missing module, unlike the usage errors above, which give 2.
        EXPECT_EQ(r.exit_status, 1) << args[0];
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("timing-adjust-overlay.so"), std::string::npos) << r.err;
    }
    // The raster of the chart is drawn without it.
    const program_result raster = run_program_at(copy, {"chart", "engine", "-o", dir.file("chart.tif")});
    EXPECT_EQ(raster.exit_status, 0) << raster.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    // Neither report.pdf nor chart.pdf may be left behind by the runs that failed.
    EXPECT_EQ(left, (std::vector<std::string>{"bin", "chart.tif", "lib"}));
}

}  // namespace
}  // namespace timing_adjust_tests

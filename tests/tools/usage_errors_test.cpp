// Help, version, and everything a user can get wrong on the command line:
// each ends with status 2, one line on standard error naming the file or
// the option, and nothing on standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bad_files.h"
#include "pdf_builder.h"
#include "program_run.h"
#include "scan_files.h"

namespace timing_adjust_tests {
namespace {

// The whole standard output is compared, so the version text must be followed by exactly one
// newline and nothing else.
TEST(TimingAdjustHelp, VersionPrintsTheProjectVersion) {
    const program_result r = run_program({"--version"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::string("timing-adjust ") + PROJECT_VERSION_TEXT + "\n");
}

// Every subcommand level, nested ones included, must answer --help with status 0, a usage text on
// standard output and an empty standard error.
TEST(TimingAdjustHelp, EveryLevelHasHelp) {
    const std::vector<std::vector<std::string>> levels{
        {"--help"},          {"engine", "--help"}, {"dp", "--help"},
        {"render", "--help"}, {"render", "engine", "--help"}, {"render", "dp", "--help"},
        {"demo", "--help"}};
    for (const auto& args : levels) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const program_result r = run_program(args);
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_NE(r.out.find("Usage:"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // Each help names its own options.
    EXPECT_NE(run_program({"engine", "--help"}).out.find("--overlay"), std::string::npos);
    EXPECT_NE(run_program({"dp", "--help"}).out.find("--steps"), std::string::npos);
    EXPECT_NE(run_program({"render", "engine", "--help"}).out.find("--main-scale-pct"), std::string::npos);
    EXPECT_NE(run_program({"demo", "--help"}).out.find("--out"), std::string::npos);
}

// One refused command line: what labels the trace, args follow the program name, and named is a
// substring the single error line must contain.
struct usage_case {
    const char* what;
    std::vector<std::string> args;
    std::string named;  // what the one line must name
};

// Checks the four rules every refusal keeps: status 2, empty standard output, count_lines finding
// one line on standard error, and that line containing named; the error text is shown when a check
// fails.
void expect_usage_error(const program_result& r, const std::string& named) {
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "") << "nothing on standard output, not even part of a JSON document";
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
}

// None of the scan or output names here exist, so each case shows the mistake is caught from the
// arguments alone; for example the unknown option case must name --colour, not the missing x.png.
TEST(TimingAdjustUsage, CommandLineMistakes) {
    const std::vector<usage_case> cases{
        {"no subcommand", {}, "subcommand"},
        {"unknown subcommand", {"calibrate"}, "calibrate"},
        {"engine without a scan", {"engine"}, "SCAN"},
        {"unknown option", {"engine", "x.png", "--colour"}, "--colour"},
        {"jobs in another base", {"engine", "x.png", "--jobs", "0x8"}, "0x8 is not a decimal integer"},
        {"rotate in another base", {"engine", "x.png", "--rotate", "0x5A"}, "0x5A is not a decimal integer"},
        {"seed with a fraction", {"render", "engine", "-o", "x.png", "--seed", "1.5"}, "1.5 is not a decimal integer"},
        {"overlay not named .png", {"engine", "x.png", "--overlay", "o.jpg"},
         "--overlay o.jpg: the overlay is a PNG picture; name it .png"},
        {"dp from a device without --paper", {"dp", "--scan", "test:0"}, "--scan needs --paper"},
        {"unknown paper", {"dp", "a.png", "b.png", "--paper", "a4", "--steps", "1,1,1"}, "a4"},
        {"render without a chart kind", {"render", "-o", "x.png"}, "render"},
        {"render engine without -o", {"render", "engine"}, "--output"},
        {"toner out of range", {"render", "engine", "-o", "x.png", "--toner", "300"}, "--toner"},
        {"negative blur", {"render", "engine", "-o", "x.png", "--blur", "-1"}, "--blur"},
        {"main scale on a DP chart", {"render", "dp", "-o", "x.png", "--main-scale-pct", "1"}, "--main-scale-pct"},
        {"JPEG quality 0", {"render", "engine", "-o", "x.jpg", "--quality", "0"}, "--quality"},
        {"JPEG quality 101", {"render", "engine", "-o", "x.jpg", "--quality", "101"}, "--quality"},
        {"unknown bilevel mode", {"render", "engine", "-o", "x.png", "--bilevel", "halftone"}, "--bilevel"},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_usage_error(run_program(c.args), c.named);
    }
}

// Options that do not go together are refused before any file is begun.
TEST(TimingAdjustUsage, RenderEncodingsThatDoNotGoTogether) {
    // Every output in these cases points into this fresh directory, so an empty directory
    // afterwards shows no file was started.
    scratch_dir dir;
    const std::vector<usage_case> cases{
        {"quality on PNG", {"render", "engine", "-o", dir.file("a.png"), "--quality", "80"}, "--quality"},
        {"quality with PDF named", {"render", "engine", "-o", dir.file("a.jpg"), "--format", "pdf", "--quality", "80"},
         "--quality"},
        {"bilevel JPEG", {"render", "engine", "-o", dir.file("a.jpg"), "--bilevel", "threshold"}, "JPEG"},
        {"bilevel PGM", {"render", "dp", "-o", dir.file("a.pgm"), "--bilevel", "diffuse"}, "PGM"},
        {"bilevel, toner not darker than paper",
         {"render", "engine", "-o", dir.file("a.png"), "--bilevel", "threshold", "--toner", "200", "--paper-level",
          "100"},
         "toner"},
        {"two pages in a PNG", {"render", "dp", "-o", dir.file("a.png"), "--two-pages"}, "--two-pages"},
        {"two pages and a reference file",
         {"render", "dp", "-o", dir.file("a.pdf"), "--two-pages", "--reference-output", dir.file("r.pdf")},
         "--reference-output"},
        {"RGB as PGM", {"render", "engine", "-o", dir.file("a.pgm"), "--misregister-dx-px", "2"}, "PGM"},
        {"RGB bilevel", {"render", "dp", "-o", dir.file("a.png"), "--misregister-dy-px", "1", "--bilevel",
                         "threshold"}, "--bilevel"},
        {"photograph as PDF", {"render", "engine", "-o", dir.file("a.pdf"), "--perspective-deg", "10"}, "PDF"},
        {"photograph bilevel", {"render", "engine", "-o", dir.file("a.png"), "--perspective-side-deg", "10",
                                "--bilevel", "diffuse"}, "--bilevel"},
        {"photographed DP chart", {"render", "dp", "-o", dir.file("a.png"), "--perspective-deg", "10"},
         "--perspective-deg"},
        {"line without its width", {"render", "engine", "-o", dir.file("a.png"), "--line-mm", "40"}, "--line-px"},
        {"line off the image", {"render", "dp", "-o", dir.file("a.png"), "--line-mm", "300", "--line-px", "2"},
         "--line-mm"},
        {"line in a photograph", {"render", "engine", "-o", dir.file("a.png"), "--line-mm", "40", "--line-px", "2",
                                  "--perspective-deg", "5"}, "--perspective-deg"},
        {"stroke without its width", {"render", "engine", "-o", dir.file("a.png"), "--stroke-v1-mm", "40"},
         "--stroke-px"},
        {"stroke off the sheet", {"render", "engine", "-o", dir.file("a.png"), "--stroke-v1-mm", "425",
                                  "--stroke-px", "2"}, "425"},
        {"crop out of range", {"render", "engine", "-o", dir.file("a.png"), "--crop-front-mm", "51"},
         "--crop-front-mm"},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_usage_error(run_program(c.args), c.named);
        // Checked after every case, so a stray file is reported under the trace of the case that
        // left it.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing written";
    }
}

// Wrong counts (two, four), letters, an empty field, a sign, a fraction, a zero, 65536 and an
// empty string: each must be refused.
TEST(TimingAdjustUsage, BadStepSizes) {
    const std::vector<std::string> bad{"1,2", "1,2,3,4", "a,b,c", "0,4233,4233", "1000,65536,1", "1000,,4233",
                                       "-1,2,3", "1.5,2,3", ""};
    // Both scan names are missing, so a line naming --steps instead of missing-ref.png shows the
    // list was checked before either file was opened.
    for (const std::string& steps : bad) {
        SCOPED_TRACE(steps);
        // The steps are checked before any scan is read.
        expect_usage_error(run_program({"dp", "missing-ref.png", "missing-target.png", "--paper", "a3", "--steps",
                                        steps, "--json"}),
                           "--steps");
    }
}

// Each unusable file is passed to engine both plainly and with --json; the refusal must look the
// same either way and name the file's path.
TEST(TimingAdjustUsage, ScansThatCannotBeUsed) {
    scratch_dir dir;
    write_corrupt_png(dir.file("corrupt.png"));
    // 10 x 10 pixels in two formats, so the size check is shown for PGM and PNG alike.
    write_white_pgm(dir.file("tiny.pgm"), 10, 10);
    write_gray_png(dir.file("tiny.png"), 10, 10, 600.0);
    // 16 x 16 at 300 dpi: refused for its resolution, and with --assume-600dpi it passes that
    // check only to be refused as 16 x 16.
    write_gray_png(dir.file("300dpi.png"), 16, 16, 300.0);
    write_file(dir.file("notes.png"), "These are my notes, not a scan.\n");
    write_file(dir.file("empty.png"), "");

    const std::vector<usage_case> cases{
        {"missing file", {dir.file("missing.png")}, "missing.png"},
        {"corrupt PNG", {dir.file("corrupt.png")}, "corrupt.png"},
        {"10 x 10 PGM", {dir.file("tiny.pgm")}, "10 x 10"},
        {"10 x 10 PNG", {dir.file("tiny.png")}, "10 x 10"},
        {"300 dpi", {dir.file("300dpi.png")}, "300"},
        {"300 dpi taken as 600 dpi is too small", {dir.file("300dpi.png"), "--assume-600dpi"}, "16 x 16"},
        {"text file named .png", {dir.file("notes.png")}, "notes.png"},
        {"empty file", {dir.file("empty.png")}, "empty.png"},
        {"a directory", {dir.path()}, dir.path()},
    };
    for (const usage_case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (json ? " (--json)" : ""));
            // engine comes first and the case's arguments follow, so c.args.front() is the path
            // checked below.
            std::vector<std::string> args{"engine"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            // --json goes last, after the scan and any --assume-600dpi.
            if (json) args.push_back("--json");
            const program_result r = run_program(args);
            expect_usage_error(r, c.named);
            // The line names the file itself, not only the reason.
            EXPECT_NE(r.err.find(c.args.front()), std::string::npos) << r.err;
        }
    }
    // The DP command refuses the same files, naming the one it could not use.
    expect_usage_error(run_program({"dp", dir.file("tiny.pgm"), dir.file("corrupt.png"), "--paper", "a3", "--steps",
                                    "1000,4233,4233", "--json"}),
                       "tiny.pgm");
}

// A little-endian TIFF of 16 x 16 gray pixels, written byte by byte so that
// each field can be made hostile.
std::string tiff_bytes(std::uint16_t bits, std::uint32_t rows_per_strip, std::uint32_t dpi) {
    // Layout: an 8-byte header whose last four bytes give the directory offset 8, then the
    // directory, then two rationals, then the pixels.
    const std::uint32_t w = 16, h = 16;
    // bits 8 gives 16 x 16 x 1 = 256 data bytes; bits 16 gives 512.
    const std::uint32_t data_size = w * h * (bits / 8);
    std::string out = std::string("II*\0", 4);
    // Little-endian: u16(0x1234) appends 0x34 then 0x12, and u32 writes its low half first.
    const auto u16 = [&out](std::uint32_t v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>((v >> 8) & 0xFF); };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const std::uint16_t entries = 12;
    const std::uint32_t ifd = 8;
    // 2 bytes of count, 12 entries of 12 bytes and 4 bytes after them: 8 + 2 + 144 + 4 = 158, so
    // the rationals sit at 158 and the pixels at 174.
    const std::uint32_t after_ifd = ifd + 2 + entries * 12 + 4;
    const std::uint32_t resolution_at = after_ifd;       // two rationals
    const std::uint32_t data_at = resolution_at + 16;
    u32(ifd);
    u16(entries);
    // Each entry is 12 bytes: tag, type, count and a four-byte value field; type 3 values fill its
    // first two bytes and zero pads the rest.
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag); u16(type); u32(count);
        if (type == 3) { u16(value); u16(0); } else { u32(value); }
    };
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(258, 3, 1, bits);
    entry(259, 3, 1, 1);  // no compression
    entry(262, 3, 1, 1);  // black is zero
    // The strip offset is data_at, computed above, so the directory and the bytes written below
    // agree.
    entry(273, 4, 1, data_at);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, rows_per_strip);
    entry(279, 4, 1, data_size);
    // These two point at the rationals written right after the directory, eight bytes apart.
    entry(282, 5, 1, resolution_at);
    entry(283, 5, 1, resolution_at + 8);
    entry(296, 3, 1, 2);  // inches
    // The four bytes counted in after_ifd: zero, so no directory follows.
    u32(0);
    // Each rational is dpi over 1, one for each axis.
    u32(dpi); u32(1);
    u32(dpi); u32(1);
    // 0xFF fills every pixel, so only the header fields differ between the hostile files.
    out.append(data_size, static_cast<char>(0xFF));
    return out;
}

// Each hostile file must yield one refusal naming it, both for a --json run and for a run asked to
// write an overlay, and that overlay must not appear.
TEST(TimingAdjustUsage, HostileFilesGiveOneClearErrorAndNoOutputFile) {
    scratch_dir dir;
    // A PNG whose header claims 100000 x 100000 pixels, and nothing more.
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr("\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\0\0\0\0\0\0\0\0", 25);
    write_file(dir.file("huge.png"), signature + ihdr);
    // rows_per_strip 0, with otherwise ordinary 8-bit data.
    write_file(dir.file("zero-rows-per-strip.tif"), tiff_bytes(8, 0, 600));
    // 4000000000 still fits the 32-bit numerator; this one has 16 bits per sample.
    write_file(dir.file("absurd-resolution.tif"), tiff_bytes(16, 16, 4000000000u));
    std::string cut = tiff_bytes(8, 16, 600);
    // The 8-bit file is 174 + 256 = 430 bytes; keeping 215 + 30 = 245 cuts it inside the pixel
    // data, with the whole header intact.
    write_file(dir.file("truncated.tif"), cut.substr(0, cut.size() / 2 + 30));
    // A FIFO named .png: opening it to read would wait for a writer, so the run has to refuse it
    // without blocking; ASSERT stops the test if one cannot be made.
    ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);

    // A JPEG frame of 60000 x 60000 pixels: start of image, frame header
    // (8 bits, one component) and start of scan, and no data.
    write_file(dir.file("huge.jpg"), std::string("\xFF\xD8"
                                                 "\xFF\xC0\x00\x0B\x08\xEA\x60\xEA\x60\x01\x01\x11\x00"
                                                 "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00",
                                                 25));
    std::vector<std::string> names{"huge.png", "zero-rows-per-strip.tif", "absurd-resolution.tif", "truncated.tif",
                                   "fifo.png", "huge.jpg"};
    // Only with cjpeg on the path: a real JPEG with its last 40 bytes cut off joins the list.
    if (!tool_path("cjpeg").empty()) {
        write_white_pgm(dir.file("white.pgm"), 64, 64);
        run_tool("cjpeg", {"-outfile", dir.file("whole.jpg"), dir.file("white.pgm")});
        const std::string jpeg = read_file(dir.file("whole.jpg"));
        write_file(dir.file("truncated.jpg"), jpeg.substr(0, jpeg.size() - 40));
        names.push_back("truncated.jpg");
    }
    // A bilevel TIFF whose strip claims far more bytes than the file holds.
    gray_picture black;
    // 64 x 64 pixels, all 0.
    black.width = black.height = 64;
    black.pixels.assign(64 * 64, 0);
    write_file(dir.file("lying-strip.tif"), bilevel_tiff_bytes(black, 1000000));
    names.push_back("lying-strip.tif");
    // PDFs: a page tree that holds itself, a stream longer than it says, and
    // an image drawn at 300 dpi.
    using tovelandrix::testing::one_page_pdf;
    using tovelandrix::testing::pdf_file;
    using tovelandrix::testing::pdf_stream;
    // 64 x 64 gray samples, 4096 bytes of 0xFF.
    const std::string image = pdf_stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8", std::string(64 * 64, '\xff'));
    // The image is drawn on a 15.36-point square: 15.36 / 72 inch holding 64 pixels is 64 x 72 /
    // 15.36 = 300 dpi.
    const std::vector<std::string> at_300dpi = one_page_pdf(15.36, 15.36, "q 15.36 0 0 15.36 0 0 cm /Im Do Q", "/Im 5 0 R", {image});
    write_file(dir.file("300dpi.pdf"), pdf_file(at_300dpi));
    std::vector<std::string> loop = at_300dpi;
    // Element 1 becomes a Pages node that lists object 2 as its only kid and counts one page.
    loop[1] = "<< /Type /Pages /Kids [2 0 R] /Count 1 >>";
    write_file(dir.file("pages-loop.pdf"), pdf_file(loop));
    std::vector<std::string> lying = at_300dpi;
    // Element 4 is rebuilt with the same dictionary and 4096 data bytes, with 700 passed as well.
    lying[4] = pdf_stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8",
                          std::string(64 * 64, '\xff'), 700);
    write_file(dir.file("lying-length.pdf"), pdf_file(lying));
    names.insert(names.end(), {"300dpi.pdf", "pages-loop.pdf", "lying-length.pdf"});

    // Each file is tried twice: with --json alone, and with an overlay path named after the file,
    // which must not exist afterwards.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const program_result r = run_program({"engine", dir.file(name), "--json"});
        expect_usage_error(r, name);
        const std::string overlay = dir.file(name + "-overlay.png");
        expect_usage_error(run_program({"engine", dir.file(name), "--overlay", overlay}), name);
        EXPECT_FALSE(std::filesystem::exists(overlay)) << "no output for a scan that cannot be read";
    }

    if (::geteuid() != 0) {  // root reads every file
        write_gray_png(dir.file("unreadable.png"), 16, 16, 600.0);
        ::chmod(dir.file("unreadable.png").c_str(), 0);
        // Mode 0 takes away every permission, so opening fails for any user but root; the refusal
        // must still name the file.
        expect_usage_error(run_program({"engine", dir.file("unreadable.png")}), "unreadable.png");
    }

    // Outputs into a folder that does not exist: refused, nothing left behind.
    const std::string missing = dir.file("no-such-folder");
    // The missing folder would sit inside dir, so it can be checked afterwards that refusing did
    // not create it.
    expect_usage_error(run_program({"render", "engine", "-o", missing + "/chart.png"}), "no-such-folder");
    // Here the chart's own folder exists and only the --truth file's folder is missing; the chart
    // must not be left behind either.
    expect_usage_error(run_program({"render", "engine", "-o", dir.file("chart.png"), "--truth", missing + "/t.json"}),
                       "no-such-folder");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(dir.file("chart.png"))) << "no partial output";
}

}  // namespace
}  // namespace timing_adjust_tests

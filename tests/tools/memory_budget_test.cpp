// The memory a run may take, whatever it reads, draws or prints: at most
// 1 GiB for any input, at most 512 MiB for a file a scanner sends, and a
// batch within 1 GiB however many jobs it runs. Peak resident memory of the
// command (wait4's ru_maxrss), on files that are small on disk and large
// decoded, each written here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using timing_adjust_tests::program_result;
using timing_adjust_tests::run_program;
using timing_adjust_tests::scratch_dir;

constexpr long mib_kib = 1024;

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// A gray PNG of a sheet of the level sheet, sheet_w x sheet_h pixels at
// (x0, y0), on a bed of the level bed: compressed as it is written, row by
// row, so that neither the file nor this process holds the image.
std::string sheet_on_bed_png(int width, int height, int x0, int y0, int sheet_w, int sheet_h, std::uint8_t bed,
                             std::uint8_t sheet) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    std::string idat;
    std::vector<std::uint8_t> bed_row(static_cast<std::size_t>(width) + 1, bed);
    std::vector<std::uint8_t> sheet_row = bed_row;
    bed_row[0] = sheet_row[0] = 0;  // filter: none
    for (int x = x0; x < x0 + sheet_w; ++x) sheet_row[static_cast<std::size_t>(x) + 1] = sheet;
    std::vector<std::uint8_t> out(1 << 16);
    const auto pump = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t>& row = y >= y0 && y < y0 + sheet_h ? sheet_row : bed_row;
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        pump(Z_NO_FLUSH);
    }
    pump(Z_FINISH);
    deflateEnd(&z);
    const std::string ihdr = be32(static_cast<std::uint32_t>(width)) + be32(static_cast<std::uint32_t>(height)) +
                             std::string{8, 0, 0, 0, 0};
    // 1200 dpi: 47244 pixels per metre.
    const std::string phys = be32(47244) + be32(47244) + std::string(1, 1);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("pHYs", phys) +
           png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

// A progressive gray JPEG of width x height pixels of one mid-gray level:
// its one scan, of the DC coefficients, codes every block in one bit. Small
// on disk; decoded, 2 bytes of coefficients a pixel until its last scan.
std::string progressive_gray_jpeg(unsigned width, unsigned height) {
    const auto be16 = [](unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; };
    std::string jpeg("\xFF\xD8", 2);
    jpeg += std::string("\xFF\xDB", 2) + be16(67) + '\0' + std::string(64, '\x01');  // DQT 0: all ones
    jpeg += std::string("\xFF\xC2", 2) + be16(11) + '\x08' + be16(height) + be16(width) +
            std::string("\x01\x01\x11\x00", 4);  // SOF2: one component
    // DHT: DC table 0 with one code of one bit, for a difference of 0.
    jpeg += std::string("\xFF\xC4", 2) + be16(20) + '\0' + '\x01' + std::string(15, '\0') + '\0';
    jpeg += std::string("\xFF\xDA", 2) + be16(8) + std::string("\x01\x01\x00\x00\x00\x00", 6);  // SOS: DC first
    const std::size_t blocks = static_cast<std::size_t>((width + 7) / 8) * ((height + 7) / 8);
    jpeg += std::string(blocks / 8, '\0');
    if (blocks % 8 != 0) jpeg += static_cast<char>((1 << (8 - blocks % 8)) - 1);  // padded with ones
    return jpeg + std::string("\xFF\xD9", 2);
}

void write(const std::string& path, const std::string& bytes) { timing_adjust_tests::write_file(path, bytes); }

// AddressSanitizer's shadow memory and quarantine are no part of what the
// program holds, and multiply the time of these decodings.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool peak_is_the_programs = false;
#else
constexpr bool peak_is_the_programs = true;
#endif

}  // namespace

// Each file would cost more than its budget if the failure hints, the
// overlay or the report held a whole plane of it beside what the analysis
// holds: they read it a row at a time instead.
TEST(TimingAdjustMemoryBudget, FailedAnalysesAndPicturesOfLargeScansStayWithinTheirBudgets) {
    if (!peak_is_the_programs) GTEST_SKIP() << "peak memory is measured without AddressSanitizer";
    scratch_dir dir;
    // A blank 11 x 17 in sheet at 1200 dpi on a dark bed of the largest
    // size read: the sheet is found, the analysis finds no chart on it.
    write(dir.file("blank.png"), sheet_on_bed_png(24000, 24000, 5400, 1800, 13200, 20400, 30, 235));
    // A chart a scanner sends at 1200 dpi, the sheet fed the wrong way.
    const program_result rendered =
        run_program({"render", "engine", "-o", dir.file("turned.png"), "--paper", "11x17", "--bed", "10", "--dpi",
                     "1200", "--tilt-deg", "1.5", "--rotate", "180", "--background", "40"});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    write(dir.file("progressive.jpg"), progressive_gray_jpeg(20000, 20000));

    struct budget_case {
        const char* what;
        std::vector<std::string> args;
        int status;
        long budget_mib;
    };
    const std::vector<budget_case> cases{
        {"the failure hints and the overlay of a blank sheet",
         {"engine", dir.file("blank.png"), "--overlay", dir.file("blank-overlay.png")}, 3, 1024},
        {"the failure hints of a scanner's file", {"engine", dir.file("turned.png")}, 3, 512},
        {"the overlay of a progressive JPEG",
         {"engine", dir.file("progressive.jpg"), "--frame", "machine", "--json", "--overlay",
          dir.file("jpeg-overlay.png")},
         3, 1024},
    };
    for (const budget_case& c : cases) {
        const program_result r = run_program(c.args);
        EXPECT_EQ(r.exit_status, c.status) << c.what << ": " << r.err;
        EXPECT_LT(r.max_rss_kib, c.budget_mib * mib_kib) << c.what;
    }
    // What was asked was made: the hints, and the pictures.
    EXPECT_TRUE(timing_adjust_tests::file_exists(dir.file("blank-overlay.png")));
    EXPECT_TRUE(timing_adjust_tests::file_exists(dir.file("jpeg-overlay.png")));
}

// Two scans whose decodings hold more than the budget between them, with a
// job for each: the second is decoded once the first is done, whichever
// thread comes first, and both are reported as they are alone.
TEST(TimingAdjustMemoryBudget, ABatchOfLargeScansHoldsItsBudgetWhateverTheJobs) {
    if (!peak_is_the_programs) GTEST_SKIP() << "peak memory is measured without AddressSanitizer";
    scratch_dir dir;
    // 551 MiB of coefficients each.
    const std::string jpeg = progressive_gray_jpeg(17000, 17000);
    write(dir.file("a.jpg"), jpeg);
    write(dir.file("b.jpg"), jpeg);
    const program_result batch =
        run_program({"engine", dir.file("a.jpg"), dir.file("b.jpg"), "--frame", "machine", "--json", "--jobs", "2"});
    EXPECT_EQ(batch.exit_status, 3) << batch.err;
    EXPECT_LT(batch.max_rss_kib, 1024 * mib_kib);
    // Each scan's report as it is alone, in the order given.
    std::vector<nlohmann::json> items;
    std::istringstream lines(batch.out);
    for (std::string line; std::getline(lines, line);) items.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(items.size(), 2u) << batch.out;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string scan = dir.file(i == 0 ? "a.jpg" : "b.jpg");
        const program_result alone = run_program({"engine", scan, "--frame", "machine", "--json"});
        EXPECT_EQ(alone.exit_status, 3) << alone.err;
        EXPECT_EQ(items[i], nlohmann::json::parse(alone.out)) << scan;
    }
}

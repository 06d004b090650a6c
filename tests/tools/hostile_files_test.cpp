// Files made to hurt the command: each is refused with one line naming the
// file and what is wrong with it, exit status 2, never a crash, and a batch
// holding one still reports every other scan.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf_builder.h"
#include "program_run.h"
#include "report_checks.h"
#include "scan_files.h"

namespace timing_adjust_tests {
namespace {

using tovelandrix::testing::one_page_pdf;
using tovelandrix::testing::pdf_file;
using tovelandrix::testing::pdf_stream;

// A PDF whose page tree is `levels` /Pages nodes, one inside the other,
// above its one page (which draws nothing).
std::string page_tree_pdf(int levels) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < levels; ++i) {
        const int self = 2 + i;
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(self + 1) + " 0 R] /Count 1" +
                          (i > 0 ? " /Parent " + std::to_string(self - 1) + " 0 R" : std::string()) + " >>");
    }
    objects.push_back("<< /Type /Page /Parent " + std::to_string(levels + 1) +
                      " 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents " + std::to_string(levels + 3) +
                      " 0 R >>");
    objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
    return pdf_file(objects);
}

struct refusal_case {
    const char* name;
    std::string bytes;
    std::string reason;  // what the one line says after the file's name
};

program_result expect_refused(const scratch_dir& dir, refusal_case c) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    write_file(path, c.bytes);
    std::string().swap(c.bytes);  // the program's peak memory must not count the test's
    const program_result r = run_program({"engine", path, "--assume-600dpi"});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("timing-adjust: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    return r;
}

TEST(TimingAdjustHostileFiles, DeepPageTreesAreRefusedNotOverflowingTheStack) {
    scratch_dir dir;
    const std::vector<refusal_case> cases{
        // Deep enough to overflow the stack of a recursive walk.
        {"deep-tree.pdf", page_tree_pdf(40000), "damaged PDF: its page tree is more than 256 levels deep"},
        {"tree-of-257.pdf", page_tree_pdf(257), "damaged PDF: its page tree is more than 256 levels deep"},
        // Deep, but within the limit: the page is found, and holds no scan.
        {"tree-of-256.pdf", page_tree_pdf(256), "page 1 holds no scanned image"},
    };
    for (const refusal_case& c : cases) expect_refused(dir, c);
}

TEST(TimingAdjustHostileFiles, BatchWithADeepPageTreeReportsEveryScan) {
    scratch_dir dir;
    const std::string deep = dir.file("deep.pdf");
    write_file(deep, page_tree_pdf(40000));
    const std::vector<std::string> scans{chart_file("engine-a3.pgm"), chart_file("engine-11x17.pgm"), deep,
                                         chart_file("engine-a3.pgm")};
    std::vector<std::string> args{"engine", "--json", "--jobs", "2"};
    args.insert(args.end(), scans.begin(), scans.end());
    const program_result r = run_program(args);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    ASSERT_EQ(count_lines(r.out), 4) << r.out;
    keep_for_schema_check(r.out);
    std::size_t start = 0;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        const std::size_t end = r.out.find('\n', start);
        const nlohmann::json line = nlohmann::json::parse(r.out.substr(start, end - start));
        start = end + 1;
        EXPECT_EQ(line["scan"], scans[i]);
        EXPECT_EQ(line.contains("error"), i == 2) << line;
    }
}

std::string zlib_compressed(const std::vector<std::uint8_t>& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, bytes.data(), bytes.size(), 6), Z_OK);
    out.resize(size);
    return out;
}

// A PDF scan of the chart: its pixels as one 8-bit gray image drawn at 600
// dpi, the image stream's data and filter entries as given.
std::string chart_pdf(const gray_picture& chart, const std::string& filter_entries, const std::string& data) {
    const double w = chart.width * 72.0 / 600.0, h = chart.height * 72.0 / 600.0;
    const std::string size = std::to_string(w) + " 0 0 " + std::to_string(h);
    const std::string image = pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(chart.width) +
                                             " /Height " + std::to_string(chart.height) +
                                             " /ColorSpace /DeviceGray /BitsPerComponent 8 " + filter_entries,
                                         data);
    return pdf_file(one_page_pdf(w, h, "q " + size + " 0 0 cm /Im0 Do Q", "/Im0 5 0 R", {image}));
}

TEST(TimingAdjustHostileFiles, DamagedOrUndecodableImageDataIsRefused) {
    scratch_dir dir;
    const gray_picture chart = read_pgm(chart_file("engine-a3.pgm"));
    const std::string flate = zlib_compressed(chart.pixels);
    // The good file is analysed as the PGM it was made from.
    write_file(dir.file("good.pdf"), chart_pdf(chart, "/Filter /FlateDecode", flate));
    const program_result good = run_program({"engine", dir.file("good.pdf"), "--json"});
    const program_result pgm = run_program({"engine", chart_file("engine-a3.pgm"), "--json"});
    EXPECT_EQ(good.exit_status, pgm.exit_status) << good.err;
    nlohmann::json good_report = parse_report(good.out), pgm_report = parse_report(pgm.out);
    good_report.erase("scan");
    pgm_report.erase("scan");
    // The PDF draws its image at 600 dpi; the PGM states no resolution.
    EXPECT_EQ(good_report["placement"]["dpi_source"], "file");
    EXPECT_EQ(pgm_report["placement"]["dpi_source"], "image size");
    good_report["placement"].erase("dpi_source");
    pgm_report["placement"].erase("dpi_source");
    EXPECT_EQ(good_report, pgm_report);

    std::string checksum = flate, middle = flate;
    checksum[checksum.size() - 1] ^= 0x01;  // the Adler-32 of the inflated bytes, past the last row
    middle[middle.size() / 2] ^= 0x10;
    const std::vector<refusal_case> cases{
        {"checksum.pdf", chart_pdf(chart, "/Filter /FlateDecode", checksum),
         "damaged PDF: the scanned image's Flate data is damaged: incorrect data check"},
        {"middle.pdf", chart_pdf(chart, "/Filter /FlateDecode", middle),
         "damaged PDF: the scanned image's Flate data is damaged: "},
        {"cut-short.pdf", chart_pdf(chart, "/Filter /FlateDecode", flate.substr(0, flate.size() - 9)),
         "damaged PDF: the scanned image's Flate data is damaged: the Flate data ends before its end"},
        {"predictor.pdf", chart_pdf(chart, "/Filter /FlateDecode /DecodeParms << /Predictor -1 >>", flate),
         "damaged PDF: the scanned image's filters cannot be applied"},
        {"early-change.pdf", chart_pdf(chart, "/Filter /LZWDecode /DecodeParms << /EarlyChange 7 >>", flate),
         "damaged PDF: the scanned image's filters cannot be applied"},
        // Flate inside Flate, the inner layer damaged.
        {"inner.pdf", chart_pdf(chart, "/Filter [/FlateDecode /FlateDecode]",
                              zlib_compressed(std::vector<std::uint8_t>(checksum.begin(), checksum.end()))),
         "damaged PDF: the scanned image's Flate data is damaged: incorrect data check"},
    };
    for (const refusal_case& c : cases) expect_refused(dir, c);
}

// The file is rewritten in place, with the very same bytes, over and over
// while the command reads it: only its times tell, and they are enough.
TEST(TimingAdjustHostileFiles, FileRewrittenWhileBeingReadIsRefused) {
    scratch_dir dir;
    const std::string scan = dir.file("scan.pgm");
    const std::string bytes = read_file(chart_file("engine-a3.pgm"));
    write_file(scan, bytes);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            std::fstream f(scan, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(bytes.size() / 2));
            f.write(bytes.data() + bytes.size() / 2, 4096);
            f.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const program_result r = run_program({"engine", scan, "--json"});
    done = true;
    writer.join();
    EXPECT_EQ(r.exit_status, 2) << r.err;
    // Seen at the opening (the writer holds the file) or at a read after it.
    const bool seen = r.err == "timing-adjust: " + scan + ": changed while being read\n" ||
                      r.err == "timing-adjust: " + scan +
                                   ": another program has it open for writing: analyse it once it is written and "
                                   "closed\n";
    EXPECT_TRUE(seen) << r.err;
    EXPECT_EQ(r.out, "");

    // Left alone, the same file is analysed.
    const program_result alone = run_program({"engine", scan, "--json"});
    EXPECT_NE(alone.exit_status, 2) << alone.err;
}

// A scan another program still holds open for writing may be half written,
// and may change after the last read, where no time of it could tell: it is
// refused, whatever its bytes, and analysed once closed.
TEST(TimingAdjustHostileFiles, FileOpenForWritingIsRefused) {
    scratch_dir dir;
    const std::string scan = dir.file("scan.pgm");
    write_file(scan, read_file(chart_file("engine-a3.pgm")));
    const int writer = ::open(scan.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const program_result r = run_program({"engine", scan, "--json"});
    ::close(writer);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(r.err, "timing-adjust: " + scan +
                         ": another program has it open for writing: analyse it once it is written and closed\n");
    EXPECT_EQ(r.out, "");

    const program_result closed = run_program({"engine", scan, "--json"});
    EXPECT_EQ(closed.exit_status, 0) << closed.err;
}

std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }

// A little-endian TIFF of one strip whose IFD holds these (tag, type, value)
// entries, each of count 1.
std::string tiff_bytes(const std::vector<std::vector<unsigned>>& entries) {
    std::string ifd = le16(static_cast<unsigned>(entries.size()));
    for (const auto& e : entries) {
        ifd += le16(e[0]) + le16(e[1]) + le32(1) + (e[1] == 3 ? le16(e[2]) + le16(0) : le32(e[2]));
    }
    ifd += le32(0);
    return "II" + le16(42) + le32(8) + ifd + std::string(64, '\0');
}

// n spaces, deflated a piece at a time: the test never holds them.
std::string deflated_spaces(std::size_t n) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string piece(std::size_t{1} << 20, ' ');
    std::string out;
    unsigned char buffer[65536];
    for (std::size_t done = 0; done < n;) {
        const std::size_t k = std::min(piece.size(), n - done);
        done += k;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(k);
        const int flush = done == n ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// A page whose content is `content`, compressed `layers` times over, that
// draws the form Fm0 (of form_content) `draws` times.
std::string content_pdf(const std::string& content, int layers, const std::string& form_content, int draws) {
    std::string data = content;
    std::string filters;
    if (content.empty() && layers > 0) {  // 1 GiB of spaces, as in the wild
        data = deflated_spaces(std::size_t{1} << 30);
        filters = " /FlateDecode";
        --layers;
    }
    for (int i = 0; i < layers; ++i) {
        data = zlib_compressed(std::vector<std::uint8_t>(data.begin(), data.end()));
        filters += " /FlateDecode";
    }
    std::string page = data;
    std::string drawing;
    for (int i = 0; i < draws; ++i) drawing += "/Fm0 Do\n";
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] /Resources << /XObject << /Fm0 6 0 R >> >> >>",
        pdf_stream(layers > 0 ? "/Filter [" + filters + " ]" : "", page), pdf_stream("", drawing),
        pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                   form_content)};
    return pdf_file(objects);
}

// The head of a progressive gray JPEG of width x height pixels, up to its
// first scan: enough for libjpeg to set up the coefficients of every block,
// which a progressive JPEG keeps until its last scan.
std::string progressive_jpeg_head(unsigned width, unsigned height) {
    const auto be16 = [](unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; };
    return std::string("\xFF\xD8", 2) +
           // SOF2: 8 bits, the size, one component (1, sampling 1 x 1, table 0).
           std::string("\xFF\xC2", 2) + be16(11) + '\x08' + be16(height) + be16(width) + std::string("\x01\x01\x11\x00", 4) +
           // SOS: the DC scan of component 1.
           std::string("\xFF\xDA", 2) + be16(8) + std::string("\x01\x01\x00\x00\x00\x00", 6) + std::string(16, '\0') +
           std::string("\xFF\xD9", 2);
}

// Tiny files that ask for gigabytes or minutes are refused quickly, in little
// memory, with a line that names the limit.
TEST(TimingAdjustHostileFiles, BudgetsRefuseWhatFewBytesDemand) {
    scratch_dir dir;
    // The predictor is refused before any pixel: any image shows it.
    const gray_picture small{16, 16, std::vector<std::uint8_t>(256, 255)};
    struct budget_case {
        const char* name;
        std::function<std::string()> bytes;  // made just before the run: the test's own memory stays small
        std::string reason;
    };
    const std::vector<budget_case> cases{
        {"spaces.pdf", [] { return content_pdf("", 2, "", 0); },
         "its content (the forms drawn counted every time) is larger than 32 MiB (the limit)"},
        {"form.pdf", [] { return content_pdf("", 0, std::string(std::size_t{1} << 20, ' '), 40); },
         "its content (the forms drawn counted every time) is larger than 32 MiB (the limit)"},
        {"samples.tif",
         [] {
             return tiff_bytes({{256, 4, 20000}, {257, 4, 100}, {258, 3, 16}, {259, 3, 1}, {262, 3, 1}, {273, 4, 200},
                                {277, 3, 65535}, {278, 4, 100}, {279, 4, 64}});
         },
         "samples per pixel"},
        {"columns.pdf",
         [&] {
             return chart_pdf(small,
                              "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 2147483647 "
                              "/BitsPerComponent 16 >>",
                              zlib_compressed(small.pixels));
         },
         "the scanned image's predictor is for rows of 2147483647 pixels of 1 x 16 bits where the image has 16 "
         "pixels of 1 x 8"},
        // 1152 MB of coefficients (2 bytes each, one a pixel).
        {"coefficients.jpg", [] { return progressive_jpeg_head(24000, 24000); },
         "JPEG of 24000 x 24000 pixels needs more than 768 MiB to decode (the limit)"},
    };
    // What these files asked for was gigabytes. AddressSanitizer's shadow
    // memory and quarantine more than double a run's own peak.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long peak_bound_kib = 512 * 1024;
#else
    constexpr long peak_bound_kib = 200 * 1024;
#endif
    for (const budget_case& c : cases) {
        const program_result r = expect_refused(dir, {c.name, c.bytes(), c.reason});
        EXPECT_LT(r.max_rss_kib, peak_bound_kib) << c.name;
    }
}

// A file's name holding control characters: every message naming it stays one
// line, the characters written as `ls --quoting-style=escape` writes them and
// nothing else changed (the space, the backslash and the accented letter are
// kept). The JSON's "scan" is the name itself.
TEST(TimingAdjustHostileFiles, ControlCharactersInFileNamesAreEscapedInMessages) {
    scratch_dir dir;
    const std::string name = "a\nb\tc\033[31m d\\e\x7f\x01\xc3\xa9.pgm";
    const std::string shown = dir.path() + "/a\\nb\\tc\\033[31m d\\e\\177\\001\xc3\xa9.pgm";
    const std::string path = dir.file(name);
    write_file(path, "not a scan");
    const std::string reason = ": not a PNG, TIFF, JPEG, PDF or binary PGM file";

    const program_result single = run_program({"engine", path});
    EXPECT_EQ(single.exit_status, 2);
    EXPECT_EQ(single.err, "timing-adjust: " + shown + reason + "\n");

    const std::string good = chart_file("engine-a3.pgm");
    const program_result text = run_program({"engine", good, path, "--jobs", "2", "-q"});
    EXPECT_EQ(text.exit_status, 2);
    EXPECT_EQ(text.err, "timing-adjust: " + shown + reason + "\n");
    EXPECT_NE(text.out.find("\n==> " + shown + " <==\nnot analysed: " + shown + reason + "\n"), std::string::npos)
        << text.out;

    const program_result json = run_program({"engine", good, path, "--jobs", "2", "--json", "-q"});
    ASSERT_EQ(count_lines(json.out), 2) << json.out;
    const nlohmann::json error = nlohmann::json::parse(json.out.substr(json.out.find('\n') + 1));
    EXPECT_EQ(error["scan"], path);
    EXPECT_EQ(error["error"], shown + reason);

    // An output whose folder does not exist.
    const program_result out = run_program({"render", "engine", "-o", dir.file("no\nfolder/x.png")});
    EXPECT_EQ(out.exit_status, 2);
    EXPECT_EQ(count_lines(out.err), 1) << out.err;
    EXPECT_EQ(out.err.rfind("timing-adjust: cannot write " + dir.path() + "/no\\nfolder/x.png: ", 0), 0u) << out.err;
}

// A bilevel PDF scan of 1728 x 9921 pixels whose CCITT data states these
// decode parameters.
std::string ccitt_pdf(const std::string& parms) {
    const std::string image = pdf_stream(
        "/Type /XObject /Subtype /Image /Width 1728 /Height 9921 /ColorSpace /DeviceGray /BitsPerComponent 1 "
        "/Filter /CCITTFaxDecode /DecodeParms << " + parms + " >>",
        std::string(64, '\0'));
    return pdf_file(one_page_pdf(207.36, 1190.52, "q 207.36 0 0 1190.52 0 0 cm /Im0 Do Q", "/Im0 5 0 R", {image}));
}

// A JPEG header of 16 x 16 pixels and `components` components, up to its
// first scan: what the decoder reads before it decides.
std::string jpeg_header(int components) {
    std::string j = "\xff\xd8";
    j += std::string("\xff\xc0", 2) + static_cast<char>(0) + static_cast<char>(8 + 3 * components) + "\x08" +
         std::string("\x00\x10\x00\x10", 4) + static_cast<char>(components);
    for (int c = 1; c <= components; ++c) j += std::string{static_cast<char>(c), '\x11', '\0'};
    j += std::string("\xff\xda", 2) + static_cast<char>(0) + static_cast<char>(6 + 2 * components) +
         static_cast<char>(components);
    for (int c = 1; c <= components; ++c) j += std::string{static_cast<char>(c), '\0'};
    j += std::string("\x00\x3f\x00", 3) + std::string(16, '\0') + "\xff\xd9";
    return j;
}

// Each line states what the file says, not a default or a code.
TEST(TimingAdjustHostileFiles, RefusalsStateTheFilesOwnValues) {
    scratch_dir dir;
    const std::vector<refusal_case> cases{
        {"columns.pdf", ccitt_pdf("/K -1 /Columns 2147483648 /Rows 9921"),
         "the scanned image's CCITT data is 2147483648 x 9921 pixels where the image is 1728 x 9921"},
        {"rows.pdf", ccitt_pdf("/K -1 /Columns 1728 /Rows -4294967296"),
         "the scanned image's CCITT data is 1728 x -4294967296 pixels where the image is 1728 x 9921"},
        {"two-components.jpg", jpeg_header(2),
         "JPEG of 2 colour components is not supported (1, gray, or 3, colour, are)"},
    };
    for (const refusal_case& c : cases) expect_refused(dir, c);
}

// A number out of an option's range is refused as it was written, and the
// help states every number option's range.
TEST(TimingAdjustHostileFiles, NumbersOutOfRangeAreRefusedAsWritten) {
    scratch_dir dir;
    const std::string out = dir.file("r.png");
    struct number_case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<number_case> cases{
        {{"--blur", "inf"}, "--blur: inf is out of range (0 to 10)"},
        {{"--blur", "1e308"}, "--blur: 1e308 is out of range (0 to 10)"},
        {{"--blur", "-0.5"}, "--blur: -0.5 is out of range (0 to 10)"},
        {{"--noise", "nan"}, "--noise: nan is out of range (0 to 64)"},
        {{"--dv-mm", "50.01"}, "--dv-mm: 50.01 is out of range (-50 to 50)"},
        {{"--skew-mrad", "1x"}, "--skew-mrad: 1x is not a number"},
        // Decimal everywhere, as the integers: no hexadecimal.
        {{"--dv-mm", "0x10"}, "--dv-mm: 0x10 is not a decimal number"},
        {{"--blur", "0X1p-1"}, "--blur: 0X1p-1 is not a decimal number"},
    };
    for (const number_case& c : cases) {
        std::vector<std::string> args{"render", "engine", "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const program_result r = run_program(args);
        EXPECT_EQ(r.exit_status, 2) << c.says;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 200u) << r.err;
        EXPECT_FALSE(file_exists(out));
    }
    // Its ends are taken.
    EXPECT_EQ(run_program({"render", "engine", "-o", out, "--blur", "10"}).exit_status, 0);

    const program_result help = run_program({"render", "engine", "--help"});
    for (const char* range : {"(-50 to 50)", "(-10 to 10)", "(0 to 10)", "(0 to 64)", "[0..255]", "[1..100]",
                              "[0..4294967295]"}) {
        EXPECT_NE(help.out.find(range), std::string::npos) << range << "\n" << help.out;
    }
}

// --overlay-dir is made only when the overlays are written into it.
TEST(TimingAdjustHostileFiles, OverlayFolderIsMadeOnlyForOverlays) {
    scratch_dir dir;
    const std::string folder = dir.file("new/overlays");
    const program_result r = run_program({"dp", dir.file("missing.png"), dir.file("missing-too.png"), "--paper", "a3",
                                          "--overlay-dir", folder});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_FALSE(file_exists(dir.file("new"))) << "the folder was made for nothing";
}

}  // namespace
}  // namespace timing_adjust_tests

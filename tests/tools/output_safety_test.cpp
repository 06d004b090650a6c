// What a user already has is never lost to the command: an output that
// cannot be written, a usage error or a stop part-way leaves every existing
// file as it was and no temporary file behind, and an output never lands on
// an input, a device or another output.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bad_files.h"
#include "program_run.h"
#include "report_checks.h"

extern char** environ;

namespace timing_adjust_tests {
namespace {

namespace fs = std::filesystem;

std::string chart_file(const std::string& name) { return std::string(TOOLS_CHART_DIR) + "/" + name; }

// Everything in a folder: name -> size and hash of the bytes (regular files)
// or type (anything else).
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> s;
    for (const auto& e : fs::directory_iterator(dir)) {
        const fs::file_status st = fs::symlink_status(e.path());
        const std::string name = e.path().filename().string();
        if (fs::is_regular_file(st)) {
            const std::string bytes = read_file(e.path().string());
            s[name] = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                      std::to_string(std::hash<std::string>{}(bytes));
        } else {
            s[name] = "type:" + std::to_string(static_cast<int>(st.type()));
        }
    }
    return s;
}

std::vector<std::string> temporary_files(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) found.push_back(name);
    }
    return found;
}

// A file-size limit for the program, as a full disk would give it.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);  // inherited: writes fail with EFBIG
        const struct rlimit limit {bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, saved_handler_);
    }

private:
    struct rlimit saved_ {};
    sighandler_t saved_handler_;
};

struct output_case {
    const char* name;
    // Fills the folder with what the user had; returns the arguments.
    std::function<std::vector<std::string>(const scratch_dir&)> setup;
    // Set when the case is to be skipped here (needs root, say).
    std::function<bool()> unavailable = [] { return false; };
};

void with_scan(const scratch_dir& dir) { fs::copy_file(chart_file("engine-a3.pgm"), dir.file("scan.pgm")); }

// Refused before any scan is read, so a small stand-in does.
void with_small_scan(const scratch_dir& dir) { write_white_pgm(dir.file("scan.pgm"), 64, 64); }

// Every case fails with status 2 and one line, and leaves the folder exactly
// as it was.
TEST(TimingAdjustOutputs, FailuresLeaveEverythingTheUserHadAsItWas) {
    const std::vector<output_case> cases{
        {"overlay onto the scan",
         [](const scratch_dir& d) {
             // (Named .png, as an overlay must be; the contents decide how it is read.)
             write_white_pgm(d.file("scan.png"), 64, 64);
             return std::vector<std::string>{"engine", d.file("scan.png"), "--overlay", d.file("scan.png")};
         }},
        {"overlay onto another link to the scan",
         [](const scratch_dir& d) {
             with_small_scan(d);
             fs::create_hard_link(d.file("scan.pgm"), d.file("link.png"));
             return std::vector<std::string>{"engine", d.file("scan.pgm"), "--overlay", d.file("link.png")};
         }},
        {"overlay onto a DP input through the overlay folder",
         [](const scratch_dir& d) {
             with_small_scan(d);
             fs::copy_file(d.file("scan.pgm"), d.file("target-overlay.png"));
             return std::vector<std::string>{"dp",          d.file("scan.pgm"), d.file("target-overlay.png"),
                                             "--paper",     "a3",              "--steps",
                                             "1000,4233,4233", "--overlay-dir", d.path()};
         }},
        {"render dp usage error beside existing files",
         [](const scratch_dir& d) {
             write_file(d.file("u-reference.png"), "old reference\n");
             write_file(d.file("u.png"), "old target\n");
             return std::vector<std::string>{"render", "dp", "-o", d.file("u.png"), "--dv-mm", "80"};
         }},
        {"unwritable truth beside an existing scan",
         [](const scratch_dir& d) {
             write_file(d.file("chart.pgm"), "old chart\n");
             return std::vector<std::string>{"render", "engine", "-o", d.file("chart.pgm"), "--truth",
                                             d.file("no-such-folder/truth.json")};
         }},
        {"truth naming a folder",
         [](const scratch_dir& d) {
             write_file(d.file("chart.pgm"), "old chart\n");
             fs::create_directory(d.file("truth.json"));
             return std::vector<std::string>{"render", "engine", "-o", d.file("chart.pgm"), "--truth",
                                             d.file("truth.json")};
         }},
        {"two outputs to one file",
         [](const scratch_dir& d) {
             write_file(d.file("chart.pgm"), "old chart\n");
             return std::vector<std::string>{"render", "engine", "-o", d.file("chart.pgm"), "--truth",
                                             d.file("chart.pgm")};
         }},
        {"output onto a symbolic link",
         [](const scratch_dir& d) {
             write_file(d.file("real.pgm"), "old chart\n");
             fs::create_symlink("real.pgm", d.file("link.pgm"));
             return std::vector<std::string>{"render", "engine", "-o", d.file("link.pgm")};
         }},
        {"output onto a pipe",
         [](const scratch_dir& d) {
             ::mkfifo(d.file("pipe.pgm").c_str(), 0600);
             return std::vector<std::string>{"render", "engine", "-o", d.file("pipe.pgm")};
         }},
        {"output onto a character device",
         [](const scratch_dir& d) {
             // The same device as /dev/null, made in the scratch folder.
             ::mknod(d.file("null.pgm").c_str(), S_IFCHR | 0666, makedev(1, 3));
             return std::vector<std::string>{"render", "engine", "-o", d.file("null.pgm")};
         },
         [] { return ::geteuid() != 0; }},
    };
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unavailable()) continue;
        scratch_dir dir;
        const std::vector<std::string> args = c.setup(dir);
        const auto before = snapshot(dir.path());
        const program_result r = run_program(args);
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_EQ(snapshot(dir.path()), before) << r.err;
        EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
    }
}

// The writes themselves fail (a full disk): the existing pictures and files
// are untouched, and no temporary file is left.
TEST(TimingAdjustOutputs, WritesThatFailPartWayReplaceNothing) {
    scratch_dir dir;
    with_scan(dir);
    write_file(dir.file("overlay.png"), "an earlier picture\n");
    fs::create_directory(dir.file("overlays"));
    write_file(dir.file("overlays/reference-overlay.png"), "earlier reference picture\n");
    write_file(dir.file("overlays/target-overlay.png"), "earlier target picture\n");
    write_file(dir.file("chart.pgm"), "old chart\n");
    write_file(dir.file("chart.pdf"), std::string(10 * 1024, '%'));
    const auto before = snapshot(dir.path());
    const auto before_overlays = snapshot(dir.file("overlays"));

    struct limited_run {
        std::vector<std::string> args;
        rlim_t limit;  // smaller than what the run writes
    };
    const std::vector<limited_run> runs{
        {{"engine", dir.file("scan.pgm"), "--overlay", dir.file("overlay.png")}, 16 * 1024},
        {{"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-target.pgm"), "--paper", "a3", "--steps",
          "1000,4233,4233", "--overlay-dir", dir.file("overlays")},
         16 * 1024},
        {{"render", "engine", "-o", dir.file("chart.pgm")}, 16 * 1024},
        // cairo draws the PDF chart; its write errors must fail the output
        {{"chart", "engine", "-o", dir.file("chart.pdf")}, 4 * 1024},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args[0]);
        program_result r;
        {
            const file_size_limit limit(run.limit);
            r = run_program(run.args);
        }
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(snapshot(dir.file("overlays")), before_overlays);
    EXPECT_EQ(temporary_files(dir.file("overlays")), std::vector<std::string>{});
}

class umask_setting {
public:
    explicit umask_setting(mode_t mask) : saved_(::umask(mask)) {}
    ~umask_setting() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST(TimingAdjustOutputs, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    scratch_dir dir;
    const std::string fresh = dir.file("fresh.pgm");
    const std::string kept = dir.file("kept.pgm");
    write_file(kept, "old\n");
    ::chmod(kept.c_str(), 0640);
    {
        const umask_setting mask(077);
        const program_result a = run_program({"render", "engine", "-o", fresh, "--truth", dir.file("t.json")});
        ASSERT_EQ(a.exit_status, 0) << a.err;
        const program_result b = run_program({"render", "engine", "-o", kept});
        ASSERT_EQ(b.exit_status, 0) << b.err;
    }
    const auto mode = [](const std::string& p) {
        return static_cast<int>(fs::status(p).permissions() & fs::perms::all);
    };
    EXPECT_EQ(mode(fresh), 0600);
    EXPECT_EQ(mode(dir.file("t.json")), 0600);
    EXPECT_EQ(mode(kept), 0640);
    EXPECT_NE(read_file(kept), "old\n");
}

TEST(TimingAdjustOutputs, ALongFileNameStillGetsItsTemporaryFile) {
    scratch_dir dir;
    const std::string name = std::string(246, 'n') + ".pgm";  // 250 bytes, near the limit of 255
    const program_result r = run_program({"render", "engine", "-o", dir.file(name)});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir.file(name)));
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

// Ctrl-C while a render is being written leaves nothing of it behind.
TEST(TimingAdjustOutputs, InterruptedRenderLeavesNoTemporaryFile) {
    for (const int signo : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signo);
        scratch_dir dir;
        std::vector<std::string> full{program_path(), "render", "engine", "-o", dir.file("chart.png"),
                                      "--blur", "2", "--noise", "3"};
        std::vector<char*> argv;
        for (std::string& a : full) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // The temporary file is made before the chart is rendered.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (temporary_files(dir.path()).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(temporary_files(dir.path()).empty());
        ::kill(pid, signo);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << status;
        EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir.file("chart.png")));
    }
}

// File names are bytes: a name that is not UTF-8 still gives valid JSON and
// a picture.
TEST(TimingAdjustOutputs, FileNamesThatAreNotUtf8) {
    scratch_dir dir;
    const std::string scan = dir.file("scan-\xff\xfe.pgm");
    const std::string overlay = dir.file("overlay-\xe9.png");
    fs::copy_file(chart_file("engine-a3.pgm"), scan);
    const program_result r = run_program({"engine", scan, "--json", "--overlay", overlay});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const nlohmann::json j = parse_report(r.out);
    EXPECT_EQ(j.at("scan").get<std::string>(), dir.path() + "/scan-\xef\xbf\xbd\xef\xbf\xbd.pgm");
    EXPECT_TRUE(file_exists(overlay));
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});

    const std::string out_dir = dir.file("dp-\xff");
    const program_result d = run_program({"dp", chart_file("dp-target-reference.pgm"), scan, "--paper", "a3", "--steps",
                                          "1000,4233,4233", "--json", "--overlay-dir", out_dir});
    // An engine chart is no DP target: refused in one line naming it as
    // ls would, and nothing written.
    EXPECT_EQ(d.exit_status, 2) << d.err;
    EXPECT_NE(d.err.find("scan-\\377\\376.pgm: this is no DP chart"), std::string::npos) << d.err;
    EXPECT_EQ(d.out, "");
    EXPECT_FALSE(file_exists(out_dir + "/target-overlay.png"));
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string png_head(std::uint32_t width, std::uint32_t height, char depth, char colour, char interlace) {
    std::string ihdr = "IHDR" + be32(width) + be32(height) + depth + colour + '\0' + '\0' + interlace;
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(0);  // CRCs are not checked first
}

// Tiny files that claim huge buffers are refused without taking the memory.
TEST(TimingAdjustOutputs, TinyPngsCostLittleMemory) {
    scratch_dir dir;
    // A text chunk claiming 2^31 - 1 bytes after a 1 x 1 image header.
    const std::string text = png_head(1, 1, 8, 0, 0) + be32(0x7fffffff) + "tEXt" + "abcd";
    // An interlaced 20000 x 20000 RGBA image of 16-bit samples, cut short in
    // its first image data.
    const std::string interlaced =
        png_head(20000, 20000, 16, 6, 1) + be32(1000) + "IDAT" + std::string("\x78\x01\x00\x00\x00\xff\xff", 7);
    write_file(dir.file("text.png"), text);
    write_file(dir.file("interlaced.png"), interlaced);
    EXPECT_EQ(text.size(), 45u);
    for (const char* name : {"text.png", "interlaced.png"}) {
        SCOPED_TRACE(name);
        const program_result r = run_program({"engine", dir.file(name), "--assume-600dpi"});
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_LT(r.max_rss_kib, 100 * 1024) << r.err;
    }
}

}  // namespace
}  // namespace timing_adjust_tests

// Help, version, and everything a user can get wrong on the command line:
// each ends with status 2, one line on standard error naming the file or
// the option, and nothing on standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bad_files.h"
#include "program_run.h"

namespace timing_adjust_tests {
namespace {

TEST(TimingAdjustHelp, VersionPrintsTheProjectVersion) {
    const program_result r = run_program({"--version"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, std::string("timing-adjust ") + PROJECT_VERSION_TEXT + "\n");
}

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

struct usage_case {
    const char* what;
    std::vector<std::string> args;
    std::string named;  // what the one line must name
};

void expect_usage_error(const program_result& r, const std::string& named) {
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "") << "nothing on standard output, not even part of a JSON document";
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
}

TEST(TimingAdjustUsage, CommandLineMistakes) {
    const std::vector<usage_case> cases{
        {"no subcommand", {}, "subcommand"},
        {"unknown subcommand", {"calibrate"}, "calibrate"},
        {"engine without a scan", {"engine"}, "SCAN"},
        {"unknown option", {"engine", "x.png", "--colour"}, "--colour"},
        {"dp without --paper", {"dp", "a.png", "b.png", "--steps", "1,1,1"}, "--paper"},
        {"dp without --steps", {"dp", "a.png", "b.png", "--paper", "a3"}, "--steps"},
        {"unknown paper", {"dp", "a.png", "b.png", "--paper", "a4", "--steps", "1,1,1"}, "a4"},
        {"render without a chart kind", {"render", "-o", "x.png"}, "render"},
        {"render engine without -o", {"render", "engine"}, "--output"},
        {"toner out of range", {"render", "engine", "-o", "x.png", "--toner", "300"}, "--toner"},
        {"negative blur", {"render", "engine", "-o", "x.png", "--blur", "-1"}, "--blur"},
        {"main scale on a DP chart", {"render", "dp", "-o", "x.png", "--main-scale-pct", "1"}, "--main-scale-pct"},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_usage_error(run_program(c.args), c.named);
    }
}

TEST(TimingAdjustUsage, BadStepSizes) {
    const std::vector<std::string> bad{"1,2", "1,2,3,4", "a,b,c", "0,4233,4233", "1000,65536,1", "1000,,4233",
                                       "-1,2,3", "1.5,2,3", ""};
    for (const std::string& steps : bad) {
        SCOPED_TRACE(steps);
        // The steps are checked before any scan is read.
        expect_usage_error(run_program({"dp", "missing-ref.png", "missing-target.png", "--paper", "a3", "--steps",
                                        steps, "--json"}),
                           "--steps");
    }
}

TEST(TimingAdjustUsage, ScansThatCannotBeUsed) {
    scratch_dir dir;
    write_corrupt_png(dir.file("corrupt.png"));
    write_white_pgm(dir.file("tiny.pgm"), 10, 10);
    write_gray_png(dir.file("tiny.png"), 10, 10, 600.0);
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
            std::vector<std::string> args{"engine"};
            args.insert(args.end(), c.args.begin(), c.args.end());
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

}  // namespace
}  // namespace timing_adjust_tests

// "-" on the command line: standard input for one scan, standard output for
// one output. Each case runs the program with its streams on files, in a
// temporary directory of its own that must be empty again afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// One run with its standard input from a file (or empty) and its temporary
// files in a folder of their own, which is checked to be empty afterwards.
struct streams_run {
    scratch_dir dir;
    program_result result;

    explicit streams_run(const std::vector<std::string>& args, const std::string& input = "/dev/null",
                         const std::string& output = "") {
        std::filesystem::create_directory(dir.file("tmp"));
        program_streams streams;
        streams.input = input;
        streams.output = output;
        streams.tmpdir = dir.file("tmp");
        result = run_program_with(args, streams);
        EXPECT_EQ(files_in(dir.file("tmp")), std::vector<std::string>{}) << "a temporary file was left behind";
    }
};

TEST(TimingAdjustStandardStreams, EngineScanFromStandardInputGivesTheFilesResult) {
    const std::string scan = chart_file("engine-a3.pgm");
    const program_result from_file = run_program({"engine", scan, "--json", "-q"});
    const streams_run piped({"engine", "-", "--json", "-q"}, scan);
    ASSERT_EQ(from_file.exit_status, 0) << from_file.err;
    ASSERT_EQ(piped.result.exit_status, 0) << piped.result.err;
    EXPECT_EQ(piped.result.err, "");
    const nlohmann::json a = parse_report(from_file.out);
    const nlohmann::json b = parse_report(piped.result.out);
    EXPECT_EQ(b["result"], a["result"]);
    EXPECT_EQ(b["edge_info"], a["edge_info"]);
}

TEST(TimingAdjustStandardStreams, DpReferenceFromStandardInputGivesTheFilesResult) {
    const std::string reference = chart_file("dp-target-reference.pgm");
    const std::string target = chart_file("dp-target.pgm");
    const program_result from_files = run_program({"dp", reference, target, "--json", "-q"});
    const streams_run piped({"dp", "-", target, "--json", "-q"}, reference);
    ASSERT_EQ(from_files.exit_status, 0) << from_files.err;
    ASSERT_EQ(piped.result.exit_status, 0) << piped.result.err;
    EXPECT_EQ(parse_report(piped.result.out)["result"], parse_report(from_files.out)["result"]);
}

// Written to standard output, the bytes are those the same command writes
// into a file, and nothing else is printed there.
struct output_case {
    const char* what;
    std::vector<std::string> to_standard_output;
    std::vector<std::string> to_file;  // "FILE" stands for the file's path
    std::string signature;             // what the bytes begin with
};

TEST(TimingAdjustStandardStreams, OutputsToStandardOutputAreTheFilesBytes) {
    const std::string scan = chart_file("engine-a3.pgm");
    const std::vector<output_case> cases{
        {"chart as PDF", {"chart", "engine", "-o", "-"}, {"chart", "engine", "-o", "FILE.pdf"}, "%PDF-"},
        {"chart as PNG", {"chart", "dp", "-o", "-", "--format", "png"}, {"chart", "dp", "-o", "FILE.png"},
         png_signature},
        {"render in its --format",
         {"render", "engine", "-o", "-", "--format", "pgm", "--dv-mm", "0.4"},
         {"render", "engine", "-o", "FILE.pgm", "--dv-mm", "0.4"},
         "P5"},
        {"render's truth", {"render", "engine", "-o", "FILE.pgm", "--truth", "-"},
         {"render", "engine", "-o", "FILE.pgm", "--truth", "FILE.json"}, "{"},
        {"engine overlay", {"engine", scan, "-q", "--overlay", "-"}, {"engine", scan, "-q", "--overlay", "FILE.png"},
         png_signature},
        {"engine report", {"engine", scan, "-q", "--report", "-"}, {"engine", scan, "-q", "--report", "FILE.pdf"},
         "%PDF-"},
    };
    for (const output_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir files;
        const auto with_files = [&](std::vector<std::string> args, const std::string& folder) {
            for (std::string& a : args) {
                if (starts_with(a, "FILE")) a = folder + "/" + a;
            }
            return args;
        };
        std::filesystem::create_directory(files.file("a"));
        std::filesystem::create_directory(files.file("b"));
        const streams_run piped(with_files(c.to_standard_output, files.file("a")));
        const program_result written = run_program(with_files(c.to_file, files.file("b")));
        ASSERT_EQ(piped.result.exit_status, 0) << piped.result.err;
        ASSERT_EQ(written.exit_status, 0) << written.err;
        EXPECT_TRUE(starts_with(piped.result.out, c.signature)) << piped.result.out.substr(0, 16);
        // The one output written to a file in both runs.
        std::string file_written;
        for (const std::string& a : c.to_file) {
            if (!starts_with(a, "FILE")) continue;
            if (std::find(c.to_standard_output.begin(), c.to_standard_output.end(), a) ==
                c.to_standard_output.end()) {
                file_written = a;
            }
        }
        ASSERT_FALSE(file_written.empty());
        const std::string expected = read_file(files.file("b/" + file_written));
        if (c.signature == "%PDF-") {
            // cairo dates each PDF; the rest is the same.
            EXPECT_NEAR(static_cast<double>(piped.result.out.size()), static_cast<double>(expected.size()), 64.0);
        } else {
            EXPECT_EQ(piped.result.out, expected);
        }
    }
}

TEST(TimingAdjustStandardStreams, ScanInAndPictureOut) {
    const streams_run piped({"engine", "-", "-q", "--overlay", "-"}, chart_file("engine-a3.pgm"));
    EXPECT_EQ(piped.result.exit_status, 0) << piped.result.err;
    EXPECT_TRUE(starts_with(piped.result.out, png_signature));
    EXPECT_EQ(piped.result.err, "");
}

// Refusals: status 2, one line naming the problem, nothing on standard
// output and no file left behind.
struct refusal_case {
    const char* what;
    std::vector<std::string> args;
    std::string input;  // standard input's file
    std::string named;  // what the one line says
};

TEST(TimingAdjustStandardStreams, Refusals) {
    const std::string scan = chart_file("engine-a3.pgm");
    scratch_dir dir;
    write_file(dir.file("not-a-scan"), "this is text, not a picture\n");
    // One byte over the most copied, as a sparse file: only the copy (1 GiB,
    // then removed) takes room on the disk.
    write_file(dir.file("over-a-gib"), "");
    std::filesystem::resize_file(dir.file("over-a-gib"), (std::uintmax_t{1} << 30) + 1);
    const std::vector<refusal_case> cases{
        {"standard input twice for engine", {"engine", "-", "-"}, scan,
         "engine: - (standard input) is named 2 times; standard input can be read only once"},
        {"standard input twice for dp", {"dp", "-", "-"}, scan,
         "dp: - (standard input) is named 2 times; standard input can be read only once"},
        {"empty standard input", {"engine", "-"}, "/dev/null", "standard input: empty"},
        {"standard input that is no image", {"engine", "-"}, dir.file("not-a-scan"), "timing-adjust: standard input"},
        {"more than 1 GiB on standard input", {"engine", "-"}, dir.file("over-a-gib"),
         "standard input: more than 1 GiB, the most read of a scan from standard input; save it to a file"},
        {"two outputs to standard output", {"engine", scan, "--overlay", "-", "--report", "-"}, "/dev/null",
         "cannot write standard output: another output of this command goes there too"},
        {"render's scan and truth to standard output",
         {"render", "engine", "-o", "-", "--format", "png", "--truth", "-"}, "/dev/null",
         "another output of this command goes there too"},
        {"render to standard output without a format", {"render", "engine", "-o", "-"}, "/dev/null",
         "- writes standard output: name its format with --format"},
        {"render dp's target to standard output without the reference's file",
         {"render", "dp", "-o", "-", "--format", "png"}, "/dev/null", "name the reference's file with --reference-output"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        const streams_run run(c.args, c.input);
        EXPECT_EQ(run.result.exit_status, 2);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(count_lines(run.result.err), 1) << run.result.err;
        EXPECT_NE(run.result.err.find(c.named), std::string::npos) << run.result.err;
        EXPECT_EQ(run.result.err.find("/tmp"), std::string::npos) << "the copy of standard input is not named";
    }
}

TEST(TimingAdjustStandardStreams, TemporaryFolderThatCannotHoldTheCopyIsNamedOnOneLine) {
    scratch_dir dir;
    program_streams streams;
    streams.input = chart_file("engine-a3.pgm");
    streams.tmpdir = dir.file("no\nsuch");  // missing, and with a line break in its name
    const program_result result = run_program_with({"engine", "-", "-q"}, streams);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(count_lines(result.err), 1) << result.err;
    EXPECT_NE(result.err.find("cannot keep standard input in " + dir.file("no\\nsuch")), std::string::npos)
        << result.err;
}

// Ctrl-C while standard input is still being copied: the copy is removed.
TEST(TimingAdjustStandardStreams, InterruptWhileReadingStandardInputRemovesItsCopy) {
    scratch_dir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    run_setup setup;
    setup.environment = {{"TMPDIR", dir.file("tmp")}};
    setup.standard_input = pipe_ends[0];
    running_program p({"engine", "-", "-q"}, setup);
    ::close(pipe_ends[0]);
    // A first part of a scan; the rest never comes while the pipe stays open.
    const std::string part(1 << 16, '\x80');
    ASSERT_EQ(::write(pipe_ends[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    bool copying = false;
    for (int waited = 0; waited < 20000 && !copying; waited += 20) {
        copying = !files_in(dir.file("tmp")).empty() && p.wait_until_handling(SIGINT, 10);
        if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(copying) << "no copy of standard input appeared";
    ::kill(p.pid(), SIGINT);
    const program_result r = p.wait();
    ::close(pipe_ends[1]);
    // It ends by the signal itself, as the shell expects (status 130 there).
    EXPECT_EQ(r.end_signal, SIGINT) << r.err;
    EXPECT_EQ(files_in(dir.file("tmp")), std::vector<std::string>{}) << "the copy of standard input was left behind";
}

TEST(TimingAdjustStandardStreams, FullStandardOutputIsAFailureAfterTheFiles) {
    scratch_dir dir;
    const streams_run full({"render", "engine", "-o", dir.file("scan.pgm"), "--truth", "-"}, "/dev/null",
                           "/dev/full");
    EXPECT_EQ(full.result.exit_status, 2);
    EXPECT_EQ(full.result.err, "timing-adjust: cannot write standard output: No space left on device\n");
    // The files were in place before standard output was written.
    EXPECT_TRUE(file_exists(dir.file("scan.pgm")));
}

// Every mode that prints to standard output, to a full device and to a
// closed descriptor: a failure with one line and status 2, never a report
// lost with status 0.
TEST(TimingAdjustStandardStreams, FailedWritesToStandardOutputAreFailuresInEveryMode) {
    const std::string scan = chart_file("engine-a3.pgm");
    const std::string reference = chart_file("dp-target-reference.pgm");
    const std::string target = chart_file("dp-target.pgm");
    struct mode {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<mode> modes{
        {"engine text", {"engine", scan, "-q"}},
        {"engine JSON", {"engine", scan, "--json", "-q"}},
        {"engine overlay to standard output", {"engine", scan, "--overlay", "-", "-q"}},
        {"engine report to standard output", {"engine", scan, "--report", "-", "-q"}},
        {"engine batch, text", {"engine", scan, scan, "-q"}},
        {"engine batch, JSON", {"engine", scan, scan, "--json", "-q"}},
        {"dp text", {"dp", reference, target, "-q"}},
        {"dp JSON", {"dp", reference, target, "--json", "-q"}},
        {"dp batch, JSON", {"dp", reference, target, reference, target, "--json", "-q"}},
        {"render's truth", {"render", "engine", "-o", "SCAN", "--truth", "-"}},
        {"chart to standard output", {"chart", "engine", "-o", "-", "--format", "png"}},
    };
    struct stream {
        const char* what;
        bool closed;
        std::string reason;
    };
    const std::vector<stream> streams{{"full", false, "No space left on device"},
                                      {"closed", true, "Bad file descriptor"}};
    for (const mode& m : modes) {
        for (const stream& st : streams) {
            SCOPED_TRACE(std::string(m.what) + ", standard output " + st.what);
            scratch_dir dir;
            std::filesystem::create_directory(dir.file("tmp"));
            std::vector<std::string> args = m.args;
            std::replace(args.begin(), args.end(), std::string("SCAN"), dir.file("scan.pgm"));
            program_streams how;
            how.output = "/dev/full";
            how.close_output = st.closed;
            how.tmpdir = dir.file("tmp");
            const program_result r = run_program_with(args, how);
            EXPECT_EQ(r.exit_status, 2) << r.err;
            EXPECT_EQ(r.err, "timing-adjust: cannot write standard output: " + st.reason + "\n");
            EXPECT_EQ(files_in(dir.file("tmp")), std::vector<std::string>{}) << "a temporary file was left behind";
        }
    }
}

// A scan piped in from a file is an input like a named one: naming that
// file as an output is refused before anything is written, and the scan
// stays as it was.
TEST(TimingAdjustStandardStreams, TheFileStandardInputReadsIsNeverAnOutput) {
    struct input_case {
        const char* what;
        std::vector<std::string> args;  // INPUT: the file standard input reads
    };
    const std::vector<input_case> cases{
        {"engine overlay", {"engine", "-", "--overlay", "INPUT", "-q"}},
        {"engine report", {"engine", "-", "--report", "INPUT", "-q"}},
        {"engine report through another link", {"engine", "-", "--report", "LINK", "-q"}},
        {"dp report", {"dp", "-", chart_file("dp-target.pgm"), "--report", "INPUT", "-q"}},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        const bool dp = c.args.front() == "dp";
        const std::string original = read_file(chart_file(dp ? "dp-target-reference.pgm" : "engine-a3.pgm"));
        // Named as an output would name it, whatever it holds.
        const bool overlay = std::find(c.args.begin(), c.args.end(), "--overlay") != c.args.end();
        const std::string input = dir.file(overlay ? "scan.png" : "scan.pdf");
        write_file(input, original);
        ASSERT_EQ(::link(input.c_str(), dir.file("link.pdf").c_str()), 0);
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("INPUT"), input);
        std::replace(args.begin(), args.end(), std::string("LINK"), dir.file("link.pdf"));
        const streams_run run(args, input);
        EXPECT_EQ(run.result.exit_status, 2) << run.result.err;
        EXPECT_EQ(count_lines(run.result.err), 1) << run.result.err;
        EXPECT_NE(run.result.err.find("it is the file standard input reads"), std::string::npos) << run.result.err;
        EXPECT_EQ(read_file(input), original) << "the scan was changed";
    }
}

// Standard output's bytes wait in TMPDIR: a folder that is missing is named,
// and so is the variable that named it.
TEST(TimingAdjustStandardStreams, MissingTemporaryFolderOfStandardOutputNamesTmpdir) {
    scratch_dir dir;
    program_streams streams;
    streams.tmpdir = dir.file("missing");
    const program_result r = run_program_with({"engine", chart_file("engine-a3.pgm"), "--report", "-", "-q"}, streams);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "timing-adjust: cannot write standard output: cannot keep it in the temporary folder " +
                         dir.file("missing") + " (TMPDIR): No such file or directory\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace timing_adjust_tests

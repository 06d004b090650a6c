// timing-adjust engine and dp on many scans at once: JSON Lines in the order
// given whatever the threads, one error object for a file that cannot be
// read, the exit status of the whole run, the readable reports under their
// headings, the progress line on a terminal only, and Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "background_run.h"
#include "program_run.h"
#include "report_checks.h"

// The test's own environment, passed unchanged by run_with_terminal_stderr.
extern char** environ;

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

// Passed with --steps to every dp run, batch and single alike, so their reports can be compared.
const char* const steps_text = "1000,4233,4233";
// What the program writes on standard error for engine-turned.pgm: bare when it runs alone, and
// after the scan's name and a colon in a batch, as the tests below expect.
const char* const set_dir_trace = "utl_lib_adjust_engine_timing::analyze_edge_info check_original_set_dir -ERR-\n";

// Splits on line feeds; a final line feed adds no empty line, so a, LF, b, LF gives the two lines
// a and b.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each line one JSON object, and nothing but lines.
std::vector<json> json_lines(const std::string& out) {
    // Empty output is allowed; otherwise the last line must end in a line feed.
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "the last line ends with a line feed";
    if (!out.empty()) keep_for_schema_check(out);
    std::vector<json> objects;
    for (const std::string& line : lines_of(out)) {
        // Parsing without exceptions turns a bad line into a discarded value, so each bad line is
        // reported and the loop goes on.
        objects.push_back(json::parse(line, nullptr, false));
        EXPECT_FALSE(objects.back().is_discarded()) << line;
        EXPECT_TRUE(objects.back().is_object()) << line;
    }
    return objects;
}

// What the command prints for one scan on its own: the JSON object, or the
// line on standard error for a file it cannot read.
struct single_run {
    int exit_status;
    json report;
    std::string error_line;  // without the program's name and the line feed
};

single_run engine_alone(const std::string& scan) {
    const program_result r = run_program({"engine", scan, "--json"});
    // A run with status 2 fills only error_line; any other status fills only report.
    single_run s{r.exit_status, json(), ""};
    if (r.exit_status == 2) {
        const std::string prefix = "timing-adjust: ";
        EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        // Cuts the 15-character prefix and the final line feed: "timing-adjust: MSG" plus a line
        // feed leaves "MSG".
        s.error_line = r.err.substr(prefix.size(), r.err.size() - prefix.size() - 1);
    } else {
        s.report = parse_report(r.out);
    }
    return s;
}

class BatchFiles : public ::testing::Test {
protected:
    // One scratch directory serves the whole suite; it is made before the first test and deleted
    // after the last, and file() is valid only between the two.
    static void SetUpTestSuite() {
        dir_ = new scratch_dir;
        // Not an image at all, under an image's name.
        write_file(dir_->file("not-a-scan.png"), "these are not the pixels you are looking for\n");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string file(const std::string& name) { return dir_->file(name); }

    static scratch_dir* dir_;
};
scratch_dir* BatchFiles::dir_ = nullptr;

TEST_F(BatchFiles, EngineJsonLinesInOrderWithOneUnreadableScan) {
    const std::vector<std::string> scans{chart_file("engine-a3.pgm"), file("not-a-scan.png"),
                                         chart_file("engine-turned.pgm"), chart_file("engine-11x17.pgm"),
                                         chart_file("engine-a3.pgm")};
    std::vector<std::string> args{"engine", "--json", "--jobs", "2"};
    args.insert(args.end(), scans.begin(), scans.end());
    const program_result r = run_program(args);
    EXPECT_EQ(r.exit_status, 2) << "an unreadable scan wins over a failed analysis";
    const std::vector<json> objects = json_lines(r.out);
    // ASSERT rather than EXPECT, because the loop below indexes objects by scan.
    ASSERT_EQ(objects.size(), scans.size()) << r.out;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        // Each scan is run again on its own, and its batch line must match what that run prints.
        const single_run alone = engine_alone(scans[i]);
        if (alone.exit_status == 2) {
            // The line the command prints for this file on its own.
            const std::string version = objects[i].value("schema", "");
            EXPECT_EQ(objects[i], json({{"schema", version}, {"command", "engine"}, {"scan", scans[i]},
                                        {"error", alone.error_line}}));
            // Object equality ignores key order, so the raw line is compared as well.
            EXPECT_EQ(lines_of(r.out)[i], R"({"schema":)" + json(version).dump() + R"(,"command":"engine","scan":)" +
                                             json(scans[i]).dump() + R"(,"error":)" + json(alone.error_line).dump() +
                                             "}")
                << "keys in this order";
            // The error still reaches standard error, as the single run prints it.
            EXPECT_NE(r.err.find("timing-adjust: " + alone.error_line + "\n"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(objects[i], alone.report) << "scan " << i << " is reported as on its own";
        }
    }
    // Index 2 is engine-turned.pgm, whose analysis fails with code 42.
    EXPECT_EQ(objects[2]["code"], 42);
    // The trace line, after the name of the scan that traced it.
    EXPECT_NE(r.err.find(chart_file("engine-turned.pgm") + ": " + set_dir_trace), std::string::npos) << r.err;
    // run_program's standard error is no terminal, so no carriage return may appear.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line when standard error is no terminal";
}

struct status_case {
    const char* name;
    std::vector<std::string> scans;  // "" stands for the unreadable file
    int expected_status;
};

TEST_F(BatchFiles, ExitStatusOfTheWholeRun) {
    // The status is 0 when every scan is analysed, 3 when an analysis fails, and 2 whenever a file
    // is unreadable, even beside a failed analysis.
    const std::vector<status_case> cases{
        {"all done", {"engine-a3.pgm", "engine-11x17.pgm", "engine-a3.pgm"}, 0},
        {"one analysis failed", {"engine-a3.pgm", "engine-turned.pgm", "engine-11x17.pgm"}, 3},
        {"unreadable and failed: the file wins", {"engine-turned.pgm", "", "engine-a3.pgm"}, 2},
        {"unreadable only", {"", ""}, 2},
    };
    for (const status_case& c : cases) {
        std::vector<std::string> args{"engine", "--jobs", "2", "--json"};
        for (const std::string& s : c.scans) args.push_back(s.empty() ? file("not-a-scan.png") : chart_file(s));
        const program_result r = run_program(args);
        EXPECT_EQ(r.exit_status, c.expected_status) << c.name << "\n" << r.err;
        // Even a failing run prints one line per scan.
        EXPECT_EQ(json_lines(r.out).size(), c.scans.size()) << c.name << ": every scan has its line";
    }
}

TEST_F(BatchFiles, OneOrTwoThreadsPrintTheSameBytes) {
    const std::vector<std::string> scans{chart_file("engine-turned.pgm"), chart_file("engine-a3.pgm"),
                                         file("not-a-scan.png"), chart_file("engine-11x17.pgm"),
                                         chart_file("engine-turned.pgm"), chart_file("engine-a3.pgm")};
    for (const bool json_output : {true, false}) {
        std::vector<program_result> runs;
        // Five threads for six scans; each run's output and standard error must match the
        // one-thread run byte for byte.
        for (const char* jobs : {"1", "2", "5"}) {
            std::vector<std::string> args{"engine", "--jobs", jobs};
            if (json_output) args.push_back("--json");
            args.insert(args.end(), scans.begin(), scans.end());
            runs.push_back(run_program(args));
        }
        for (std::size_t i = 1; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].exit_status, runs[0].exit_status);
            EXPECT_EQ(runs[i].out, runs[0].out) << (json_output ? "JSON" : "text");
            EXPECT_EQ(runs[i].err, runs[0].err) << (json_output ? "JSON" : "text");
        }
    }
}

TEST_F(BatchFiles, ReadableReportsUnderHeadingsInOrder) {
    const std::vector<std::string> scans{chart_file("engine-a3.pgm"), file("not-a-scan.png"),
                                         chart_file("engine-turned.pgm")};
    std::vector<std::string> args{"engine"};
    args.insert(args.end(), scans.begin(), scans.end());
    const program_result r = run_program(args);
    // The status is 2 because of the unreadable file.
    EXPECT_EQ(r.exit_status, 2);
    // Each report as the command prints it alone, under "==> SCAN <==", with
    // a blank line between.
    const program_result a3 = run_program({"engine", scans[0]});
    const program_result turned = run_program({"engine", scans[2]});
    const single_run unreadable = engine_alone(scans[1]);
    // The unreadable file gets a heading and a "not analysed" line in place of a report; each
    // heading after the first follows a blank line.
    const std::string expected = "==> " + scans[0] + " <==\n" + a3.out + "\n==> " + scans[1] + " <==\n" +
                                 "not analysed: " + unreadable.error_line + "\n" + "\n==> " + scans[2] + " <==\n" +
                                 turned.out;
    EXPECT_EQ(r.out, expected);
    // Standard error keeps scan order too: first the unreadable file's error, then the named trace
    // of the turned scan.
    EXPECT_EQ(r.err, "timing-adjust: " + unreadable.error_line + "\n" + scans[2] + ": " + set_dir_trace);
}

TEST_F(BatchFiles, OneScanPrintsWhatItAlwaysPrinted) {
    for (const char* scan : {"engine-a3.pgm", "engine-turned.pgm"}) {
        const std::string path = chart_file(scan);
        for (const bool json_output : {true, false}) {
            std::vector<std::string> plain{"engine", path};
            if (json_output) plain.push_back("--json");
            std::vector<std::string> with_jobs = plain;
            // With one scan, --jobs changes nothing, not even the layout of the output.
            with_jobs.insert(with_jobs.end(), {"--jobs", "2"});
            const program_result a = run_program(plain);
            const program_result b = run_program(with_jobs);
            EXPECT_EQ(b.out, a.out) << scan;
            EXPECT_EQ(b.err, a.err) << scan;
            EXPECT_EQ(b.exit_status, a.exit_status) << scan;
            // The one object indented over many lines, the table without a
            // heading, the trace line unnamed.
            if (json_output) {
                // A lone scan's object is indented by two spaces over many lines, unlike the
                // one-line objects of a batch.
                EXPECT_EQ(a.out.rfind("{\n  \"schema\": ", 0), 0u) << a.out;
                EXPECT_NE(a.out.find("\n  \"command\": \"engine\",\n  \"scan\": "), std::string::npos) << a.out;
            } else {
                EXPECT_EQ(a.out.find("==>"), std::string::npos) << a.out;
            }
            // Only the turned scan traces, and with one scan the trace line carries no scan name.
            EXPECT_EQ(a.err, std::string(scan) == "engine-turned.pgm" ? set_dir_trace : "");
        }
    }
}

TEST_F(BatchFiles, PicturesAndReportsTakeOneScan) {
    const std::string overlay = file("overlay.png");
    const std::string report = file("report.pdf");
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{"--overlay", overlay}, {"--report", report}}) {
        std::vector<std::string> args{"engine", chart_file("engine-a3.pgm"), chart_file("engine-11x17.pgm")};
        args.insert(args.end(), extra.begin(), extra.end());
        const program_result r = run_program(args);
        EXPECT_EQ(r.exit_status, 2) << extra[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("take one SCAN, not 2"), std::string::npos) << r.err;
        EXPECT_FALSE(file_exists(overlay));
        EXPECT_FALSE(file_exists(report));
    }
}

TEST_F(BatchFiles, DpPairsInOrderWithAnUnreadableTarget) {
    const std::string ref = chart_file("dp-target-reference.pgm");
    const std::string target = chart_file("dp-target.pgm");
    const std::string turned = chart_file("engine-turned.pgm");
    const std::string missing = file("not-a-scan.png");
    const std::vector<std::pair<std::string, std::string>> pairs{{ref, target}, {ref, missing}, {ref, turned}};
    std::vector<std::string> args{"dp", "--paper", "a3", "--steps", steps_text, "--json", "--jobs", "2"};
    // Arguments alternate reference and target, pair after pair.
    for (const auto& [r, t] : pairs) args.insert(args.end(), {r, t});
    const program_result r = run_program(args);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    const std::vector<json> objects = json_lines(r.out);
    ASSERT_EQ(objects.size(), pairs.size()) << r.out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const program_result alone =
            run_program({"dp", pairs[i].first, pairs[i].second, "--paper", "a3", "--steps", steps_text, "--json"});
        if (alone.exit_status == 2) {
            // The same cut as in engine_alone: the 15-character prefix plus the final line feed,
            // 16 characters in all.
            const std::string line = alone.err.substr(15, alone.err.size() - 16);
            EXPECT_EQ(objects[i], json({{"schema", objects[i].value("schema", "")},
                                        {"command", "dp"},
                                        {"reference", {{"scan", pairs[i].first}}},
                                        {"target", {{"scan", pairs[i].second}}},
                                        {"error", line}}));
        } else {
            EXPECT_EQ(objects[i], parse_report(alone.out)) << "pair " << i;
        }
    }
    EXPECT_TRUE(objects[0].contains("result"));
    // The turned scan as target fails with code 42, reported under target.
    EXPECT_EQ(objects[2]["target"]["code"], 42);

    // The readable reports too: each pair's as printed alone, sizes of both
    // scans included, under its heading.
    std::vector<std::string> text_args{"dp", "--paper", "a3", "--steps", steps_text, "--jobs", "2",
                                       ref,  target,    ref,  turned};
    const program_result text = run_program(text_args);
    // There is no unreadable file here, only the failing turned pair, so the status is 3.
    EXPECT_EQ(text.exit_status, 3) << text.err;
    const program_result first = run_program({"dp", ref, target, "--paper", "a3", "--steps", steps_text});
    const program_result second = run_program({"dp", ref, turned, "--paper", "a3", "--steps", steps_text});
    EXPECT_EQ(text.out, "==> " + ref + " and " + target + " <==\n" + first.out + "\n==> " + ref + " and " + turned +
                            " <==\n" + second.out);
}

// A decoded A3 scan: 7015 x 9921 one-byte pixels.
constexpr long a3_plane_kib = 7015L * 9921L / 1024;

// AddressSanitizer holds freed memory back in its quarantine, so a
// program built with it keeps every decoded scan: its peak says nothing of
// the program's own.
#ifdef __SANITIZE_ADDRESS__
constexpr bool peak_memory_is_the_programs = false;
#else
constexpr bool peak_memory_is_the_programs = true;
#endif

TEST_F(BatchFiles, EachThreadHoldsOneDecodedScanAtATime) {
    // PNG scans are decoded whole, unlike PGM and strip TIFF.
    const std::string ref = file("dp-reference.png");
    const std::string target = file("dp-target.png");
    // render dp writes the target and, through --reference-output, its reference, both as PNG.
    const program_result made = run_program({"render", "dp", "-o", target, "--reference-output", ref});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const program_result pairs = run_program(
        {"dp", "--paper", "a3", "--steps", steps_text, "--jobs", "1", "--json", ref, target, ref, target, ref, target});
    EXPECT_EQ(pairs.exit_status, 0) << pairs.err;
    EXPECT_EQ(json_lines(pairs.out).size(), 3u);
    if (peak_memory_is_the_programs) {
        // a3_plane_kib is 7015 × 9921 / 1024 = 67964 KiB, so the limit is 101946 KiB: room for one
        // decoded plane, not two at once.
        EXPECT_LT(pairs.max_rss_kib, a3_plane_kib * 3 / 2) << "a pair's two scans one after the other";
    }
    const program_result scans =
        run_program({"engine", "--jobs", "2", "--json", ref, target, ref, target, ref, target});
    EXPECT_EQ(json_lines(scans.out).size(), 6u);
    if (peak_memory_is_the_programs) {
        // With two threads, 67964 × 5 / 2 = 169910 KiB allows two planes at once but not three.
        EXPECT_LT(scans.max_rss_kib, a3_plane_kib * 5 / 2) << "one scan per thread, not one per scan";
    }
}

TEST_F(BatchFiles, DpPairsNeedAnEvenCount) {
    // Three files cannot form pairs: a usage error with status 2, one line, and no output.
    const program_result r =
        run_program({"dp", "--paper", "a3", "--steps", steps_text, chart_file("dp-target-reference.pgm"),
                     chart_file("dp-target.pgm"), chart_file("dp-target-reference.pgm")});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("odd count"), std::string::npos) << r.err;
}

TEST_F(BatchFiles, DpFilesOfTwoPages) {
    const std::string pair_file = file("pair.tif");
    // render writes one TIFF of two pages, and each run below reads that same file.
    const program_result made = run_program({"render", "dp", "-o", pair_file, "--two-pages", "--dv-mm", "0.4"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const program_result alone = run_program({"dp", pair_file, "--paper", "a3", "--steps", steps_text, "--json"});
    ASSERT_EQ(alone.exit_status, 0) << alone.err;
    const program_result one =
        run_program({"dp", "--two-pages", pair_file, "--paper", "a3", "--steps", steps_text, "--json"});
    EXPECT_EQ(one.out, alone.out) << "--two-pages with one file is the one-file form";
    const program_result two =
        run_program({"dp", "--two-pages", pair_file, pair_file, "--paper", "a3", "--steps", steps_text, "--json"});
    EXPECT_EQ(two.exit_status, 0) << two.err;
    const std::vector<json> objects = json_lines(two.out);
    ASSERT_EQ(objects.size(), 2u);
    // With --two-pages each file is one pair, so two files give two objects, each equal to the
    // one-file report with its target on page 2.
    for (const json& o : objects) {
        EXPECT_EQ(o, parse_report(alone.out));
        EXPECT_EQ(o["target"]["page"], 2);
    }
}

// Runs the program with standard error on a terminal (a pseudo-terminal
// read here) and standard output into a file.
program_result run_with_terminal_stderr(const std::vector<std::string>& args, const std::string& out_path) {
    // Raw mode clears output processing, so the bytes read from the master are exactly those the
    // program wrote, with no line feed turned into a carriage return and line feed.
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    // On failure the test is marked failed and an empty result is returned.
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, and standard output is the given file, truncated.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Only the child's descriptor 2 refers to the terminal; the child closes both pseudo-terminal
    // descriptors it inherited.
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addclose(&actions, slave);
    std::vector<std::string> full{program_path()};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    program_result r;
    if (spawned != 0) {
        ::close(master);
        ADD_FAILURE() << "cannot start the program";
        return r;
    }
    char buffer[4096];
    // All of the terminal's output is read before waitpid, so the program never blocks on a full
    // pseudo-terminal buffer.
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has closed the terminal
        r.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The status is -1 when a signal ended the program.
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(out_path);
    return r;
}

TEST_F(BatchFiles, ProgressLineOnATerminalOnlyAndClearedAround) {
    const std::string turned = chart_file("engine-turned.pgm");
    const std::vector<std::string> args{"engine",       "--json", "--jobs", "2", chart_file("engine-a3.pgm"),
                                        turned,         chart_file("engine-11x17.pgm")};
    const program_result r = run_with_terminal_stderr(args, file("terminal-out.jsonl"));
    // The status is 3 because engine-turned.pgm fails its analysis.
    EXPECT_EQ(r.exit_status, 3) << r.err;
    EXPECT_EQ(json_lines(r.out).size(), 3u) << "standard output holds the objects only";
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    // The progress line is redrawn from the start of the line, beginning at 0 of 3 scans.
    EXPECT_NE(r.err.find("\rtiming-adjust: 0/3 scans"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3/3 scans, "), std::string::npos) << r.err;
    // The trace line starts on a cleared line: spaces over the progress
    // line, then the cursor back at the start.
    const std::string traced = turned + ": " + set_dir_trace;
    const std::size_t at = r.err.find(traced);
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_GT(at, 2u);
    // The two characters before the trace are the last space of the blanking and the carriage
    // return.
    EXPECT_EQ(r.err.substr(at - 2, 2), " \r") << r.err;
    // Cleared at the end: the last thing written is a line of spaces and the
    // return to its start.
    ASSERT_GE(r.err.size(), 2u);
    EXPECT_EQ(r.err.back(), '\r');
    // The search starts one before the final carriage return, so it finds the one that opens the
    // last blank line: err ending in CR, five spaces, CR gives a blank of five spaces.
    const std::size_t last_start = r.err.rfind('\r', r.err.size() - 2);
    ASSERT_NE(last_start, std::string::npos);
    const std::string blank = r.err.substr(last_start + 1, r.err.size() - last_start - 2);
    EXPECT_FALSE(blank.empty());
    EXPECT_EQ(blank.find_first_not_of(' '), std::string::npos) << r.err;
    // The same run without a terminal: the same output, no progress.
    const program_result plain = run_program(args);
    EXPECT_EQ(plain.out, r.out);
    // Without a terminal, standard error holds the trace line and nothing else.
    EXPECT_EQ(plain.err, traced);
}

// SIGINT and SIGTERM alike; the exit status is the shell's for a process the
// signal ended (128 + the signal), as for a single scan.
TEST_F(BatchFiles, InterruptStopsAfterTheScansUnderWayWithCompleteLines) {
    struct stop_case {
        int signal_number;
        const char* name;
        int exit_status;
    };
    // The expected status is 128 plus the signal number: 2 gives 130, and 15 gives 143.
    for (const stop_case& c : {stop_case{SIGINT, "SIGINT", 130}, stop_case{SIGTERM, "SIGTERM", 143}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"engine", "--json", "--jobs", "1"};
        // 400 copies keep the run going long enough for the signal to land mid-run.
        for (int i = 0; i < 400; ++i) args.push_back(chart_file("engine-a3.pgm"));
        running_program p(args, {});
        // A signal sent before the handler is installed would end the program by the default
        // action, which running_program restores at spawn, and wait would then report status -1.
        ASSERT_TRUE(p.wait_until_handling(c.signal_number, 20000));
        ASSERT_EQ(::kill(p.pid(), c.signal_number), 0);
        const program_result r = p.wait();
        EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
        const std::vector<json> objects = json_lines(r.out);
        // Fewer than 400 objects show the run stopped before the end.
        EXPECT_LT(objects.size(), 400u);
        // Every printed object is a whole, successful report: no line is cut off by the stop.
        for (const json& o : objects) EXPECT_EQ(o["code"], 0);
        EXPECT_NE(r.err.find("timing-adjust: stopped by " + std::string(c.name) + "; the first " +
                             std::to_string(objects.size()) + " of 400 scans are printed"),
                  std::string::npos)
            << r.err;
        // That message is the only line on standard error.
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
    }
}


}  // namespace
}  // namespace timing_adjust_tests

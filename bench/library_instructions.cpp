// Runs one library operation a given number of times, for counting its
// instructions under callgrind. The operations and the functions whose
// entry and exit bound their counted work are listed by --list:
//   <operation> <function pattern>[,<function pattern>...]
// Calls into the scanner facade are bounded as well (by the caller), so that
// what is counted is the library's own work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "instant_scanner.h"
#include "library_records.h"
#include "scanner_backend.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::bench {
namespace {

// A bad COUNT or an analysis that fails inside a run ends the process here with status 2 and a
// message on stderr.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "utl_bench_instructions: %s\n", what);
    std::exit(2);
}

// Keeps results observable so the calls are not optimised away.
volatile unsigned int sink;

// One countable operation: the name matched against the command line, the comma-separated
// callgrind function patterns printed by --list, and the body that repeats the work the given
// number of times.
struct operation {
    const char* name;
    const char* patterns;
    std::function<void(long)> run;
};

// Each body builds its own library object and inputs before its loop, so setup runs outside the
// bounded functions and only the calls named by the patterns are counted.
std::vector<operation> operations() {
    const std::string engine = "tovelandrix::utl_lib_adjust_engine_timing::";
    const std::string dp = "tovelandrix::utl_lib_adjust_dp_timing::";
    return {
        {"engine_edge_param_convert", "tovelandrix::utl_lib_adjust_engine_timing::edge_param_convert*",
         [](long n) {
             utl_lib_adjust_engine_timing t;
             _utl_lib_calib_posi_attr attr{};
             for (long i = 0; i < n; ++i) {
                 // i % 23 walks entries 0 through 22 in turn, the same cycle the timing benchmark
                 // uses.
                 t.edge_param_convert(&attr, 0, static_cast<unsigned char>(i % 23));
                 sink = attr.start_x;
             }
         }},
        {"dp_edge_param_convert", "tovelandrix::utl_lib_adjust_dp_timing::edge_param_convert*",
         [](long n) {
             utl_lib_adjust_dp_timing t;
             _utl_lib_calib_posi_attr attr{};
             for (long i = 0; i < n; ++i) {
                 // i % 9 walks the DP entries 0 through 8.
                 t.edge_param_convert(&attr, 0, static_cast<unsigned char>(i % 9));
                 sink = attr.start_x;
             }
         }},
        {"engine_analysis_full", "tovelandrix::utl_lib_adjust_engine_timing::analyze_edge_info*",
         [](long n) {
             utl_lib_adjust_engine_timing t;
             _utl_lib_adjust_edge_info info{};
             // The info record is reused across calls; a failed analysis exits at once rather than
             // counting a partial run.
             for (long i = 0; i < n; ++i)
                 if (t.analyze_edge_info(&info, 1) != UTL_LIB_ADJUST_OK) fail("engine analysis failed");
         }},
        {"engine_analysis_reduced", "tovelandrix::utl_lib_adjust_engine_timing::analyze_edge_info*",
         [](long n) {
             utl_lib_adjust_engine_timing t;
             _utl_lib_adjust_edge_info info{};
             for (long i = 0; i < n; ++i)
                 if (t.analyze_edge_info(&info, 0) != UTL_LIB_ADJUST_OK) fail("engine analysis failed");
         }},
        {"dp_analysis", "tovelandrix::utl_lib_adjust_dp_timing::analyze_edge_info*",
         [](long n) {
             utl_lib_adjust_dp_timing t;
             _utl_lib_adjust_edge_info info{};
             for (long i = 0; i < n; ++i)
                 if (t.analyze_edge_info(&info) != UTL_LIB_ADJUST_OK) fail("DP analysis failed");
         }},
        {"calc_engine_adjust", "tovelandrix::utl_lib_adjust_engine_timing::calc_engine_adjust*",
         [](long n) {
             utl_lib_adjust_engine_timing t;
             const _utl_lib_adjust_edge_info info = engine_chart();
             _utl_lib_adjust_engine_result result{};
             // Storing each return code in the volatile sink keeps every call from being dropped
             // as unused.
             for (long i = 0; i < n; ++i) sink = t.calc_engine_adjust(info, &result);
         }},
        {"engine_adjustment_whole",
         "tovelandrix::utl_lib_adjust_engine_timing::analyze_edge_info*,"
         "tovelandrix::utl_lib_adjust_engine_timing::calc_engine_adjust*",
         [](long n) {
             utl_lib_adjust_engine_timing t;
             _utl_lib_adjust_edge_info info{};
             _utl_lib_adjust_engine_result result{};
             for (long i = 0; i < n; ++i) {
                 // Both functions are listed as patterns, so the analysis and the calculation it
                 // feeds are counted together while the loop around them is not.
                 if (t.analyze_edge_info(&info, 1) != UTL_LIB_ADJUST_OK) fail("engine analysis failed");
                 sink = t.calc_engine_adjust(info, &result);
             }
         }},
        {"calc_dp_adjust", "tovelandrix::utl_lib_adjust_dp_timing::calc_dp_adjust*",
         [](long n) {
             utl_lib_adjust_dp_timing t;
             const _utl_lib_adjust_edge_info reference = dp_reference();
             const _utl_lib_adjust_edge_info target = dp_target();
             _utl_lib_adjust_dp_result result{};
             for (long i = 0; i < n; ++i) sink = t.calc_dp_adjust(reference, target, &result, 1);
         }},
    };
}

}  // namespace
}  // namespace tovelandrix::bench

int main(int argc, char** argv) {
    using namespace tovelandrix::bench;
    const std::vector<operation> ops = operations();
    // --list needs no scanner and prints one operation per line, its name and then its patterns.
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const operation& op : ops) std::printf("%s %s\n", op.name, op.patterns);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: utl_bench_instructions --list | OPERATION COUNT\n");
        return 2;
    }
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    // end == argv[2] rejects an empty or non-numeric COUNT, a nonzero *end rejects trailing
    // characters such as 10x, and count < 1 rejects zero and negatives.
    if (end == argv[2] || *end != '\0' || count < 1) fail("COUNT must be a positive integer");
    tovelandrix::bench::instant_scanner scanner;
    // The instant scanner is installed here, once for whichever operation runs, so none of the
    // bodies installs its own; the object that installs it lives until main returns.
    tovelandrix::host::scoped_scanner_backend installed(scanner);
    for (const operation& op : ops) {
        // Linear search by name: the first operation whose name matches runs, and main returns 0.
        if (std::strcmp(op.name, argv[1]) == 0) {
            op.run(count);
            return 0;
        }
    }
    // An unknown name gets the same status 2 as a usage error.
    std::fprintf(stderr, "utl_bench_instructions: unknown operation %s\n", argv[1]);
    return 2;
}

// Runs a large seeded set of inputs through every operation of the library
// and prints every result. The output of a build for any controller CPU must
// be byte-identical to that of the native x86-64 build (scripts/cross-check.sh
// compares them); the run also checks results worked out by hand and exits
// with 1 when one of them differs.
//
// Usage: utl_differential [--seed N] [--scale N] [--checks-only]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output.h"
#include "prng.h"
#include "record_sets.h"
#include "sections.h"

namespace {

struct options {
    unsigned long long seed = 20261212;
    unsigned scale = 4;  // records per category, in thousands (roughly)
    bool checks_only = false;
};

bool parse(int argc, char** argv, options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--checks-only") {
            opt.checks_only = true;
        } else if ((arg == "--seed" || arg == "--scale") && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0') return false;
            if (arg == "--seed") {
                opt.seed = v;
            } else {
                if (v == 0 || v > 1000) return false;
                opt.scale = static_cast<unsigned>(v);
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tovelandrix::differential;
    options opt;
    if (!parse(argc, argv, opt)) {
        std::fprintf(stderr, "usage: %s [--seed N] [--scale 1..1000] [--checks-only]\n", argv[0]);
        return 2;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    output out(stdout);
    out.line("differential seed=%llu scale=%u", opt.seed, opt.scale);
    const int failures = check_documented_values(out);
    if (!opt.checks_only) {
        prng rng(opt.seed);
        const unsigned thousand = 1000;
        std::vector<tovelandrix::_utl_lib_adjust_edge_info> records = extreme_engine_records(rng, opt.scale * thousand / 2);
        const auto nominal = near_nominal_engine_records(rng, opt.scale * thousand);
        const auto random = random_records(rng, opt.scale * thousand);
        records.insert(records.end(), nominal.begin(), nominal.end());
        records.insert(records.end(), random.begin(), random.end());

        run_conversions(out);
        run_probes(out, rng);
        run_formulas(out, rng, records);
        run_engine_adjust(out, records);
        run_engine_analyses(out, rng, opt.scale * thousand / 2);
        run_dp_analyses(out, rng, opt.scale * thousand / 2);
        run_dp_adjust(out, dp_cases(rng, opt.scale * thousand * 2));
        out.line("differential records=%zu", records.size());
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

// What the library's operations cost, measured against a scanner that
// answers at once: everything left is the library's own work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "instant_scanner.h"
#include "library_records.h"
#include "scanner_backend.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::bench {
namespace {

// Probes one analysis makes: engine full chart, engine reduced, DP.
constexpr int engine_full_probes = 24;
constexpr int engine_reduced_probes = 7;
constexpr int dp_probes = 9;

// Reports time per probe: the rate flag multiplies probes by the iterations and divides by the
// elapsed time, and kInvert turns probes per second into seconds per probe. For example, a
// full-chart analysis taking 48 µs per iteration over 24 probes shows 2 µs per_probe.
void add_per_probe(benchmark::State& state, int probes) {
    state.counters["per_probe"] = benchmark::Counter(static_cast<double>(probes),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_engine_edge_param_convert(benchmark::State& state) {
    utl_lib_adjust_engine_timing engine;
    _utl_lib_calib_posi_attr attr{};
    unsigned char entry = 0;
    for (auto _ : state) {
        engine.edge_param_convert(&attr, 0, entry);
        benchmark::DoNotOptimize(attr);
        // Cycles entries 0 through 22, so the time averages over 23 entries rather than repeating
        // one.
        entry = entry == 22 ? 0 : static_cast<unsigned char>(entry + 1);
    }
}
BENCHMARK(BM_engine_edge_param_convert);

void BM_dp_edge_param_convert(benchmark::State& state) {
    utl_lib_adjust_dp_timing dp;
    _utl_lib_calib_posi_attr attr{};
    unsigned char entry = 0;
    for (auto _ : state) {
        dp.edge_param_convert(&attr, 0, entry);
        benchmark::DoNotOptimize(attr);
        // Cycles the DP entries 0 through 8 in the same way.
        entry = entry == 8 ? 0 : static_cast<unsigned char>(entry + 1);
    }
}
BENCHMARK(BM_dp_edge_param_convert);

// Runs one engine analysis per iteration, with the instant scanner held in place for the whole
// function and one info record reused. full_chart selects the full (1) or reduced (0) chart, and
// probes must match that choice for per_probe to mean anything. The first failure ends the run
// with an error instead of timing a broken path.
void engine_analysis(benchmark::State& state, unsigned char full_chart, int probes) {
    instant_scanner scanner;
    host::scoped_scanner_backend installed(scanner);
    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_edge_info info{};
    for (auto _ : state) {
        const unsigned int code = engine.analyze_edge_info(&info, full_chart);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(info);
        if (code != UTL_LIB_ADJUST_OK) {
            state.SkipWithError("engine analysis failed against the instant scanner");
            break;
        }
    }
    add_per_probe(state, probes);
}

void BM_engine_analysis_full_chart(benchmark::State& state) { engine_analysis(state, 1, engine_full_probes); }
BENCHMARK(BM_engine_analysis_full_chart);

void BM_engine_analysis_reduced(benchmark::State& state) { engine_analysis(state, 0, engine_reduced_probes); }
BENCHMARK(BM_engine_analysis_reduced);

void BM_dp_analysis(benchmark::State& state) {
    instant_scanner scanner;
    host::scoped_scanner_backend installed(scanner);
    utl_lib_adjust_dp_timing dp;
    _utl_lib_adjust_edge_info info{};
    for (auto _ : state) {
        const unsigned int code = dp.analyze_edge_info(&info);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(info);
        if (code != UTL_LIB_ADJUST_OK) {
            state.SkipWithError("DP analysis failed against the instant scanner");
            break;
        }
    }
    add_per_probe(state, dp_probes);
}
BENCHMARK(BM_dp_analysis);

void BM_calc_engine_adjust(benchmark::State& state) {
    utl_lib_adjust_engine_timing engine;
    const _utl_lib_adjust_edge_info info = engine_chart();
    _utl_lib_adjust_engine_result result{};
    for (auto _ : state) {
        // Marking the const input as read on each iteration keeps the compiler from treating the
        // calculation as loop-invariant and running it once.
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(engine.calc_engine_adjust(info, &result));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_calc_engine_adjust);

// Analysis of the full chart and its adjustment: one whole engine adjustment.
void BM_engine_adjustment_whole(benchmark::State& state) {
    instant_scanner scanner;
    host::scoped_scanner_backend installed(scanner);
    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_edge_info info{};
    _utl_lib_adjust_engine_result result{};
    for (auto _ : state) {
        // The calculation takes the record this iteration's analysis just filled, so both steps
        // are timed together; a failed analysis stops the run before calc_engine_adjust sees a
        // stale record.
        if (engine.analyze_edge_info(&info, 1) != UTL_LIB_ADJUST_OK) {
            state.SkipWithError("engine analysis failed against the instant scanner");
            break;
        }
        benchmark::DoNotOptimize(engine.calc_engine_adjust(info, &result));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_engine_adjustment_whole);

void BM_calc_dp_adjust(benchmark::State& state) {
    instant_scanner scanner;
    host::scoped_scanner_backend installed(scanner);
    utl_lib_adjust_dp_timing dp;
    // Both records are built once, outside the timed loop, so only the calculation is measured.
    const _utl_lib_adjust_edge_info reference = dp_reference();
    const _utl_lib_adjust_edge_info target = dp_target();
    _utl_lib_adjust_dp_result result{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(dp.calc_dp_adjust(reference, target, &result, 1));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_calc_dp_adjust);

}  // namespace
}  // namespace tovelandrix::bench

// Supplies main, which parses the benchmark flags and runs every registered benchmark; unlike the
// host benchmarks, no scan directory is needed.
BENCHMARK_MAIN();

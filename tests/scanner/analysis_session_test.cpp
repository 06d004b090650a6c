// Analysis sessions: what an outcome says about each probe, what a session
// puts back when it ends, and independent analyses in parallel threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "analysis_session.h"
#include "image_scanner.h"
#include "probe_windows.h"
#include "rect_drawing.h"
#include "scan_analysis.h"
#include "scripted_scanner.h"

namespace tovelandrix::testing {
namespace {

using host::analysis_session;
using host::probe_group;
using host::probe_table;

constexpr double px_per_mm = 600.0 / 25.4;

toner_rect mm_rect(double u0, double v0, double u1, double v1) {
    return {u0 * px_per_mm, v0 * px_per_mm, u1 * px_per_mm, v1 * px_per_mm};
}

// An engine chart on a sheet of w x l mm at 600 dpi: the frame ring 10 mm
// inside the edges, and the orientation mark unless left out.
std::shared_ptr<const host::gray_image> engine_chart(double w, double l, bool with_mark) {
    std::vector<toner_rect> rects = {mm_rect(10, 10, w - 10, 20), mm_rect(10, l - 20, w - 10, l - 10),
                                     mm_rect(10, 20, 20, l - 20), mm_rect(w - 20, 20, w - 10, l - 20)};
    if (with_mark) rects.push_back(mm_rect(w / 2, 55, w / 2 + 10, 80));
    return draw_rects(static_cast<int>(w * px_per_mm + 0.5), static_cast<int>(l * px_per_mm + 0.5), 235, 20, rects);
}

std::shared_ptr<const host::gray_image> a3_chart(bool with_mark = true) { return engine_chart(297, 420, with_mark); }
std::shared_ptr<const host::gray_image> ledger_chart() { return engine_chart(279.4, 431.8, true); }

TEST(AnalysisSession, EveryProbeNamesItsEntryAndGroup) {
    const host::engine_outcome out = host::analyse_engine_scan(a3_chart(), true);
    ASSERT_EQ(out.code, 0u);
    ASSERT_EQ(out.probes.size(), 24u);
    // The destination probe reads entry 12, then entries 0 .. 22 in order.
    EXPECT_EQ(out.probes[0].entry, 12);
    EXPECT_EQ(out.probes[0].group, probe_group::destination);
    const std::vector<host::probe_window> row = host::probe_windows(probe_table::engine, out.row());
    for (int e = 0; e <= 22; ++e) {
        const host::probe_record& p = out.probes[static_cast<std::size_t>(e) + 1];
        EXPECT_EQ(p.entry, e);
        EXPECT_EQ(p.group, row[static_cast<std::size_t>(e)].group) << "entry " << e;
        EXPECT_EQ(p.code, 0u);
        EXPECT_GT(p.light - p.dark, 150.0) << "entry " << e;
    }
    EXPECT_EQ(out.probes[1].group, probe_group::set_direction);
    EXPECT_EQ(out.probes[2].group, probe_group::h_rear);
    EXPECT_EQ(out.probes[7].group, probe_group::v_top);
    EXPECT_TRUE(out.unprobed_windows().empty());
    EXPECT_TRUE(out.trace.empty());
    ASSERT_TRUE(out.result.has_value());
}

TEST(AnalysisSession, FailureKeepsTheTraceAndTheWindowsNeverReached) {
    // Without the orientation mark the set-direction probe finds nothing.
    const host::engine_outcome out = host::analyse_engine_scan(a3_chart(false), true);
    EXPECT_EQ(out.code, UTL_LIB_ADJUST_ERR_SET_DIR);
    ASSERT_EQ(out.probes.size(), 2u);
    EXPECT_EQ(out.probes[1].group, probe_group::set_direction);
    ASSERT_NE(out.failed_probe(), nullptr);
    EXPECT_EQ(out.failed_probe()->entry, 0);
    ASSERT_EQ(out.trace.size(), 1u);
    EXPECT_NE(out.trace[0].text.find("-ERR-"), std::string::npos);
    // Entries 1 .. 22, but for 12: the destination probe read its window.
    EXPECT_EQ(out.unprobed_windows().size(), 21u);
    EXPECT_FALSE(out.result.has_value());
}

TEST(AnalysisSession, PutsBackWhatWasInstalledBefore) {
    host::scripted_scanner outer;
    host::scoped_scanner_backend installed(outer);
    {
        host::scripted_scanner inner;
        analysis_session session(inner);
        EXPECT_EQ(host::current_scanner_backend(), &inner);
        // Nothing answers: the destination probe fails, and only the inner
        // scanner was asked.
        EXPECT_EQ(session.engine(true).code, UTL_LIB_ADJUST_ERR_DESTINATION);
        EXPECT_EQ(inner.probes().size(), 1u);
    }
    EXPECT_EQ(host::current_scanner_backend(), &outer);
    EXPECT_TRUE(outer.probes().empty());
}

TEST(AnalysisSession, ABackendWithoutALogGivesNoProbes) {
    host::scripted_scanner scanner;
    const host::chart_outcome out = analysis_session(scanner).dp(0);
    EXPECT_NE(out.code, 0u);
    EXPECT_TRUE(out.probes.empty());
    EXPECT_EQ(scanner.probes().size(), 1u);
}

// Two threads, each with its own scanner, analyse at the same time: each gets
// the outcome it gets alone, with its own trace lines. With one scanner for
// the whole process, one thread's probes would reach the other's scanner.
TEST(AnalysisSession, TwoThreadsAnalyseAtOnceOnTheirOwnScanners) {
    const auto good = a3_chart();
    const auto other_paper = ledger_chart();
    const auto no_mark = a3_chart(false);
    const host::engine_outcome alone_good = host::analyse_engine_scan(good, true);
    const host::engine_outcome alone_ledger = host::analyse_engine_scan(other_paper, true);
    const host::engine_outcome alone_failing = host::analyse_engine_scan(no_mark, true);
    ASSERT_EQ(alone_good.code, 0u);
    ASSERT_EQ(alone_ledger.code, 0u);
    ASSERT_EQ(alone_ledger.edge_info.destination, 1u);
    ASSERT_EQ(alone_failing.code, UTL_LIB_ADJUST_ERR_SET_DIR);

    constexpr int rounds = 6;
    std::atomic<int> ready{0};
    std::vector<std::string> errors[2];
    auto run = [&](int id) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < rounds; ++i) {
            // Thread 0 alternates A3 and 11 x 17; thread 1 always fails.
            const auto& scan = id == 1 ? no_mark : (i % 2 == 0 ? good : other_paper);
            const host::engine_outcome& want = id == 1 ? alone_failing : (i % 2 == 0 ? alone_good : alone_ledger);
            const host::engine_outcome got = host::analyse_engine_scan(scan, true);
            const bool same = got.code == want.code && got.probes.size() == want.probes.size() &&
                              std::memcmp(&got.edge_info, &want.edge_info, sizeof got.edge_info) == 0 &&
                              got.trace.size() == want.trace.size() &&
                              (got.trace.empty() || got.trace[0].text == want.trace[0].text);
            if (!same) errors[id].push_back("round " + std::to_string(i) + ": code " + std::to_string(got.code));
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_TRUE(errors[0].empty()) << errors[0].front();
    EXPECT_TRUE(errors[1].empty()) << errors[1].front();
}

// The same with scripted scanners, many times over: a fast probe loop gives
// the threads every chance to meet.
TEST(AnalysisSession, ScriptedScannersInParallelNeverMix) {
    // One scanner finds every edge at 100 px, the other none.
    auto script = [](host::scripted_scanner& scanner, int id) {
        if (id == 0) scanner.set_default_answer({0, 1000u});
    };
    host::chart_outcome alone[2];
    std::size_t probes_alone[2];
    for (int id = 0; id < 2; ++id) {
        host::scripted_scanner scanner;
        script(scanner, id);
        alone[id] = analysis_session(scanner).dp(0);
        probes_alone[id] = scanner.probes().size();
    }
    ASSERT_EQ(alone[0].code, 0u);
    ASSERT_NE(alone[1].code, 0u);
    ASSERT_EQ(alone[1].trace.size(), 1u);

    constexpr int rounds = 2000;
    std::atomic<int> ready{0};
    int mixed[2] = {0, 0};
    auto run = [&](int id) {
        host::scripted_scanner scanner;
        script(scanner, id);
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < rounds; ++i) {
            const host::chart_outcome out = analysis_session(scanner).dp(0);
            const bool as_alone = out.code == alone[id].code && out.trace.size() == alone[id].trace.size() &&
                                  std::memcmp(&out.edge_info, &alone[id].edge_info, sizeof out.edge_info) == 0;
            if (!as_alone) ++mixed[id];
        }
        if (scanner.probes().size() != rounds * probes_alone[id]) ++mixed[id];
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(mixed[0], 0);
    EXPECT_EQ(mixed[1], 0);
}

}  // namespace
}  // namespace tovelandrix::testing

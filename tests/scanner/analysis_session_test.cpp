// Analysis sessions: what an outcome says about each probe, what a session
// puts back when it ends, and independent analyses in parallel threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// A scanner that finds every edge at one position and, on its first two
// probes, waits for the other thread at fixed points, so that two analyses
// overlap in a known way whatever the machine's load.
class handshake_scanner final : public host::scanner_backend {
public:
    struct meeting {
        std::mutex mutex;
        std::condition_variable changed;
        int first_probes_done = 0;  // how many of the two scanners have had their first probe
        bool first_scanner_probed_twice = false;
    };

    handshake_scanner(meeting& m, bool first, unsigned int pos_tenths) : m_(m), first_(first), pos_(pos_tenths) {}

    unsigned int find_edge(const DVC_SCN_CALIB_POSI_ATTR_&, unsigned int* pos_tenths) override {
        ++probes;
        std::unique_lock<std::mutex> lock(m_.mutex);
        if (probes == 1) {
            ++m_.first_probes_done;
            m_.changed.notify_all();
            // The first scanner waits, mid-analysis, until the second has
            // begun; the second until the first has gone on.
            if (first_) {
                wait([&] { return m_.first_probes_done == 2; });
            } else {
                wait([&] { return m_.first_scanner_probed_twice; });
            }
        } else if (probes == 2 && first_) {
            m_.first_scanner_probed_twice = true;
            m_.changed.notify_all();
        }
        *pos_tenths = pos_;
        return 0;
    }
    unsigned int fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_*, unsigned int) override { return 0; }

    int probes = 0;

private:
    template <class Done>
    void wait(Done done) {
        std::unique_lock<std::mutex> lock(m_.mutex, std::adopt_lock);
        m_.changed.wait_for(lock, std::chrono::seconds(2), done);
        lock.release();
    }

    meeting& m_;
    bool first_;
    unsigned int pos_;
};

// Two DP analyses overlap: the second begins while the first is between its
// first and second probe. Each must reach only its own scanner and get the
// positions that scanner gives.
TEST(AnalysisSession, OverlappingAnalysesReachOnlyTheirOwnScanners) {
    handshake_scanner::meeting meeting;
    handshake_scanner first(meeting, true, 1000);
    handshake_scanner second(meeting, false, 2000);
    host::chart_outcome outcomes[2];
    std::thread one([&] { outcomes[0] = analysis_session(first).dp(0); });
    {
        // The second analysis starts once the first is under way.
        std::unique_lock<std::mutex> lock(meeting.mutex);
        meeting.changed.wait_for(lock, std::chrono::seconds(2), [&] { return meeting.first_probes_done == 1; });
    }
    std::thread two([&] { outcomes[1] = analysis_session(second).dp(0); });
    one.join();
    two.join();
    // What each gives alone, from a scanner that answers the same.
    for (int id = 0; id < 2; ++id) {
        SCOPED_TRACE(id == 0 ? "first" : "second");
        host::scripted_scanner same;
        same.set_default_answer({0, id == 0 ? 1000u : 2000u});
        const host::chart_outcome alone = analysis_session(same).dp(0);
        ASSERT_EQ(alone.code, 0u);
        EXPECT_EQ(outcomes[id].code, 0u);
        EXPECT_EQ(std::memcmp(&outcomes[id].edge_info, &alone.edge_info, sizeof alone.edge_info), 0);
        EXPECT_TRUE(outcomes[id].trace.empty());
        EXPECT_EQ(static_cast<std::size_t>(id == 0 ? first.probes : second.probes), same.probes().size());
    }
}

}  // namespace
}  // namespace tovelandrix::testing

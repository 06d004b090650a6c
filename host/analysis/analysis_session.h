// An analysis session: the one place where the library's analyses and
// adjustments run against a scanner.
//
// host/analysis runs the engine and DP analyses over any scanner backend and
// returns typed outcomes; the command, the synthesizer's expected results,
// the tests, fuzz targets and benchmarks all run analyses through it.
//
// A session installs its backend and its trace sink on the calling thread for
// its lifetime and puts back what was there before. Sessions on different
// threads, each with its own backend, run at once; a session is used on the
// thread that made it.
#ifndef TOVELANDRIX_HOST_ANALYSIS_SESSION_H
#define TOVELANDRIX_HOST_ANALYSIS_SESSION_H

#include "analysis_outcome.h"
#include "scanner_backend.h"

namespace tovelandrix::host {

class analysis_session {
public:
    // echo, when given, also receives every trace line as it is written.
    explicit analysis_session(scanner_backend& backend, trace_sink* echo = nullptr);
    ~analysis_session();
    analysis_session(const analysis_session&) = delete;
    analysis_session& operator=(const analysis_session&) = delete;

    // The engine analysis (the full chart, or the reduced set) and, when it
    // answers 0, the engine adjustment.
    engine_outcome engine(bool full_chart);

    // The DP analysis of one chart on the paper given as its destination
    // (0 or 1).
    chart_outcome dp(unsigned int destination);

    // The DP adjustment of two analysed records; the backend answers the
    // one-step sizes. Fills pair.result and pair.adjust_trace when both
    // analyses answered 0.
    void adjust_dp(dp_pair_outcome& pair);

private:
    class collector final : public trace_sink {
    public:
        explicit collector(trace_sink* echo) : echo_(echo) {}
        void write(int a, int b, int c, const std::string& line) override;
        std::vector<trace_line> take();

    private:
        trace_sink* echo_;
        std::vector<trace_line> lines_;
    };

    void start_log(probe_table table);
    void finish(chart_outcome& outcome);

    logging_scanner* logging_;
    collector trace_;
    scanner_backend* previous_backend_;
    trace_sink* previous_sink_;
};

}  // namespace tovelandrix::host

#endif

// Host stand-in for the machine's platform: the scanner device facade and
// the trace function forward to a replaceable backend and trace sink.
//
// host/platform is what the library links against off the machine. The
// backend and the sink are installed per thread: the library is stateless,
// so analyses in different threads, each with its own backend, run at once.
#ifndef TOVELANDRIX_HOST_SCANNER_BACKEND_H
#define TOVELANDRIX_HOST_SCANNER_BACKEND_H

#include <string>

#include "dvc_scn_facade.h"

namespace tovelandrix::host {

// Code the facade answers when no backend is installed.
constexpr unsigned int facade_code_no_backend = 0x5C00;

// What the facade asks of a scanner.
class scanner_backend {
public:
    virtual ~scanner_backend() = default;
    // Finds the edge in the window: 0 and *pos_tenths (tenths of a pixel,
    // absolute image coordinates) when found, a non-zero code otherwise.
    virtual unsigned int find_edge(const DVC_SCN_CALIB_POSI_ATTR_& window, unsigned int* pos_tenths) = 0;
    // Fills the one-step data; a backend with nothing configured leaves the
    // record as it got it, as a failing facade would.
    virtual unsigned int fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int select) = 0;
};

// Where trace lines go: the three leading integers and the formatted line
// (printf rules, trailing line feed kept).
class trace_sink {
public:
    virtual ~trace_sink() = default;
    virtual void write(int a, int b, int c, const std::string& line) = 0;
};

// Installs a backend (nullptr: none) for the calling thread and returns the
// one it replaces.
scanner_backend* set_scanner_backend(scanner_backend* backend);
scanner_backend* current_scanner_backend();
// Installs a sink (nullptr: the default, which writes lines to stderr
// unchanged) for the calling thread and returns the one it replaces.
trace_sink* set_trace_sink(trace_sink* sink);

// Installs a backend for the lifetime of the guard.
class scoped_scanner_backend {
public:
    explicit scoped_scanner_backend(scanner_backend& backend) : previous_(set_scanner_backend(&backend)) {}
    ~scoped_scanner_backend() { set_scanner_backend(previous_); }
    scoped_scanner_backend(const scoped_scanner_backend&) = delete;
    scoped_scanner_backend& operator=(const scoped_scanner_backend&) = delete;

private:
    scanner_backend* previous_;
};

// Installs a trace sink for the lifetime of the guard.
class scoped_trace_sink {
public:
    explicit scoped_trace_sink(trace_sink& sink) : previous_(set_trace_sink(&sink)) {}
    ~scoped_trace_sink() { set_trace_sink(previous_); }
    scoped_trace_sink(const scoped_trace_sink&) = delete;
    scoped_trace_sink& operator=(const scoped_trace_sink&) = delete;

private:
    trace_sink* previous_;
};

}  // namespace tovelandrix::host

#endif

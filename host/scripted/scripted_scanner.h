// host/scripted holds scanner backends whose answers are given in advance.
//
// A scanner backend whose answers are scripted, for tests and examples:
// per-call or per-window answers, a log of every call, and a mode that throws.
#ifndef TOVELANDRIX_HOST_SCRIPTED_SCANNER_H
#define TOVELANDRIX_HOST_SCRIPTED_SCANNER_H

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "scanner_backend.h"

namespace tovelandrix::host {

// Code of the default answer: no edge in the window.
constexpr unsigned int scripted_code_no_edge = 1;

// One scripted answer. When pos_tenths is empty the position variable is
// left as the caller passed it.
struct scripted_answer {
    unsigned int code = 0;
    std::optional<unsigned int> pos_tenths;
};

// Thrown by the throwing mode.
class scripted_scanner_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct onestep_call {
    DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ received;  // the record as the caller handed it over
    unsigned int select;
};

class scripted_scanner final : public scanner_backend {
public:
    // Answer for the n-th probe (0-based); takes precedence over window answers.
    void answer_call(std::size_t n, scripted_answer answer);
    // Answer for every probe whose 24 window bytes equal these.
    void answer_window(const DVC_SCN_CALIB_POSI_ATTR_& window, scripted_answer answer);
    // Answer for probes nothing else matches; by default no edge, position untouched.
    void set_default_answer(scripted_answer answer);
    // Throw scripted_scanner_error on the n-th probe (0-based).
    void throw_on_call(std::size_t n);
    // Throw scripted_scanner_error from the one-step request.
    void throw_on_onestep(bool enable) { throw_on_onestep_ = enable; }
    // Step sizes to answer with; without them the record is left as received.
    void set_onestep(unsigned short sub_scale_step, unsigned short timing_step, unsigned short center_step,
                     unsigned int code = 0);

    const std::vector<DVC_SCN_CALIB_POSI_ATTR_>& probes() const { return probes_; }
    const std::vector<onestep_call>& onestep_calls() const { return onestep_calls_; }

    unsigned int find_edge(const DVC_SCN_CALIB_POSI_ATTR_& window, unsigned int* pos_tenths) override;
    unsigned int fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int select) override;

private:
    struct window_key {
        unsigned char bytes[sizeof(DVC_SCN_CALIB_POSI_ATTR_)];
        bool operator<(const window_key& other) const;
    };
    static window_key key_of(const DVC_SCN_CALIB_POSI_ATTR_& window);

    std::map<std::size_t, scripted_answer> by_call_;
    std::map<window_key, scripted_answer> by_window_;
    scripted_answer default_{scripted_code_no_edge, std::nullopt};
    std::optional<std::size_t> throw_call_;
    bool throw_on_onestep_ = false;
    std::optional<DVC_SCN_CALIB_ADJUST_ONESTEPDATA_> onestep_;
    unsigned int onestep_code_ = 0;
    std::vector<DVC_SCN_CALIB_POSI_ATTR_> probes_;
    std::vector<onestep_call> onestep_calls_;
};

}  // namespace tovelandrix::host

#endif

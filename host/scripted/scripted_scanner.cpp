/*
 * Answers probes from a script and logs every call. A probe's answer comes from the per-call map
 * by its 0-based index, then from the per-window map keyed by the window's raw bytes, then from
 * the default. Each probe window and each one-step request is logged before any scripted throw, so
 * the logs include the failing call. The one-step request answers with the steps and code given to
 * set_onestep.
 */
#include "scripted_scanner.h"

#include <cstring>
#include <string>

namespace tovelandrix::host {

bool scripted_scanner::window_key::operator<(const window_key& other) const {
    // A lexicographic byte order gives std::map the strict ordering it needs, so equal windows
    // share one key.
    return std::memcmp(bytes, other.bytes, sizeof bytes) < 0;
}

scripted_scanner::window_key scripted_scanner::key_of(const DVC_SCN_CALIB_POSI_ATTR_& window) {
    window_key key;
    std::memcpy(key.bytes, &window, sizeof key.bytes);
    return key;
}

void scripted_scanner::answer_call(std::size_t n, scripted_answer answer) { by_call_[n] = answer; }

void scripted_scanner::answer_window(const DVC_SCN_CALIB_POSI_ATTR_& window, scripted_answer answer) {
    by_window_[key_of(window)] = answer;
}

void scripted_scanner::set_default_answer(scripted_answer answer) { default_ = answer; }

void scripted_scanner::throw_on_call(std::size_t n) { throw_call_ = n; }

void scripted_scanner::set_onestep(unsigned short sub_scale_step, unsigned short timing_step,
                                   unsigned short center_step, unsigned int code) {
    DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ data{};
    data.sub_scale_step = sub_scale_step;
    data.timing_step = timing_step;
    data.center_step = center_step;
    onestep_ = data;
    onestep_code_ = code;
}

unsigned int scripted_scanner::find_edge(const DVC_SCN_CALIB_POSI_ATTR_& window, unsigned int* pos_tenths) {
    // The index is taken before the push, so the first probe is call 0 and matches answer_call(0,
    // ...) and throw_on_call(0).
    const std::size_t n = probes_.size();
    probes_.push_back(window);
    // The probe is already logged when this throws.
    if (throw_call_ && *throw_call_ == n) {
        throw scripted_scanner_error("scripted scanner: failure on probe " + std::to_string(n));
    }
    scripted_answer answer = default_;
    if (auto it = by_call_.find(n); it != by_call_.end()) {
        answer = it->second;
    } else if (auto wit = by_window_.find(key_of(window)); wit != by_window_.end()) {
        answer = wit->second;
    }
    // The position is written only when the answer holds one, even if its code is nonzero.
    if (answer.pos_tenths && pos_tenths != nullptr) *pos_tenths = *answer.pos_tenths;
    return answer.code;
}

unsigned int scripted_scanner::fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int select) {
    // A null record is logged as a zeroed one, and logging happens before the throwing mode and
    // the missing-steps case.
    onestep_calls_.push_back(onestep_call{data != nullptr ? *data : DVC_SCN_CALIB_ADJUST_ONESTEPDATA_{}, select});
    if (throw_on_onestep_) throw scripted_scanner_error("scripted scanner: failure on one-step request");
    // With no steps set, the record stays as received.
    if (!onestep_) return scripted_code_no_edge;
    if (data != nullptr) {
        data->sub_scale_step = onestep_->sub_scale_step;
        data->timing_step = onestep_->timing_step;
        data->center_step = onestep_->center_step;
    }
    // The code given to set_onestep is returned, even a nonzero one, after the steps are filled
    // in.
    return onestep_code_;
}

}  // namespace tovelandrix::host

/*
 * Builds and draws the progress line. progress_text makes the counts, rate and time left from the
 * items done and the seconds since the line was made. show rewrites the line in place after a
 * carriage return, padding over any longer text shown before. clear blanks the width last shown,
 * and the destructor clears, so the line does not outlive the object.
 */
#include "progress_line.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace timing_adjust {
namespace {

// Rounds to whole seconds, then shows m:ss below an hour and h:mm:ss from an hour on. 78.4 s gives
// 78, shown as "1:18"; 3725 s gives "1:02:05".
std::string duration_text(double seconds) {
    const long s = std::lround(seconds);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

}  // namespace

std::string progress_text(std::size_t done, std::size_t total, const std::string& unit, double seconds) {
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " " + unit;
    // With nothing done or no time passed the rate would be zero or a division by zero, so only
    // the counts are shown.
    if (done == 0 || seconds <= 0) return text;
    const double rate = static_cast<double>(done) / seconds;
    char rate_text[32];
    std::snprintf(rate_text, sizeof rate_text, "%.1f", rate);
    text += std::string(", ") + rate_text + " " + unit + "/s";
    // The time left is the items still to do over the rate so far. For 12 of 200 after 5 s the
    // rate is 2.4/s, and 188 / 2.4 ≈ 78.3 s, shown as "1:18".
    if (done < total) text += ", " + duration_text(static_cast<double>(total - done) / rate) + " left";
    return text;
}

progress_line::progress_line(std::FILE* terminal, std::size_t total, std::string unit, bool enabled)
    : terminal_(terminal),
      total_(total),
      unit_(std::move(unit)),
      enabled_(enabled),
      start_(std::chrono::steady_clock::now()) {}

progress_line::~progress_line() { clear(); }

void progress_line::show(std::size_t done) {
    if (!enabled_) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string text = "timing-adjust: " + progress_text(done, total_, unit_, seconds);
    // Spaces over what is left of a longer line shown before.
    const std::size_t pad = shown_width_ > text.size() ? shown_width_ - text.size() : 0;
    std::fprintf(terminal_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(terminal_);
    // Remembered so that the next show pads over exactly this much and clear blanks exactly this
    // much.
    shown_width_ = text.size();
}

void progress_line::clear() {
    // Nothing is written when disabled or when nothing is on the line since the last clear, so
    // repeated clears cost nothing.
    if (!enabled_ || shown_width_ == 0) return;
    // Back to the line's start, spaces over the whole shown width, then back again, so the next
    // write starts on a blank line at column zero.
    std::fprintf(terminal_, "\r%*s\r", static_cast<int>(shown_width_), "");
    std::fflush(terminal_);
    shown_width_ = 0;
}

}  // namespace timing_adjust

/*
 * Implements the shared decoding budget and its cache of decoded JBIG2 pages. One mutex guards the
 * used time, the kept pages, their byte total and the decoding count, so loads on several threads
 * can charge and look up the same budget. A caller measures work with thread_cpu_time, charges the
 * difference, and can check decoded_jbig2 before decoding and call keep_jbig2 after. The cache
 * stops growing once its pages would exceed one maximum-size 1-bit page.
 */
#include "cpu_budget.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gray_image.h"

namespace tovelandrix::host {
namespace {

// The bytes of the largest page accepted, 1 bit a pixel: the slices of one
// page drawn from different images fit in it.
constexpr std::size_t max_kept_bytes =
    static_cast<std::size_t>(gray_image_max_dimension) * static_cast<std::size_t>(gray_image_max_dimension) / 8;

// The size check comes first, and an empty buffer matches without calling memcmp, so a null
// pointer with size 0 is never passed to it.
bool same_bytes(const std::vector<std::uint8_t>& kept, const std::uint8_t* data, std::size_t size) {
    return kept.size() == size && (size == 0 || std::memcmp(kept.data(), data, size) == 0);
}

}  // namespace

cpu_budget::cpu_budget(std::chrono::microseconds limit) : limit_(limit) {}

std::chrono::microseconds cpu_budget::left() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Clamped at zero, so an overspent budget reads as exactly zero and spent() turns true.
    return std::max(limit_ - used_, std::chrono::microseconds{0});
}

void cpu_budget::charge(std::chrono::microseconds used) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A negative measurement counts as zero, so the used time never shrinks.
    used_ += std::max(used, std::chrono::microseconds{0});
}

std::string cpu_budget::refusal() const {
    char seconds[32];
    // %.6g drops trailing zeros, so the default 20 s limit prints as "20".
    std::snprintf(seconds, sizeof seconds, "%.6g", static_cast<double>(limit_.count()) / 1e6);
    return std::string("decoding it takes more than ") + seconds + " s of CPU in all (the limit)";
}

std::shared_ptr<const std::vector<std::uint8_t>> cpu_budget::decoded_jbig2(const std::uint8_t* data, std::size_t size,
                                                                           const std::uint8_t* globals,
                                                                           std::size_t globals_size, int width,
                                                                           int height) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A linear search, where a hit needs equal dimensions and identical data and global bytes. A
    // page stored with null globals matches a later lookup with globals_size 0.
    for (const kept_page& k : kept_) {
        if (k.width == width && k.height == height && same_bytes(k.data, data, size) &&
            same_bytes(k.globals, globals, globals_size)) {
            return k.rows;
        }
    }
    return nullptr;
}

void cpu_budget::keep_jbig2(const std::uint8_t* data, std::size_t size, const std::uint8_t* globals,
                            std::size_t globals_size, int width, int height,
                            std::shared_ptr<const std::vector<std::uint8_t>> rows) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // min() keeps the subtraction from wrapping once kept_bytes_ reaches the cap. A page that
    // would push the total past max_kept_bytes is not kept, and a null rows pointer is ignored.
    if (rows == nullptr || rows->size() > max_kept_bytes - std::min(kept_bytes_, max_kept_bytes)) return;
    kept_bytes_ += rows->size();
    kept_page k;
    k.data.assign(data, data + size);
    if (globals != nullptr) k.globals.assign(globals, globals + globals_size);
    k.width = width;
    k.height = height;
    k.rows = std::move(rows);
    kept_.push_back(std::move(k));
}

unsigned cpu_budget::jbig2_decodings() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return jbig2_decodings_;
}

void cpu_budget::count_jbig2_decoding() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++jbig2_decodings_;
}

std::chrono::microseconds thread_cpu_time() {
    timespec t{};
    // If the clock cannot be read, this returns zero, so a before-and-after difference charges
    // nothing.
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return std::chrono::microseconds{0};
    return std::chrono::seconds(t.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(t.tv_nsec));
}

}  // namespace tovelandrix::host

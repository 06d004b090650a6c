// The CPU time one analysis may spend decoding its scan: every decoding of
// every image of it, in this process and in the child processes that decode
// JBIG2 data, draws on one budget, created with the analysis and handed to
// every load of its scan (image_load_options::cpu_budget). A JBIG2 page the
// analysis has decoded once is kept here too, so that an image drawn many
// times, or a page read again, costs one decoding.
#ifndef TOVELANDRIX_HOST_CPU_BUDGET_H
#define TOVELANDRIX_HOST_CPU_BUDGET_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovelandrix::host {

// What an analysis may spend decoding its scan: twice what the largest JBIG2
// page accepted takes when its every pixel is coded (its two decodings
// together), and far more than any other format needs.
constexpr std::chrono::seconds analysis_cpu_limit{20};

class cpu_budget {
public:
    explicit cpu_budget(std::chrono::microseconds limit = analysis_cpu_limit);
    cpu_budget(const cpu_budget&) = delete;
    cpu_budget& operator=(const cpu_budget&) = delete;

    std::chrono::microseconds limit() const { return limit_; }
    // What is left; zero once spent.
    std::chrono::microseconds left() const;
    bool spent() const { return left().count() == 0; }
    // Counts CPU time used.
    void charge(std::chrono::microseconds used);
    // Why a decoding is refused once the budget is spent, to follow
    // "<file>: ".
    std::string refusal() const;

    // A JBIG2 page decoded before in this analysis, from the same data and
    // global segments at the same size: its rows (as decode_jbig2 gives
    // them), or nullptr.
    std::shared_ptr<const std::vector<std::uint8_t>> decoded_jbig2(const std::uint8_t* data, std::size_t size,
                                                                   const std::uint8_t* globals, std::size_t globals_size,
                                                                   int width, int height) const;
    // Keeps a page decoded, while the pages kept hold no more bytes than the
    // largest page accepted.
    void keep_jbig2(const std::uint8_t* data, std::size_t size, const std::uint8_t* globals, std::size_t globals_size,
                    int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> rows);
    // How many JBIG2 pages were decoded (not taken from those kept).
    unsigned jbig2_decodings() const;
    void count_jbig2_decoding();

private:
    struct kept_page {
        std::vector<std::uint8_t> data, globals;
        int width = 0, height = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> rows;
    };
    const std::chrono::microseconds limit_;
    mutable std::mutex mutex_;
    std::chrono::microseconds used_{0};
    std::vector<kept_page> kept_;
    std::size_t kept_bytes_ = 0;
    unsigned jbig2_decodings_ = 0;
};

// The CPU time the calling thread has used.
std::chrono::microseconds thread_cpu_time();

}  // namespace tovelandrix::host

#endif

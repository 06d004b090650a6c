// A small seeded generator whose output is defined bit for bit on every
// target (std:: distributions are not), for the differential record sets.
#ifndef TOVELANDRIX_TESTS_DIFFERENTIAL_PRNG_H
#define TOVELANDRIX_TESTS_DIFFERENTIAL_PRNG_H

#include <cstdint>

namespace tovelandrix::differential {

// SplitMix64.
class prng {
public:
    explicit prng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(next() >> 32); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(next() >> 48); }
    // Uniform in [0, n) for n > 0 (the tiny modulo bias does not matter here).
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    // Uniform in [lo, hi].
    std::int32_t between(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(hi - lo + 1)));
    }
    bool one_in(std::uint32_t n) { return below(n) == 0; }

    template <typename T, std::size_t N>
    const T& pick(const T (&values)[N]) {
        return values[below(static_cast<std::uint32_t>(N))];
    }

private:
    std::uint64_t state_;
};

}  // namespace tovelandrix::differential

#endif

/*
 * Makes Gaussian noise that depends only on the seed and the pixel index. The index is mixed with
 * a key derived from the seed, and the top 16 bits of the hash pick one of 65536 standard normal
 * quantiles, which sigma then scales. The quantile table is built once, on first use, and every
 * scan_noise shares it.
 */
#include "scan_noise.h"

#include <cmath>
#include <vector>

namespace tovelandrix::host {
namespace {

std::uint64_t mix64(std::uint64_t z) {
    // splitmix64 finalizer: a bijection with full avalanche.
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<float> make_quantiles() {
    constexpr int n = 65536;
    std::vector<float> q(n);
    // Newton on the normal distribution function, 1 - erfc(-x / sqrt 2) / 2,
    // started from the previous quantile; the upper half mirrors the lower.
    double x = -4.0;
    // Only the lower half is solved. Starting at -4 and carrying each root forward as the next
    // start keeps Newton close to its answer; q[n-1-i] = -q[i] fills in the upper half.
    for (int i = 0; i < n / 2; ++i) {
        const double p = (i + 0.5) / n;
        for (int it = 0; it < 50; ++it) {
            const double cdf = 0.5 * std::erfc(-x / std::sqrt(2.0));
            const double pdf = std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846);
            const double step = (cdf - p) / pdf;
            x -= step;
            if (std::fabs(step) < 1e-13) break;
        }
        q[i] = static_cast<float>(x);
        q[n - 1 - i] = static_cast<float>(-x);
    }
    return q;
}

}  // namespace

const float* standard_normal_quantiles() {
    static const std::vector<float> table = make_quantiles();
    return table.data();
}

scan_noise::scan_noise(unsigned seed, double sigma)
    : key_(mix64(0x5CA9u ^ (static_cast<std::uint64_t>(seed) << 20))),
      sigma_(static_cast<float>(sigma)),
      quantiles_(standard_normal_quantiles()) {}

float scan_noise::at(std::uint64_t index) const {
    const std::uint64_t h = mix64(index ^ key_);
    // h >> 48 leaves 16 bits, so the index always lies within 0 to 65535.
    return sigma_ * quantiles_[h >> 48];
}

}  // namespace tovelandrix::host

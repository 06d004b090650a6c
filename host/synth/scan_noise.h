// Additive Gaussian scanner noise that depends only on the seed and the pixel,
// so any part of an image can be rendered alone and match the whole.
#ifndef TOVELANDRIX_HOST_SYNTH_SCAN_NOISE_H
#define TOVELANDRIX_HOST_SYNTH_SCAN_NOISE_H

#include <cstdint>

namespace tovelandrix::host {

class scan_noise {
public:
    scan_noise(unsigned seed, double sigma);
    // Noise of pixel number index (y * width + x), in gray levels.
    float at(std::uint64_t index) const;
    bool active() const { return sigma_ > 0.0f; }

private:
    std::uint64_t key_;
    float sigma_;
    const float* quantiles_;
};

// Standard normal quantile at (i + 0.5) / 65536, i = 0 .. 65535: the noise
// draws one of these per pixel with a 16-bit hash.
const float* standard_normal_quantiles();

}  // namespace tovelandrix::host

#endif

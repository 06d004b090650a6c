/*
 * Fits the line across = slope * along + offset to edge samples in three stages: a start from
 * medians, six rounds of least squares on the samples near the previous line, then error figures
 * for the final line. Each stage reads only the samples and the line left by the stage before.
 */
#include "line_fit.h"

#include <algorithm>
#include <cmath>

namespace tovelandrix::host {
namespace {

// Takes its vector by copy because nth_element reorders it. For an even count it returns the upper
// middle value: of four values, index 2. Every caller passes a non-empty vector.
double median(std::vector<double> v) {
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

}  // namespace

line_fit fit_line(const std::vector<edge_sample>& samples, int min_samples) {
    line_fit fit;
    const std::size_t n = samples.size();
    if (n < 2 || static_cast<int>(n) < min_samples) return fit;

    std::vector<double> slopes;
    const std::size_t half = n / 2;
    // Pairs each sample with the one half the list further on: for n = 5 and half = 2, the pairs
    // are (0,2), (1,3) and (2,4). Pairs with equal along are skipped so there is no division by
    // zero.
    for (std::size_t i = 0; i + half < n; ++i) {
        const edge_sample& a = samples[i];
        const edge_sample& b = samples[i + half];
        if (b.along != a.along) slopes.push_back((b.across - a.across) / (b.along - a.along));
    }
    if (slopes.empty()) return fit;
    double slope = median(slopes);
    std::vector<double> offsets(n);
    for (std::size_t i = 0; i < n; ++i) offsets[i] = samples[i].across - slope * samples[i].along;
    double offset = median(offsets);

    std::vector<double> residuals(n);
    for (int round = 0; round < 6; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            residuals[i] = std::fabs(samples[i].across - (slope * samples[i].along + offset));
        }
        // 1.4826 times the median absolute residual estimates a normal standard deviation. With a
        // median residual of 0.2, the limit is 3 * 0.297 = 0.89; the 0.5 floor keeps near-perfect
        // edges from losing most of their samples.
        const double spread = 1.4826 * median(residuals);
        const double limit = std::max(3.0 * spread, 0.5);
        double sa = 0, sc = 0, saa = 0, sac = 0;
        int kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (residuals[i] > limit) continue;
            sa += samples[i].along;
            sc += samples[i].across;
            saa += samples[i].along * samples[i].along;
            sac += samples[i].along * samples[i].across;
            ++kept;
        }
        if (kept < std::max(min_samples, 2)) return fit;
        const double k = kept;
        const double det = k * saa - sa * sa;
        // A zero determinant means every kept sample shares one along value, so no slope can be
        // solved.
        if (det <= 0) return fit;
        slope = (k * sac - sa * sc) / det;
        offset = (sc - slope * sa) / k;
        fit.kept = kept;
    }
    // The figures come from the samples within the final line's limit. That count can differ from
    // kept, which the last round set against the line before it.
    for (std::size_t i = 0; i < n; ++i) residuals[i] = std::fabs(samples[i].across - (slope * samples[i].along + offset));
    const double limit = std::max(3.0 * 1.4826 * median(residuals), 0.5);
    double sum2 = 0;
    int used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = residuals[i];
        if (r > limit) continue;
        sum2 += r * r;
        fit.largest = std::max(fit.largest, r);
        ++used;
    }
    fit.fitted = true;
    fit.slope = slope;
    fit.offset = offset;
    fit.rms = used > 0 ? std::sqrt(sum2 / used) : 0;
    return fit;
}

}  // namespace tovelandrix::host

// A straight line through many points, robust to points that are not on it.
#ifndef TOVELANDRIX_HOST_PLACEMENT_LINE_FIT_H
#define TOVELANDRIX_HOST_PLACEMENT_LINE_FIT_H

#include <vector>

namespace tovelandrix::host {

// A point of an edge: `along` runs along the edge, `across` is where the
// edge lies on that line (x of a left edge at row y, say).
struct edge_sample {
    double along = 0;
    double across = 0;
};

// across = slope * along + offset, fitted to `kept` of the samples.
struct line_fit {
    bool fitted = false;
    double slope = 0;
    double offset = 0;
    int kept = 0;         // samples the last fit used
    double rms = 0;       // their residual, root mean square
    double largest = 0;   // their largest residual
};

// The line of most samples: a start from medians (Theil-Sen slopes over
// pairs of samples half the list apart, then the median offset), which
// outliers up to nearly half of the samples cannot move, then least squares
// repeated on the samples within 3 robust deviations (and at least 0.5) of
// the last line. Fewer than min_samples kept: not fitted.
line_fit fit_line(const std::vector<edge_sample>& samples, int min_samples);

}  // namespace tovelandrix::host

#endif

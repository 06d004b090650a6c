// Finding one edge inside a probe window of a gray image.
//
// The profile along the search direction is the mean over the window's other
// dimension. An edge is the first transition across the threshold, in the
// requested polarity, whose far side holds for the confirmation run, but for
// breaks of a few samples (a thin line or a speck just past the edge). The
// dark and the light level are each the mean of up to confirm_run samples of
// the stretch on their side, taken from 8 samples away from the transition
// (past a scanner's blur) where the stretch is long enough. The sub-pixel
// position is where the profile crosses the midpoint of the two levels,
// interpolated linearly between the two samples that straddle it; sample k
// of the profile sits at coordinate (window start + k + 0.5).
//
// On a bilevel scan each sample is the share of white pixels across the
// window, and the pixels next to a dithered edge are black or white in
// proportion to how much of them the toner covers, so single samples are
// noisy while their sum is not. The position there is the coverage of the
// samples between the two level stretches: the start of that span plus the
// sum of each sample's share of the near level ((sample - far) / (near -
// far)), which is exact for a step and for any symmetric blur of one, and
// for a thresholded step is the pixel boundary as before.
#ifndef TOVELANDRIX_HOST_EDGE_FINDER_H
#define TOVELANDRIX_HOST_EDGE_FINDER_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "gray_image.h"
#include "pixel_rect.h"

namespace tovelandrix::host {

// Codes of a probe that found nothing (0 is found). They follow the
// facade's own code for a missing backend, 0x5C00.
constexpr unsigned int image_scanner_code_no_edge = 0x5C01;         // no confirmed transition, or an empty window
constexpr unsigned int image_scanner_code_outside_image = 0x5C02;   // nothing of the window lies in the image
constexpr unsigned int image_scanner_code_no_image = 0x5C03;        // no image loaded
constexpr unsigned int image_scanner_code_bad_direction = 0x5C04;   // edge direction other than 0 to 3
constexpr unsigned int image_scanner_code_no_onestep = 0x5C05;      // no one-step data configured

// The edge direction byte of a probe window (ctl[1]).
enum class edge_direction : unsigned char {
    light_to_dark_x = 0,  // first light-to-dark transition towards larger x
    dark_to_light_x = 1,
    light_to_dark_y = 2,  // the same two towards larger y
    dark_to_light_y = 3,
};

struct edge_search {
    unsigned int direction = 0;     // edge_direction; any other value is refused
    unsigned int threshold = 120;   // gray level: below is dark, at or above is light
    unsigned int confirm_run = 40;  // samples past the transition that must stay on its far side
};

// The edge found on a profile, in profile coordinates (sample k at k + 0.5).
struct profile_edge {
    bool found = false;
    double position = 0;  // where the profile crosses (dark + light) / 2
    double dark = 0;      // mean level on the dark side
    double light = 0;     // mean level on the light side
    std::ptrdiff_t first_far = -1;  // the first sample of the confirmation run, which holds confirm_run samples
    // A second edge the profile holds that could be the one asked for: of
    // the first edge whose run holds unbroken and the first whose run holds
    // but for thin breaks (a line, a speck), the one not found. Whether the
    // chart fits the one or the other is for the caller to judge.
    bool other = false;
    double other_position = 0;
};

// How the sub-pixel position is taken: where the profile crosses the
// midpoint (gray scans), or from the coverage of the span between the level
// stretches (bilevel scans).
enum class subpixel_method { midpoint_crossing, coverage };

profile_edge locate_edge_in_profile(const double* samples, std::size_t count, bool light_to_dark, double threshold,
                                    unsigned int confirm_run,
                                    subpixel_method method = subpixel_method::midpoint_crossing);

struct edge_result {
    unsigned int code = image_scanner_code_no_edge;  // 0 when found
    unsigned int pos_tenths = 0;  // absolute position in tenths of a pixel, rounded down; 0 unless found
    double position = 0;          // absolute position in pixels, unrounded; 0 unless found
    double dark = 0;              // levels on the two sides; 0 unless found
    double light = 0;
    // The part of the window inside the image that was examined; width and
    // height are 0 when nothing of it was (x0 and y0 then give the window's
    // own origin, clamped to the int range).
    int x0 = 0, y0 = 0, width = 0, height = 0;
    // The window's other candidate edge, when it holds one (profile_edge),
    // in the same coordinates as position and pos_tenths.
    std::optional<double> other_position;
    unsigned int other_tenths = 0;
};

// The checks every window search makes before it reads a pixel: a direction
// the finder knows and a window that is not empty. Sets the result's origin
// to the window's and, when the search cannot be made, its code; returns
// whether the search goes on.
bool begin_window_search(const pixel_rect& window, const edge_search& search, edge_result& result);

// A bilevel image (image.bilevel()) is located by coverage, any other by the
// midpoint crossing.
// The window is in image pixels as requested; it may reach outside the image.
edge_result find_edge_in_window(const gray_image& image, const pixel_rect& window, const edge_search& search);

}  // namespace tovelandrix::host

#endif

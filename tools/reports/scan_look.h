// What an engine scan looks like when the chart's first windows found
// nothing: a blank page, a photo, or the chart lying centimetres off the
// place its windows look at. The three have the same code (the paper not
// recognised, or the set-direction or first window empty) and call for
// different action.
#ifndef TIMING_ADJUST_SCAN_LOOK_H
#define TIMING_ADJUST_SCAN_LOOK_H

#include "gray_image.h"

namespace timing_adjust {

enum class scan_kind {
    unclear,  // none of the three: the usual hints apply
    blank,    // almost no dark pixel
    photo,    // large areas of mid gray
    shifted,  // the frame's outer edges found well outside the windows that look for them
};

struct scan_look {
    scan_kind kind = scan_kind::unclear;
    // For shifted: how far past the window looking for it the frame's top
    // edge lies (positive: later along the feed) and its rear edge
    // (positive: towards the front), mm; 0 where that edge is in place or
    // was not found.
    double along_mm = 0;
    double across_mm = 0;
};

// Reads every row of the scan once, a row at a time, and the reach of a few
// windows around them. image is in the machine's frame at 600 dpi
// (machine_frame false: only blank and photo are told, as the windows'
// places in it are not known).
scan_look look_at_scan(const tovelandrix::host::gray_image& image, bool machine_frame);

}  // namespace timing_adjust

#endif

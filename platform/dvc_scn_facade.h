// Scanner device facade of the machine's scanner device library.
//
// Declared here so the timing-adjustment library can call it; it is defined
// by the scanner device library on the machine (and by the host stand-in off
// the machine), never by the timing-adjustment library itself.
#ifndef TOVELANDRIX_PLATFORM_DVC_SCN_FACADE_H
#define TOVELANDRIX_PLATFORM_DVC_SCN_FACADE_H

#include <cstddef>

// The library is built with hidden visibility; references to the facade must
// stay default-visible so they resolve against the scanner device library.
#if defined(__GNUC__)
#define DVC_SCN_API __attribute__((visibility("default")))
#else
#define DVC_SCN_API
#endif

namespace tovelandrix {

// Probe window as the facade receives it: the same 24 bytes as the library's
// _utl_lib_calib_posi_attr, copied byte for byte.
struct DVC_SCN_CALIB_POSI_ATTR_ {
    unsigned int start_x;   // tenths of a pixel, plus 1
    unsigned int start_y;   // tenths of a pixel, plus 1
    unsigned int width;     // pixels, main-scan direction
    unsigned int height;    // pixels, sub-scan direction
    unsigned char ctl[5];   // ctl[1]: edge direction; ctl[3]: threshold; ctl[4]: confirmation run
    unsigned char reserved[3];
};

// One-step data: the size of one step of each document-processor adjustment.
struct DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ {
    unsigned char reserved[6];
    unsigned short sub_scale_step;  // 0.00001 %
    unsigned short timing_step;     // 0.00001 mm
    unsigned short center_step;     // 0.00001 mm
};

static_assert(sizeof(DVC_SCN_CALIB_POSI_ATTR_) == 24, "facade window layout");
static_assert(offsetof(DVC_SCN_CALIB_POSI_ATTR_, start_x) == 0, "facade window layout");
static_assert(offsetof(DVC_SCN_CALIB_POSI_ATTR_, start_y) == 4, "facade window layout");
static_assert(offsetof(DVC_SCN_CALIB_POSI_ATTR_, width) == 8, "facade window layout");
static_assert(offsetof(DVC_SCN_CALIB_POSI_ATTR_, height) == 12, "facade window layout");
static_assert(offsetof(DVC_SCN_CALIB_POSI_ATTR_, ctl) == 16, "facade window layout");
static_assert(offsetof(DVC_SCN_CALIB_POSI_ATTR_, reserved) == 21, "facade window layout");
static_assert(sizeof(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_) == 12, "one-step data layout");
static_assert(offsetof(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_, sub_scale_step) == 6, "one-step data layout");
static_assert(offsetof(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_, timing_step) == 8, "one-step data layout");
static_assert(offsetof(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_, center_step) == 10, "one-step data layout");

class DVC_SCN_API dvc_scn_facade {
public:
    static dvc_scn_facade* instance();
    // Finds the edge inside the window; 0 and *pos in tenths of a pixel when found.
    unsigned int dvc_scn_get_calib_posi_data(DVC_SCN_CALIB_POSI_ATTR_ attr, unsigned int* pos);
    // Fills the step sizes of the document-processor adjustments.
    unsigned int dvc_scn_get_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int select);
};

}  // namespace tovelandrix

#endif

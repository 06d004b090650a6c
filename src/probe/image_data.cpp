// The probes on the scanner facade.
#include <cstring>

#include "dvc_scn_facade.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {

// The window reaches the facade by a raw byte copy, so both types must be exactly the same size.
static_assert(sizeof(_utl_lib_calib_posi_attr) == sizeof(DVC_SCN_CALIB_POSI_ATTR_),
              "the probe window is handed to the facade byte for byte");

namespace {

// One call of the facade on a byte-for-byte copy of the window.
unsigned int probe_facade(const _utl_lib_calib_posi_attr& attr, unsigned int* pos) {
    DVC_SCN_CALIB_POSI_ATTR_ window;
    std::memcpy(&window, &attr, sizeof window);
    return dvc_scn_facade::instance()->dvc_scn_get_calib_posi_data(window, pos);
}

}  // namespace

utl_lib_adjust_image_data::utl_lib_adjust_image_data() {}
utl_lib_adjust_image_data::~utl_lib_adjust_image_data() {}

unsigned int utl_lib_adjust_image_data::get_calib_posi_data(_utl_lib_calib_posi_attr attr, unsigned int* pos) {
    // The facade reports tenths of a pixel, and dividing by 10 truncates to whole pixels, so 65431
    // becomes 6543; the division runs whether or not the probe succeeded.
    const unsigned int code = probe_facade(attr, pos);
    *pos = *pos / 10;
    return code;
}

unsigned int utl_lib_adjust_image_data::check_original_set_dir(_utl_lib_calib_posi_attr attr) {
    unsigned int pos = 0;
    // Only success matters here: the position found is discarded, and any non-zero facade code
    // becomes the set-direction error.
    return probe_facade(attr, &pos) != 0 ? UTL_LIB_ADJUST_ERR_SET_DIR : UTL_LIB_ADJUST_OK;
}

unsigned int utl_lib_adjust_image_data::check_destination(_utl_lib_calib_posi_attr attr, unsigned int* pos,
                                                          unsigned int* dest, unsigned short near_a,
                                                          unsigned short near_b) {
    const unsigned int code = probe_facade(attr, pos);
    *pos = *pos / 10;
    if (code != 0) return UTL_LIB_ADJUST_ERR_DESTINATION;
    // A position at or below the midpoint picks 1: with 6543 and 6127 the midpoint is 6335, so
    // 6300 gives 1 and 6400 gives 0.
    const unsigned int midpoint = (static_cast<unsigned int>(near_a) + near_b) / 2;
    *dest = *pos <= midpoint ? 1u : 0u;
    return UTL_LIB_ADJUST_OK;
}

unsigned int utl_lib_adjust_image_data::page_check(_utl_lib_calib_posi_attr attr) {
    unsigned int pos = 0;
    // This is the set-direction pattern again: the position is dropped and any failure becomes the
    // page error.
    return probe_facade(attr, &pos) != 0 ? UTL_LIB_ADJUST_ERR_PAGE : UTL_LIB_ADJUST_OK;
}

}  // namespace tovelandrix

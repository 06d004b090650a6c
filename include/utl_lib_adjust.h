// Timing adjustment of the print engine and the document processor (DP).
//
// The library reads a scanned test chart through the scanner device facade,
// one probe window at a time, and turns the edge positions it finds into
// adjustment values. Positions are 600-dpi pixels; engine results are in
// tenths of a millimetre and tenths of a percent, DP results in steps of the
// DP's own adjustments.
//
// Every class is stateless: no data members, constructors and destructors
// that do nothing. Nothing is allocated and nothing writable is static, so
// calls on different records may run concurrently. The library throws nothing
// of its own; an exception raised by the scanner facade passes through.
#ifndef TOVELANDRIX_UTL_LIB_ADJUST_H
#define TOVELANDRIX_UTL_LIB_ADJUST_H

#include <cstddef>
#include <type_traits>

#if defined(__GNUC__)
#define UTL_LIB_ADJUST_API __attribute__((visibility("default")))
#else
#define UTL_LIB_ADJUST_API
#endif

namespace tovelandrix {

// Return codes. 0 is success; the analyses replace the facade's own codes
// with these.
enum : unsigned int {
    UTL_LIB_ADJUST_OK = 0,
    UTL_LIB_ADJUST_ERR_H_REAR = 8,        // an H_REAR probe found no edge
    UTL_LIB_ADJUST_ERR_H_FRONT = 9,       // an H_FRONT probe found no edge
    UTL_LIB_ADJUST_ERR_V_TOP = 10,        // a V_TOP probe found no edge
    UTL_LIB_ADJUST_ERR_V_BOTTOM = 11,     // a V_BOTTOM probe found no edge
    UTL_LIB_ADJUST_ERR_DIFFER = 18,       // three DP positions of one group spread by 36 px or more
    UTL_LIB_ADJUST_ERR_SET_DIR = 42,      // the set-direction probe found no edge
    UTL_LIB_ADJUST_ERR_PAGE = 43,         // the page probe found no edge
    UTL_LIB_ADJUST_ERR_DESTINATION = 255  // the destination probe found no edge
};

// Positions found on one scanned chart, in pixels (low 16 bits).
// The 22 positions are also addressed as one array in field order:
// 0-5 v_top, 6-11 v_bottom, 12-16 h_front, 17-21 h_rear.
struct _utl_lib_adjust_edge_info {
    unsigned short v_top[6];
    unsigned short v_bottom[6];
    unsigned short h_front[5];
    unsigned short h_rear[5];
    // Paper: 0 = 297 x 420 mm (7015 x 9921 px), 1 = 11 x 17 in (6600 x 10200 px).
    // Its low-order byte is the row of the probe tables.
    unsigned int destination;
};

// One probe window, copied byte for byte into the facade's
// DVC_SCN_CALIB_POSI_ATTR_.
struct _utl_lib_calib_posi_attr {
    unsigned int start_x;  // tenths of a pixel, plus 1
    unsigned int start_y;  // tenths of a pixel, plus 1
    unsigned int width;    // pixels, main-scan direction
    unsigned int height;   // pixels, sub-scan direction
    unsigned char ctl[5];  // control bytes for the facade; ctl[1] is the edge direction
    unsigned char reserved[3];
};

// Engine adjustment values: scales in 0.1 %, the rest in 0.1 mm.
struct _utl_lib_adjust_engine_result {
    short main_scale;
    short sub_scale;
    short timing;
    short center;
    short angle[4];
    short margin[4];
};

// DP adjustment values, in steps of the DP's adjustments.
struct _utl_lib_adjust_dp_result {
    short sub_scale;
    short timing;
    short center;
};

static_assert(sizeof(_utl_lib_adjust_edge_info) == 48, "edge info layout");
static_assert(offsetof(_utl_lib_adjust_edge_info, v_top) == 0, "edge info layout");
static_assert(offsetof(_utl_lib_adjust_edge_info, v_bottom) == 12, "edge info layout");
static_assert(offsetof(_utl_lib_adjust_edge_info, h_front) == 24, "edge info layout");
static_assert(offsetof(_utl_lib_adjust_edge_info, h_rear) == 34, "edge info layout");
static_assert(offsetof(_utl_lib_adjust_edge_info, destination) == 44, "edge info layout");
static_assert(sizeof(_utl_lib_calib_posi_attr) == 24, "probe window layout");
static_assert(offsetof(_utl_lib_calib_posi_attr, start_x) == 0, "probe window layout");
static_assert(offsetof(_utl_lib_calib_posi_attr, start_y) == 4, "probe window layout");
static_assert(offsetof(_utl_lib_calib_posi_attr, width) == 8, "probe window layout");
static_assert(offsetof(_utl_lib_calib_posi_attr, height) == 12, "probe window layout");
static_assert(offsetof(_utl_lib_calib_posi_attr, ctl) == 16, "probe window layout");
static_assert(offsetof(_utl_lib_calib_posi_attr, reserved) == 21, "probe window layout");
static_assert(sizeof(_utl_lib_adjust_engine_result) == 24, "engine result layout");
static_assert(offsetof(_utl_lib_adjust_engine_result, main_scale) == 0, "engine result layout");
static_assert(offsetof(_utl_lib_adjust_engine_result, sub_scale) == 2, "engine result layout");
static_assert(offsetof(_utl_lib_adjust_engine_result, timing) == 4, "engine result layout");
static_assert(offsetof(_utl_lib_adjust_engine_result, center) == 6, "engine result layout");
static_assert(offsetof(_utl_lib_adjust_engine_result, angle) == 8, "engine result layout");
static_assert(offsetof(_utl_lib_adjust_engine_result, margin) == 16, "engine result layout");
static_assert(sizeof(_utl_lib_adjust_dp_result) == 6, "dp result layout");
static_assert(offsetof(_utl_lib_adjust_dp_result, sub_scale) == 0, "dp result layout");
static_assert(offsetof(_utl_lib_adjust_dp_result, timing) == 2, "dp result layout");
static_assert(offsetof(_utl_lib_adjust_dp_result, center) == 4, "dp result layout");
static_assert(std::is_trivially_copyable<_utl_lib_adjust_edge_info>::value &&
                  std::is_trivially_copyable<_utl_lib_calib_posi_attr>::value &&
                  std::is_trivially_copyable<_utl_lib_adjust_engine_result>::value &&
                  std::is_trivially_copyable<_utl_lib_adjust_dp_result>::value,
              "records are plain data");

// The probes on the scanner facade. Each call fetches the facade anew and
// makes exactly one probe; none writes a trace line.
class UTL_LIB_ADJUST_API utl_lib_adjust_image_data {
public:
    utl_lib_adjust_image_data();
    ~utl_lib_adjust_image_data();

    // Returns the facade's code unchanged (0 = found). *pos is the facade's
    // position divided by 10 (pixels), whether or not the probe succeeded.
    unsigned int get_calib_posi_data(_utl_lib_calib_posi_attr attr, unsigned int* pos);
    // 0 when the facade finds an edge, UTL_LIB_ADJUST_ERR_SET_DIR otherwise.
    unsigned int check_original_set_dir(_utl_lib_calib_posi_attr attr);
    // 0 when found: *pos in pixels and *dest = 1 when *pos <= (near_a + near_b) / 2,
    // else 0. UTL_LIB_ADJUST_ERR_DESTINATION otherwise, *dest untouched
    // (*pos still receives the facade's value divided by 10).
    unsigned int check_destination(_utl_lib_calib_posi_attr attr, unsigned int* pos, unsigned int* dest,
                                   unsigned short near_a, unsigned short near_b);
    // 0 when the facade finds an edge, UTL_LIB_ADJUST_ERR_PAGE otherwise.
    unsigned int page_check(_utl_lib_calib_posi_attr attr);
};

// The six formulas from edge positions to raw adjustment values in pixels or
// percent. Each takes the record by value and writes only through its pointer.
//
// Zero divisors (never passed by the library's own callers): a ref_span of 0
// makes calc_main_scale / calc_sub_scale deliver the IEEE 754 quotient
// (+-infinity, or NaN for 0 / 0); a probe_origin of 9094 or 5905 makes the
// corresponding calc_angle run 0, and every term over that run is then 0.
class UTL_LIB_ADJUST_API utl_lib_adjust_calc_impl {
public:
    utl_lib_adjust_calc_impl();
    ~utl_lib_adjust_calc_impl();

    void calc_timing(_utl_lib_adjust_edge_info edge, short* timing, unsigned short ref_pos);
    void calc_center(_utl_lib_adjust_edge_info edge, short* center, unsigned short paper_width);
    void calc_main_scale(_utl_lib_adjust_edge_info edge, double* main_scale, unsigned short ref_span);
    void calc_sub_scale(_utl_lib_adjust_edge_info edge, double* sub_scale, unsigned short ref_span);
    // angle points to four consecutive values.
    void calc_angle(_utl_lib_adjust_edge_info edge, short* angle, unsigned short probe_origin);
    // Reads result->timing and result->center (pixels), writes result->margin.
    void calc_margin(_utl_lib_adjust_edge_info edge, _utl_lib_adjust_engine_result* result,
                     unsigned short paper_width, unsigned short paper_length);
};

// Print-engine adjustment.
//
// edge_param_convert with a row other than 0 or 1 or an entry above 22
// refuses: it writes an all-zero window (start, size and ctl all 0), which no
// scanner answers with an edge, so an analysis fails cleanly instead of
// probing the wrong paper. The table is never read outside its bounds.
class UTL_LIB_ADJUST_API utl_lib_adjust_engine_timing {
public:
    utl_lib_adjust_engine_timing();
    ~utl_lib_adjust_engine_timing();

    // Clears *edge_info, sets destination from the chart, and probes all 22
    // positions (full_chart == 1) or v_top[0..2], h_front[0], h_rear[0].
    unsigned int analyze_edge_info(_utl_lib_adjust_edge_info* edge_info, unsigned char full_chart);
    // Fills every field of *result; always returns 0.
    unsigned int calc_engine_adjust(_utl_lib_adjust_edge_info edge_info, _utl_lib_adjust_engine_result* result);
    void edge_param_convert(_utl_lib_calib_posi_attr* attr, unsigned char row, unsigned char entry);
};

// Document-processor adjustment.
//
// edge_param_convert refuses a row other than 0 or 1 or an entry above 8 as
// the engine's does (all-zero window). analyze_edge_info reads the row from
// the low-order byte of destination, which the caller sets; with any row but
// 0 or 1 every window is all-zero and the analysis fails at its first probe
// with UTL_LIB_ADJUST_ERR_SET_DIR.
//
// calc_dp_adjust converts every non-finite or out-of-range quotient (a step
// size of 0, a reference distance of 0, a quotient beyond 32 bits) by
// saturating to the signed 32-bit range, NaN taken as 0, then keeping the low
// 16 bits; the call still returns 0.
class UTL_LIB_ADJUST_API utl_lib_adjust_dp_timing {
public:
    utl_lib_adjust_dp_timing();
    ~utl_lib_adjust_dp_timing();

    unsigned int analyze_edge_info(_utl_lib_adjust_edge_info* info);
    unsigned int calc_dp_adjust(_utl_lib_adjust_edge_info ref_info, _utl_lib_adjust_edge_info target_info,
                                _utl_lib_adjust_dp_result* result, unsigned char calc_enable);
    void edge_param_convert(_utl_lib_calib_posi_attr* attr, unsigned char row, unsigned char entry);
};

}  // namespace tovelandrix

#endif

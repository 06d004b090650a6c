// Finding the sheet in a scan of a flatbed's bed, and telling a scan in the
// machine's frame from one that needs it.
//
// A scan of the bed shows the sheet lighter than the bed around it (or the
// lid's shadow along it). Every edge of the sheet is fitted as a straight
// line through many points where rows and columns of the scan cross from
// bed to sheet; the fit leaves out points off the line (dust, the lid's
// shadow, a torn corner). The four lines give the sheet's corner, its angle
// and its size.
#ifndef TOVELANDRIX_HOST_PLACEMENT_SHEET_FINDER_H
#define TOVELANDRIX_HOST_PLACEMENT_SHEET_FINDER_H

#include <array>
#include <cstdint>
#include <vector>

#include "chart_terms.h"
#include "gray_image.h"
#include "placement.h"

namespace tovelandrix::host {

// Largest tilt of a sheet that is analysed: 2 degrees, where the probe
// windows stop seeing their edges. In the machine's frame the windows find
// the marks of a chart printed turned by up to 30 mrad (1.7 degrees) and
// lose some from 35 mrad (2.0 degrees) on. The windows mapped onto a found
// sheet follow its tilt and would see further, but a sheet lying further off
// than the machine's own windows reach is not laid as the chart is meant to
// be scanned: straighten it.
constexpr double sheet_tilt_limit_deg = 2.0;

// The gray-level difference between sheet and bed below which no sheet
// edge is seen.
constexpr int sheet_min_contrast = 32;

enum class sheet_status {
    found,
    no_edges,   // no sheet edge to see: bed and sheet alike (a closed white lid on white paper)
    cut_off,    // the sheet runs over an image border
    tilted,     // more than the limit
    landscape,  // wider than long: turn it by 90 or 270 degrees
};

const char* sheet_status_name(sheet_status status);

// One side of the sheet, from corner to corner, in the turned image.
struct sheet_side {
    plane_point from;
    plane_point to;
    int points = 0;   // edge points the line was fitted to
    double rms = 0;   // their distance from it, root mean square, pixels
};

struct sheet_finding {
    sheet_status status = sheet_status::no_edges;
    // All below in the turned image (the file's image turned clockwise by
    // the search's quarter turns), set when the four sides were fitted,
    // whatever the status.
    sheet_side top, right, bottom, left;  // top runs from the top-left corner to the top-right, and so on round
    plane_point corner;     // top-left: the machine frame's (0, 0)
    double angle = 0;       // radians, of the sides against the image's axes; positive turns clockwise (y down)
    double width_px = 0;    // mean length of top and bottom, turned-image pixels
    double height_px = 0;   // mean length of left and right
    // Levels seen: the sheet's and the bed's.
    double sheet_level = 0;
    double bed_level = 0;
};

struct sheet_search {
    int quarter_turns = 0;  // the image is analysed turned clockwise by this many quarter turns
    double max_tilt_deg = sheet_tilt_limit_deg;
};

// The rows of a scan as they come (from a decoder, say), of which only what
// the finder reads is kept: 240 rows and 240 columns spread evenly over the
// image. Rows may come in any order, each once; find() once all are in.
class sheet_rows {
public:
    sheet_rows(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    void add_row(int y, const std::uint8_t* row);  // width() pixels
    sheet_finding find(const sheet_search& search = {}) const;

private:
    int width_;
    int height_;
    std::vector<int> rows_, cols_;  // the rows and columns kept, ascending
    std::vector<std::uint8_t> row_pixels_;  // rows_ after one another
    std::vector<std::uint8_t> col_pixels_;  // cols_ after one another, each height_ long
};

// Reads the image once, in bands of rows, through read_block (for an image
// held in memory or read from its file; one decoded only in its windows
// would decode again for every band: feed sheet_rows from the decoder).
sheet_finding find_sheet(const gray_image& image, const sheet_search& search = {});

// The placement of a found sheet: its corner and angle, and the resolution
// over 600 dpi as the scale.
placement placement_of_sheet(const sheet_finding& sheet, const sheet_search& search, int image_width,
                             int image_height, double scale);

// The found sheet's corners in the file's image (before the turn): top
// left, top right, bottom right, bottom left as the sheet lies, where its
// fitted sides meet.
std::array<plane_point, 4> sheet_corners_in_image(const sheet_finding& sheet, const sheet_search& search,
                                                  int image_width, int image_height);

// Which paper a found sheet is, and at what resolution: the paper whose
// width and length both give the sheet's pixel size at one resolution
// (within 1 %) from 150 to 1200 dpi. Given dpi > 0, only that resolution
// (within 1 %) is taken.
struct sheet_paper {
    bool fits = false;
    tovelandrix::host::paper paper = tovelandrix::host::paper::a3;
    double dpi = 0;  // from the sheet's length and width, averaged
};

sheet_paper paper_of_sheet(double width_px, double height_px, double dpi = 0);

// Whether a scan is in the machine's frame: the paper begins at its first
// row and its first column (no band of another level along the top or the
// left border, judged at the fifth row and column, past a scanner's blur),
// and the image is no larger than either paper (within 1 mm) at the given
// resolution.
struct machine_frame_check {
    bool in_frame = false;
    bool band_at_top = false;
    bool band_at_left = false;
    bool larger_than_paper = false;
};

// Whether a width x height image, turned by quarter_turns, is larger than
// either paper at dpi by more than 1 mm: no scan in the machine's frame.
bool larger_than_paper(int width, int height, double dpi, int quarter_turns);

// quarter_turns: the image is analysed turned, so that its size is judged
// turned (the bands are looked for at the file's own first row and column).
machine_frame_check check_machine_frame(const gray_image& image, double dpi = 600, int quarter_turns = 0);

}  // namespace tovelandrix::host

#endif

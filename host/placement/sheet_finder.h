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

// How far the four fitted sides may stray from a flat rectangle before the
// sheet is taken for one not lying flat on the glass or seen in perspective
// (a photograph), whose windows no rotation and single scale can map.
// Flat sheets rendered on a bed (tilts -2 to 2 degrees, 150 to 1200 dpi,
// blur 0.8 to 2 px, noise 2 to 6 levels) give opposite sides within
// 0.005 % of each other's length, corners square and sides parallel within
// 0.07 mrad, edge points within 0.04 mm rms and 0.13 mm at most of their
// lines. Cut paper is square and parallel within about 3 mrad (1 mm over
// the width) and its opposite sides equal within 0.35 %. A camera tilted by
// t degrees at 40 to 60 cm shortens the far side of an A3 sheet by about
// 420 mm * sin t / distance, 1.2 to 1.8 % a degree, and turns each of the
// sides between by a third of that fraction in radians (4 to 6 mrad a
// degree): a degree of tilt is over the limits, a few are far over.
constexpr double sheet_side_length_limit = 0.005;        // opposite sides' lengths, fraction of their mean
constexpr double sheet_square_limit_mrad = 5.0;          // each corner off 90 degrees; opposite sides off parallel
constexpr double sheet_straight_rms_limit_mm = 0.1;      // edge points about their side's line, rms
constexpr double sheet_straight_largest_limit_mm = 0.4;  // the farthest edge point kept on a side

enum class sheet_status {
    found,
    no_edges,   // no sheet edge to see: bed and sheet alike (a closed white lid on white paper)
    cut_off,    // the sheet runs over an image border
    tilted,     // more than the limit
    landscape,  // wider than long: turn it by 90 or 270 degrees
    not_flat,   // the sides are no flat rectangle: a sheet curled off the glass, or photographed in perspective
};

const char* sheet_status_name(sheet_status status);

// A side of the sheet as the machine names it, in the turned image: the top
// (leading) edge at y = 0, the rear side at x = 0, the bottom, the front.
enum class sheet_edge { none, top, rear, bottom, front };

const char* sheet_edge_name(sheet_edge edge);  // "top", "rear", "bottom", "front"; "" for none

// How far the four fitted sides stray from a flat rectangle.
struct sheet_shape {
    double side_length_difference = 0;  // the larger of |top - bottom| and |rear - front| over their mean
    double out_of_square = 0;           // radians: the largest corner's difference from a right angle
    double out_of_parallel = 0;         // radians: the larger angle between opposite sides
    double straight_rms_px = 0;         // the largest side's edge points about its line, rms, turned-image pixels
    double straight_largest_px = 0;     // the farthest edge point kept on any side from its line
    double px_per_mm = 0;               // the sheet's pixels a millimetre, from its size as either paper's (within 0.4 %)
};

// One side of the sheet, from corner to corner, in the turned image.
struct sheet_side {
    plane_point from;
    plane_point to;
    int points = 0;   // edge points the line was fitted to
    double rms = 0;   // their distance from it, root mean square, pixels
    double largest = 0;  // the farthest of them from it, pixels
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
    sheet_shape shape;      // set with the sides
    // cut_off: the side that runs over the image's border (the first of
    // top, rear, bottom and front that does).
    sheet_edge cut = sheet_edge::none;
    // Levels seen: the sheet's and the bed's.
    double sheet_level = 0;
    double bed_level = 0;
    // Whatever the status, indexed by sheet_edge: the image's border on that
    // side shows the sheet's own edge, its outermost pixels darker than the
    // paper a few pixels in (the bed blurred into them where the image ends
    // at the sheet's edge), not paper cut through.
    std::array<bool, 5> edge_at_border{};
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
    void add_column(int x, const std::uint8_t* column);  // height() pixels, from the top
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
// and the image is its paper's size at the given resolution.
struct machine_frame_check {
    bool in_frame = false;
    bool band_at_top = false;
    bool band_at_left = false;
    bool paper_size = false;
};

// How far a scan in the machine's frame may differ from its paper's true
// size: 0.25 mm, or 2.5 pixels (2 from the whole pixels nearest it) where
// that is more. Scanners make the page a whole number of their own units
// (pixels, tenths of a millimetre, 1/300 or 1/100 inch), up to a quarter of
// a millimetre off; an image cut 0.5 mm short, twice as much, would move
// `timing` or `center` by 5 steps and is no longer taken as the frame
// (at 150 dpi 0.5 mm is 3 pixels, at the edge of what rounding gives).
constexpr double paper_size_tolerance_mm = 0.25;
constexpr double paper_size_tolerance_px = 2.5;

// A width x height image, turned by quarter_turns, against the papers at
// dpi. Of the paper nearest its size: is it that paper's size (within the
// tolerance), shorter along the feed or narrower across it, or larger.
struct paper_size_fit {
    bool paper_size = false;
    bool shorter = false;   // turned height short of the paper's length
    bool narrower = false;  // turned width short of the paper's width
    bool larger = false;    // either beyond the paper's
};
paper_size_fit fit_to_paper_size(int width, int height, double dpi, int quarter_turns);

// quarter_turns: the image is analysed turned, so that its size is judged
// turned (the bands are looked for at the file's own first row and column).
machine_frame_check check_machine_frame(const gray_image& image, double dpi = 600, int quarter_turns = 0);

}  // namespace tovelandrix::host

#endif

// Loading a scan named on the command line.
#ifndef TIMING_ADJUST_SCAN_INPUT_H
#define TIMING_ADJUST_SCAN_INPUT_H

#include <memory>
#include <string>
#include <vector>

#include "gray_image.h"
#include "placement.h"

namespace timing_adjust {

// Loads the scan at 600 dpi (as load_scan in Python reads it into an
// array), or throws usage_failure with one line naming the file and the
// reason: unreadable, not an image, not 600 dpi, or far too small to be a
// 600-dpi scan of a chart paper. page counts from 1 (files of several
// pages: TIFF, PDF). windows_only: a compressed scan keeps only the pixels
// of the probe windows of every table (enough for the analyses; a picture or
// a report of the whole scan decodes the rest again).
std::shared_ptr<const tovelandrix::host::gray_image> load_scan(const std::string& path, bool assume_600dpi,
                                                               int page = 1, bool windows_only = false);

// Throws usage_failure naming path when the image is far too small to be a
// 600-dpi scan of a chart sheet.
void check_scan_size(const tovelandrix::host::gray_image& image, const std::string& path);

// The most of standard input kept as a scan: a 16-bit RGB TIFF of the
// largest sheet at 1200 dpi, uncompressed, with room to spare.
constexpr unsigned long long standard_input_limit = 1ull << 30;  // 1 GiB

// A scan named "-" is standard input. It is read to its end into a temporary
// file (in TMPDIR, else /tmp) within standard_input_limit, and removed when
// this object ends or a stop signal ends the process. While it lives, the
// loaders read "-" from that file and name it "standard input" in messages.
// One at a time; throws usage_failure with one line.
class standard_input_scan {
public:
    standard_input_scan();
    ~standard_input_scan();
    standard_input_scan(const standard_input_scan&) = delete;
    standard_input_scan& operator=(const standard_input_scan&) = delete;

private:
    std::string path_;
    int slot_ = -1;
};

// Reads standard input when one of names is "-" (nullptr otherwise); a
// second "-" is a usage error, as standard input can be read only once.
// command names the subcommand in the message.
std::unique_ptr<standard_input_scan> read_standard_input_if_named(const std::vector<std::string>& names,
                                                                  const std::string& command);

// How an engine scan is to be placed, as the command line and Python name it.
struct placement_request {
    bool machine_frame = false;  // --frame machine: the image is the machine frame whatever its size
    int rotate_deg = 0;          // --rotate: 0, 90, 180 or 270 clockwise
    int dpi = 0;                 // --dpi (150..1200); 0: from the file, the sheet or the image's size
};

// Where the machine frame lay in a scan, and why.
struct scan_placement {
    bool sheet_found = false;  // false: the image was taken as the machine frame
    tovelandrix::host::placement where = tovelandrix::host::identity_placement();
    double dpi = 600;
    const char* dpi_source = "default";  // "option", "file", "sheet", "image size" or "default"
    int rotate_deg = 0;
    // The found sheet's corners in the file's image (top left, top right,
    // bottom right, bottom left as it lies); empty when none was found.
    std::vector<tovelandrix::host::plane_point> sheet_corners;
    double offset_x_mm() const;  // the sheet's corner in the turned image
    double offset_y_mm() const;
    double angle_mrad() const;
};

// What decoding the scan named name holds beside its windows, from its
// header (tovelandrix::host::decoding_memory_need); "-" is standard input's
// copy while a standard_input_scan lives.
unsigned long long scan_decoding_need(const std::string& name);

// The smallest and largest resolution read.
constexpr int lowest_dpi = 150;
constexpr int highest_dpi = 1200;

// An engine scan and its placement: a scan in the machine's frame (paper
// from its first row and column, no larger than its paper) is read as it
// lies; any other has its sheet found and the probe windows mapped onto it.
// Throws usage_failure with one line naming the file when the sheet cannot
// be placed (no edges, cut off, tilted, landscape, no paper's size).
struct placed_scan {
    std::shared_ptr<const tovelandrix::host::gray_image> image;
    scan_placement placement;
};
//
// windows_only keeps the pixels the probe windows read (enough for the
// analyses); with whole_if_small as well, a scan whose plane is at most
// whole_plane_limit is held whole all the same, for the pictures and the
// report to read without decoding it again, while a larger one keeps its
// windows and is read whole a row at a time where a picture needs it.
placed_scan load_engine_scan(const std::string& path, const placement_request& request, int page = 1,
                             bool windows_only = false, bool whole_if_small = false);

// The largest plane (bytes) of a scan drawn in a picture or a report that is
// held whole: an A3 or 11 x 17 in sheet at 600 dpi on a bed.
constexpr unsigned long long whole_plane_limit = 128ull << 20;

// The placement of pixels already in memory (an array): a scan in the
// machine's frame, or its sheet found, as load_engine_scan places a file.
scan_placement place_engine_image(const tovelandrix::host::gray_image& image, const std::string& name,
                                  const placement_request& request, double stated_dpi);

// A DP scan: always the machine's frame as it lies, never a sheet found and
// moved, since where the feeder put the sheet is what the DP measures. Only
// the resolution is decided, as for an engine scan in the machine's frame
// (dpi: --dpi, 0 for the file's, else the image's size as a paper's, else
// 600 dpi), and the windows scaled to it. Throws usage_failure with one line
// naming the file.
placed_scan load_dp_scan(const std::string& path, int dpi, int page = 1, bool windows_only = false,
                         bool whole_if_small = false);

// The same for pixels already in memory (an array, a device's page).
scan_placement place_dp_image(const tovelandrix::host::gray_image& image, const std::string& name, int dpi,
                              double stated_dpi);

}  // namespace timing_adjust

#endif

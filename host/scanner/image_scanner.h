// A scanner backend that finds the edges of its probe windows in a scanned
// chart image, and keeps a record of every probe for tools to show.
//
// host/scanner finds edges in 600-dpi gray images for the scanner facade.
// One scanner serves one thread at a time: probes append to its record.
#ifndef TOVELANDRIX_HOST_IMAGE_SCANNER_H
#define TOVELANDRIX_HOST_IMAGE_SCANNER_H

#include <memory>
#include <optional>
#include <vector>

#include "edge_finder.h"
#include "gray_image.h"
#include "placement.h"
#include "probe_log.h"
#include "probe_windows.h"

namespace tovelandrix::host {

// The pixels a facade window covers: x = (start_x - 1) / 10 (rounded down,
// so start_x 0 lies in pixel -1), y likewise, width by height pixels; a size
// reaching past the int range ends there (far past any image).
pixel_rect window_pixels(const DVC_SCN_CALIB_POSI_ATTR_& window);

class image_scanner final : public logging_scanner {
public:
    using probe_record = tovelandrix::host::probe_record;

    // The image probed from now on; nullptr: none, every probe answers
    // image_scanner_code_no_image.
    void set_image(std::shared_ptr<const gray_image> image) { image_ = std::move(image); }
    const std::shared_ptr<const gray_image>& image() const { return image_; }

    // Where the machine frame lies on the image; the identity (the default)
    // reads each window's pixels where they lie. Any other maps each window
    // onto the sheet (mapped_window.h): positions stay machine-frame ones,
    // the records' x0 .. height give the scan pixels read.
    void set_placement(const placement& placed) { placement_ = placed; }
    const placement& current_placement() const { return placement_; }

    // Step sizes the one-step request answers with; until they are set, it
    // leaves the record untouched and answers image_scanner_code_no_onestep.
    void set_onestep(unsigned short sub, unsigned short timing, unsigned short center);

    // Windows whose other candidate edge (edge_result::other_position) is
    // answered in place of the first, when they hold one: the record then
    // has the two swapped and took_other set.
    void set_other_edge_windows(std::vector<DVC_SCN_CALIB_POSI_ATTR_> windows) { other_edge_windows_ = std::move(windows); }

    const std::vector<probe_record>& records() const { return records_; }
    void clear_records() { records_.clear(); }

    // The probes that follow read windows of this table: each record names
    // its entry, and the engine analysis's opening probe is the destination.
    void start_log(probe_table table) override;
    const std::vector<probe_record>& log() const override { return records_; }

    // Found: 0 and *pos_tenths; otherwise a code of edge_finder.h and
    // *pos_tenths left as it was.
    unsigned int find_edge(const DVC_SCN_CALIB_POSI_ATTR_& window, unsigned int* pos_tenths) override;
    unsigned int fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int select) override;

private:
    std::shared_ptr<const gray_image> image_;
    placement placement_ = identity_placement();
    std::optional<DVC_SCN_CALIB_ADJUST_ONESTEPDATA_> onestep_;
    std::vector<probe_record> records_;
    std::vector<DVC_SCN_CALIB_POSI_ATTR_> other_edge_windows_;
    std::optional<probe_table> table_;
    std::vector<probe_window> table_windows_;  // both rows of the table
};

}  // namespace tovelandrix::host

#endif

/*
 * Finds edges of facade probe windows in a shared gray image and keeps a record of every probe,
 * failed ones included. start_log chooses a probe table, and each later find_edge names its record
 * by that table's entry; without start_log, entries stay -1. Each window's tenth-based starts
 * become pixels, which are read directly or through the placement. A window listed in
 * other_edge_windows_ may answer with its second candidate edge. Records pile up until start_log
 * or clear_records empties them.
 */
#include "image_scanner.h"

#include "mapped_window.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace tovelandrix::host {
namespace {

// (start - 1) / 10 rounded down: the facade's starts are tenths plus 1, so
// the pixel lies in -1..429496729.
int start_pixel(unsigned int start) {
    // Worked values: start 1 gives pixel 0, start 25 gives 24 / 10 = 2, and start 0 gives -1.
    const std::int64_t tenths = static_cast<std::int64_t>(start) - 1;
    return static_cast<int>(tenths >= 0 ? tenths / 10 : -1);
}

// A size from start on, up to the largest int.
int size_from(int start, unsigned int size) {
    // Clamped so that, for a non-negative start, start + size stays within int. For example, start
    // 10 with size 4294967295 gives INT_MAX - 10.
    return static_cast<int>(std::min<std::int64_t>(size, std::int64_t{std::numeric_limits<int>::max()} - start));
}

}  // namespace

pixel_rect window_pixels(const DVC_SCN_CALIB_POSI_ATTR_& window) {
    const int x = start_pixel(window.start_x), y = start_pixel(window.start_y);
    return pixel_rect{x, y, size_from(x, window.width), size_from(y, window.height)};
}

void image_scanner::start_log(probe_table table) {
    records_.clear();
    table_ = table;
    // Row 0 comes first, and the lookup in find_edge stops at its first match, so a window shared
    // by both rows takes its row-0 entry.
    table_windows_ = probe_windows(table, 0);
    const std::vector<probe_window> row1 = probe_windows(table, 1);
    table_windows_.insert(table_windows_.end(), row1.begin(), row1.end());
}

void image_scanner::set_onestep(unsigned short sub, unsigned short timing, unsigned short center) {
    DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ data{};
    data.sub_scale_step = sub;
    data.timing_step = timing;
    data.center_step = center;
    onestep_ = data;
}

unsigned int image_scanner::find_edge(const DVC_SCN_CALIB_POSI_ATTR_& window, unsigned int* pos_tenths) {
    probe_record record{};
    record.window = window;
    record.edge_dir = window.ctl[1];
    if (table_) {
        for (const probe_window& w : table_windows_) {
            // Matching compares the whole struct byte for byte, so a window that differs in any
            // byte gets no entry and keeps entry -1.
            if (std::memcmp(&w.attr, &window, sizeof window) != 0) continue;
            record.entry = w.entry;
            record.group = w.group;
            break;
        }
        // The engine analysis opens by reading entry 12 for the destination.
        if (*table_ == probe_table::engine && records_.empty() && record.entry == destination_entry) {
            record.group = probe_group::destination;
        }
    }
    const pixel_rect pixels = window_pixels(window);
    if (image_ == nullptr) {
        // With no image, the record still carries the window's top-left pixel, so tools can show
        // where the probe fell.
        record.code = image_scanner_code_no_image;
        record.x0 = pixels.x;
        record.y0 = pixels.y;
    } else {
        const edge_search search{window.ctl[1], window.ctl[3], window.ctl[4]};
        // Assigning only the edge_result base keeps the window, entry, group and edge_dir set
        // above.
        static_cast<edge_result&>(record) = placement_.is_identity()
                                                ? find_edge_in_window(*image_, pixels, search)
                                                : find_edge_in_mapped_window(*image_, placement_, pixels, search);
    }
    // The swap needs a found edge, a second candidate, and a byte-for-byte match in
    // other_edge_windows_. The first position moves into other_position, so the record keeps both.
    if (record.code == 0 && record.other_position) {
        const bool other = std::any_of(other_edge_windows_.begin(), other_edge_windows_.end(), [&](const auto& w) {
            return std::memcmp(&w, &window, sizeof window) == 0;
        });
        if (other) {
            const double first = record.position;
            const unsigned int first_tenths = record.pos_tenths;
            record.position = *record.other_position;
            record.pos_tenths = record.other_tenths;
            record.other_position = first;
            record.other_tenths = first_tenths;
            record.took_other = true;
        }
    }
    records_.push_back(record);
    // On failure the caller's position is left unchanged.
    if (record.code == 0 && pos_tenths != nullptr) *pos_tenths = record.pos_tenths;
    return record.code;
}

unsigned int image_scanner::fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int /*select*/) {
    // With no steps set, the caller's record stays untouched.
    if (!onestep_) return image_scanner_code_no_onestep;
    if (data != nullptr) {
        data->sub_scale_step = onestep_->sub_scale_step;
        data->timing_step = onestep_->timing_step;
        data->center_step = onestep_->center_step;
    }
    return 0;
}

}  // namespace tovelandrix::host

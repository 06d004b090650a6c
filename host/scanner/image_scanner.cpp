#include "image_scanner.h"

#include "mapped_window.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tovelandrix::host {
namespace {

// (start - 1) / 10 rounded down: the facade's starts are tenths plus 1.
std::int64_t start_pixel(unsigned int start) {
    const std::int64_t tenths = static_cast<std::int64_t>(start) - 1;
    return tenths >= 0 ? tenths / 10 : -1;
}

}  // namespace

pixel_window window_pixels(const DVC_SCN_CALIB_POSI_ATTR_& window) {
    return pixel_window{start_pixel(window.start_x), start_pixel(window.start_y), window.width, window.height};
}

void image_scanner::start_log(probe_table table) {
    records_.clear();
    table_ = table;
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
    const pixel_window pixels = window_pixels(window);
    if (image_ == nullptr) {
        record.code = image_scanner_code_no_image;
        record.x0 = static_cast<int>(pixels.x0);
        record.y0 = static_cast<int>(pixels.y0);
    } else {
        const edge_search search{window.ctl[1], window.ctl[3], window.ctl[4]};
        const edge_result found =
            placement_.is_identity()
                ? find_edge_in_window(*image_, pixels, search)
                : find_edge_in_mapped_window(*image_, placement_,
                                             pixel_rect{static_cast<int>(pixels.x0), static_cast<int>(pixels.y0),
                                                        static_cast<int>(std::min<std::int64_t>(pixels.width, 1 << 30)),
                                                        static_cast<int>(std::min<std::int64_t>(pixels.height, 1 << 30))},
                                             search);
        record.x0 = found.x0;
        record.y0 = found.y0;
        record.width = found.width;
        record.height = found.height;
        record.code = found.code;
        record.pos_tenths = found.pos_tenths;
        record.dark = found.dark;
        record.light = found.light;
        record.position = found.position;
    }
    records_.push_back(record);
    if (record.code == 0 && pos_tenths != nullptr) *pos_tenths = record.pos_tenths;
    return record.code;
}

unsigned int image_scanner::fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int /*select*/) {
    if (!onestep_) return image_scanner_code_no_onestep;
    if (data != nullptr) {
        data->sub_scale_step = onestep_->sub_scale_step;
        data->timing_step = onestep_->timing_step;
        data->center_step = onestep_->center_step;
    }
    return 0;
}

}  // namespace tovelandrix::host

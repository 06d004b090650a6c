// The JSON form of the library's records, the same wherever a record is
// written (truth files, the command's reports). Json is nlohmann::json or
// nlohmann::ordered_json; the keys come in the order of the record.
#ifndef TOVELANDRIX_HOST_CHART_RECORD_JSON_H
#define TOVELANDRIX_HOST_CHART_RECORD_JSON_H

#include <vector>

#include "utl_lib_adjust.h"

namespace tovelandrix::host {

template <class Json>
Json edge_info_json(const _utl_lib_adjust_edge_info& e) {
    return {{"v_top", std::vector<unsigned>(e.v_top, e.v_top + 6)},
            {"v_bottom", std::vector<unsigned>(e.v_bottom, e.v_bottom + 6)},
            {"h_front", std::vector<unsigned>(e.h_front, e.h_front + 5)},
            {"h_rear", std::vector<unsigned>(e.h_rear, e.h_rear + 5)},
            {"destination", e.destination}};
}

template <class Json>
Json engine_result_json(const _utl_lib_adjust_engine_result& r) {
    return {{"main_scale", r.main_scale},
            {"sub_scale", r.sub_scale},
            {"timing", r.timing},
            {"center", r.center},
            {"angle", std::vector<int>(r.angle, r.angle + 4)},
            {"margin", std::vector<int>(r.margin, r.margin + 4)}};
}

template <class Json>
Json dp_result_json(const _utl_lib_adjust_dp_result& r) {
    return {{"sub_scale", r.sub_scale}, {"timing", r.timing}, {"center", r.center}};
}

}  // namespace tovelandrix::host

#endif

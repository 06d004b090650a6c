// The road a scan takes in the end-to-end suite: an analysis session over the
// image-backed scanner, the real library's analyses and adjustments, and what
// each probe reported.
#ifndef TOVELANDRIX_TESTS_SYNTH_E2E_ROAD_H
#define TOVELANDRIX_TESTS_SYNTH_E2E_ROAD_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis_session.h"
#include "print_check.h"
#include "image_scanner.h"
#include "raster.h"
#include "scan_analysis.h"
#include "scan_render.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::host::e2e {

struct road_result {
    unsigned int code = 0;
    _utl_lib_adjust_edge_info info{};
    std::optional<_utl_lib_adjust_engine_result> result;
    std::vector<probe_record> records;
    std::vector<std::string> trace;
    print_check check;  // whether the positions fit one rigid print
};

inline road_result road_of(const chart_outcome& outcome) {
    road_result out;
    out.code = outcome.code;
    out.info = outcome.edge_info;
    out.records = outcome.probes;
    out.trace = trace_texts(outcome.trace);
    out.check = check_print(outcome.table == probe_table::engine ? chart_kind::engine : chart_kind::dp, outcome);
    return out;
}

// Engine analysis (and, on success, calc_engine_adjust) of a scan.
inline road_result run_engine(std::shared_ptr<const gray_image> image, unsigned char full_chart) {
    const engine_outcome outcome = analyse_engine_scan(std::move(image), full_chart != 0);
    road_result out = road_of(outcome);
    out.result = outcome.result;
    return out;
}

// DP analysis of a scan of the paper `destination`.
inline road_result run_dp(std::shared_ptr<const gray_image> image, unsigned int destination) {
    image_scanner scanner;
    scanner.set_image(std::move(image));
    return road_of(analysis_session(scanner).dp(destination));
}

// calc_dp_adjust with the image scanner answering the one-step request.
inline _utl_lib_adjust_dp_result run_dp_adjust(const _utl_lib_adjust_edge_info& ref,
                                               const _utl_lib_adjust_edge_info& target, unsigned short sub,
                                               unsigned short timing, unsigned short center) {
    image_scanner scanner;
    scanner.set_onestep(sub, timing, center);
    dp_pair_outcome pair;
    pair.reference.edge_info = ref;
    pair.target.edge_info = target;
    analysis_session(scanner).adjust_dp(pair);
    return *pair.result;
}

// A full-size scan plane rendered into again and again: only the regions the
// probes read are rendered, the plane is allocated once. Each image handed
// out must be dropped before the next paint.
class scan_canvas {
public:
    scan_canvas(int width, int height) : plane_(std::make_shared<raster>()) {
        plane_->width = width;
        plane_->height = height;
        plane_->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    }

    std::shared_ptr<const gray_image> paint(const scene& sc, const scan_model& scan,
                                            const std::vector<pixel_rect>& regions) {
        render_scene_regions_into(sc, scan, regions, *plane_);
        return gray_image::from_plane({plane_->pixels.data(), plane_->width, plane_->width, plane_->height, plane_});
    }

private:
    std::shared_ptr<raster> plane_;
};

}  // namespace tovelandrix::host::e2e

#endif

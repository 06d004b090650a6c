// The road a scan takes in the end-to-end suite: the image-backed scanner
// installed behind the facade, the real library's analyses and adjustments,
// and what each probe reported.
#ifndef TOVELANDRIX_TESTS_SYNTH_E2E_ROAD_H
#define TOVELANDRIX_TESTS_SYNTH_E2E_ROAD_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image_scanner.h"
#include "raster.h"
#include "scan_render.h"
#include "scanner_backend.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::host::e2e {

class trace_lines final : public trace_sink {
public:
    void write(int, int, int, const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

struct road_result {
    unsigned int code = 0;
    _utl_lib_adjust_edge_info info{};
    std::optional<_utl_lib_adjust_engine_result> result;
    std::vector<image_scanner::probe_record> records;
    std::vector<std::string> trace;
};

// Engine analysis (and, on success, calc_engine_adjust) of a scan.
inline road_result run_engine(std::shared_ptr<const gray_image> image, unsigned char full_chart) {
    image_scanner scanner;
    scanner.set_image(std::move(image));
    trace_lines trace;
    road_result out;
    {
        scoped_scanner_backend backend(scanner);
        scoped_trace_sink sink(trace);
        std::memset(&out.info, 0xA5, sizeof out.info);
        utl_lib_adjust_engine_timing engine;
        out.code = engine.analyze_edge_info(&out.info, full_chart);
        if (out.code == UTL_LIB_ADJUST_OK) {
            _utl_lib_adjust_engine_result r;
            engine.calc_engine_adjust(out.info, &r);
            out.result = r;
        }
    }
    out.records = scanner.records();
    out.trace = trace.lines;
    return out;
}

// DP analysis of a scan of the paper `destination`.
inline road_result run_dp(std::shared_ptr<const gray_image> image, unsigned int destination) {
    image_scanner scanner;
    scanner.set_image(std::move(image));
    trace_lines trace;
    road_result out;
    {
        scoped_scanner_backend backend(scanner);
        scoped_trace_sink sink(trace);
        std::memset(&out.info, 0, sizeof out.info);
        out.info.destination = destination;
        out.code = utl_lib_adjust_dp_timing().analyze_edge_info(&out.info);
    }
    out.records = scanner.records();
    out.trace = trace.lines;
    return out;
}

// calc_dp_adjust with the image scanner answering the one-step request.
inline _utl_lib_adjust_dp_result run_dp_adjust(const _utl_lib_adjust_edge_info& ref,
                                               const _utl_lib_adjust_edge_info& target, unsigned short sub,
                                               unsigned short timing, unsigned short center) {
    image_scanner scanner;
    scanner.set_onestep(sub, timing, center);
    scoped_scanner_backend backend(scanner);
    _utl_lib_adjust_dp_result r;
    std::memset(&r, 0x5A, sizeof r);
    utl_lib_adjust_dp_timing().calc_dp_adjust(ref, target, &r, 1);
    return r;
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
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(plane_->height));
        for (int y = 0; y < plane_->height; ++y) rows[static_cast<std::size_t>(y)] = plane_->row(y);
        return gray_image::from_rows(plane_->width, plane_->height, std::move(rows), plane_);
    }

private:
    std::shared_ptr<raster> plane_;
};

}  // namespace tovelandrix::host::e2e

#endif

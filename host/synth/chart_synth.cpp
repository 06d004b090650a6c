/*
 * Builds chart scans and their truth from chart parameters. Each render call makes a scene from
 * the parameters, rasterizes it (the whole image or only chosen regions) and hands the pixel
 * buffer to a gray image without copying it again. The truth calls forward to the sidecar
 * builders, and the JSON writers send indented text through an output file.
 */
#include "chart_synth.h"

#include "text_output.h"
#include "probe_windows.h"
#include "scan_render.h"
#include "scene.h"
#include "truth_sidecar.h"

namespace tovelandrix::host {

std::shared_ptr<gray_image> render_chart(const chart_params& params) {
    const scene sc = make_scene(params);
    raster r = render_scene(sc, params.scan);
    return gray_image::from_pixels(r.width, r.height, std::move(r.pixels));
}

std::shared_ptr<gray_image> render_chart_regions(const chart_params& params, const std::vector<pixel_rect>& regions) {
    const scene sc = make_scene(params);
    // Pixels outside the regions are filled with the scan's paper level, narrowed to a byte.
    raster r = render_scene_regions(sc, params.scan, regions, static_cast<std::uint8_t>(params.scan.paper_level));
    return gray_image::from_pixels(r.width, r.height, std::move(r.pixels));
}

std::vector<pixel_rect> probe_window_regions() {
    std::vector<pixel_rect> regions;
    // The rectangles keep the order of all_probe_windows, duplicates included.
    for (const probe_window& w : all_probe_windows()) regions.push_back(w.pixels);
    return regions;
}

nlohmann::json make_truth(const chart_params& params) { return truth_sidecar(params); }

nlohmann::json make_dp_pair_truth(const chart_params& reference, const chart_params& target,
                                  const onestep_sizes& steps) {
    return dp_pair_sidecar(reference, target, steps);
}

chart_params dp_reference_of(const chart_params& target) {
    chart_params ref = target;
    // Only the misalignment goes back to its default-constructed value; paper, scan and every
    // other parameter stay, so reference and target share a sheet.
    ref.mis = misalignment{};
    return ref;
}

void write_json(const nlohmann::json& json, output_file& out) {
    // Bytes that are no UTF-8 (a file name, say) become U+FFFD instead of
    // failing the whole output.
    write_text(out, json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void write_json_file(const nlohmann::json& json, const std::string& path) {
    output_file out(path);
    write_json(json, out);
    // The temporary file is committed to path only after the whole text has been written.
    out.commit();
}

}  // namespace tovelandrix::host

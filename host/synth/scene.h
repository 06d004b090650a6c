// A chart scan as geometry: the sheet and its marks placed in image pixels,
// with the gray levels of toner, paper and the background around the sheet.
#ifndef TOVELANDRIX_HOST_SYNTH_SCENE_H
#define TOVELANDRIX_HOST_SYNTH_SCENE_H

#include <array>
#include <vector>

#include "affine_map.h"
#include "chart_layout.h"
#include "chart_params.h"

namespace tovelandrix::host {

// Corners of a placed rectangle, in order around it.
using quad = std::array<point, 4>;

struct scene {
    int width = 0;  // image size in pixels
    int height = 0;
    double sheet_width_mm = 0.0;
    double sheet_length_mm = 0.0;
    affine_map sheet_map;  // sheet millimetres to image pixels
    affine_map print_map;  // chart millimetres to image pixels
    std::vector<chart_rect> marks;
    double toner = 0.0;
    double paper_level = 255.0;
    double background = 255.0;

    quad sheet_quad() const;
    quad mark_quad(const chart_rect& mark) const;
};

// Checks the parameters; throws invalid_chart_error naming the first bad one.
void validate_params(const chart_params& params);

// The scene of a chart scan, 180-degree turn included (image x -> width - x,
// y -> height - y). Validates first.
scene make_scene(const chart_params& params);

// The engine placement of the printed image and the DP placement of the
// sheet, in millimetres on the sheet (before the 600-dpi scale).
affine_map engine_print_placement(const misalignment& mis, double width_mm, double length_mm);
affine_map dp_sheet_placement(const misalignment& mis, double width_mm, double length_mm);

}  // namespace tovelandrix::host

#endif

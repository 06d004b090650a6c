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

// A gray level laid over what the chart shows, by the share of each pixel
// its area covers: dirt on the scanner's glass (over sheet and background
// alike) or a pen stroke (on the sheet only).
struct scene_paint {
    quad area;  // image pixels
    double level = 0.0;
    bool on_sheet = false;
};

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
    // Drawn over the chart in order; none for the chart alone.
    std::vector<scene_paint> paints;
    // Colour planes out of register: the marks printed as cyan, magenta,
    // yellow and black, the first three moved by these offsets (chart
    // millimetres) from black's; the image is then RGB.
    bool colour = false;
    std::array<point, 3> plane_offsets_mm{};
    // A photograph: every place the maps above give is then seen through
    // this view (image pixels = view(map(mm))).
    bool projective = false;
    projective_map view;

    quad sheet_quad() const;
    quad mark_quad(const chart_rect& mark) const;
    // The mark moved by offset_mm in the chart's frame.
    quad mark_quad(const chart_rect& mark, point offset_mm) const;
    // Where a point of the sheet (millimetres) lies in the image.
    point sheet_point(point mm) const;
    int channels() const { return colour ? 3 : 1; }

private:
    // The quad as the image shows it: through the view of a photograph.
    quad seen(quad q) const;
};

// How messages name a setting: by its Python keyword or its command option.
enum class setting_naming { keyword, option };

// Checks the parameters; throws invalid_chart_error naming the first bad one
// (by keyword or by option, as naming says).
void validate_params(const chart_params& params, setting_naming naming = setting_naming::keyword);

// The scene of a chart scan, 180-degree turn included (image x -> width - x,
// y -> height - y). Validates first.
scene make_scene(const chart_params& params);

// The engine placement of the printed image and the DP placement of the
// sheet, in millimetres on the sheet (before the 600-dpi scale).
affine_map engine_print_placement(const misalignment& mis, double width_mm, double length_mm);
affine_map dp_sheet_placement(const misalignment& mis, double width_mm, double length_mm);

}  // namespace tovelandrix::host

#endif

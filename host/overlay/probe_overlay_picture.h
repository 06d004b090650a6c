// The overlay picture drawn onto any cairo context: the PNG file of
// write_probe_overlay, and a page of a PDF report.
#ifndef TOVELANDRIX_HOST_PROBE_OVERLAY_PICTURE_H
#define TOVELANDRIX_HOST_PROBE_OVERLAY_PICTURE_H

#include <cairo.h>

#include "gray_image.h"
#include "probe_overlay.h"

namespace tovelandrix::host {

class overlay_picture {
public:
    // Reduces the scan for the backdrop; throws overlay_error when out of
    // memory. Keeps references to scan and scene.
    overlay_picture(const gray_image& scan, const overlay_scene& scene, const overlay_options& options = {});
    ~overlay_picture();
    overlay_picture(const overlay_picture&) = delete;
    overlay_picture& operator=(const overlay_picture&) = delete;

    // Size of the picture in its own units (pixels of the PNG).
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws the whole picture with its top left at the user-space origin,
    // one unit per picture pixel.
    void draw(cairo_t* cr) const;

private:
    const gray_image& scan_;
    const overlay_scene& scene_;
    cairo_surface_t* backdrop_ = nullptr;
    double scale_ = 1.0;
    int scan_w_ = 0, scan_h_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace tovelandrix::host

#endif

// Where the machine frame lies in a scan: the mapping from the machine's
// frame (600-dpi pixels, (0, 0) at the sheet's rear leading corner, u across,
// v along, the sheet square to the axes) onto the pixels of a scan file.
//
// host/placement finds the sheet in a scan and states how the machine frame
// lies on it. The mapping runs in two steps: the file's image is first
// turned clockwise by a number of quarter turns (as ImageMagick's -rotate
// counts: the turned image is what the user asked to analyse), and the
// machine frame lies on the turned image turned by `angle`, scaled by
// `scale` and shifted to `corner`. Nothing is copied: points are mapped.
//
// Continuous coordinates throughout: pixel (x, y) covers [x, x+1) x [y, y+1).
#ifndef TOVELANDRIX_HOST_PLACEMENT_PLACEMENT_H
#define TOVELANDRIX_HOST_PLACEMENT_PLACEMENT_H

namespace tovelandrix::host {

struct plane_point {
    double x = 0;
    double y = 0;
};

// The quarter turns of a --rotate of 0, 90, 180 or 270 degrees clockwise;
// -1 for any other angle.
int quarter_turns_of_degrees(int degrees);

// A point of a width x height image turned clockwise by quarter_turns, and
// back. The turned image is height x width for an odd number of turns.
plane_point turned_of_image(plane_point image, int quarter_turns, int width, int height);
plane_point image_of_turned(plane_point turned, int quarter_turns, int width, int height);

struct placement {
    int quarter_turns = 0;  // 0..3: the file's image turned clockwise by 90 degrees this many times
    int image_width = 0;    // the file's image, before the turn (needed to turn it only)
    int image_height = 0;
    plane_point corner;     // machine (0, 0) in the turned image
    double angle = 0;       // radians: machine u runs along (cos, sin) in the turned image (y down)
    double scale = 1;       // turned-image pixels per 600-dpi pixel: the resolution over 600 dpi

    // The machine frame is the file's image itself: pixels are read where
    // they lie, exactly as without any placement.
    bool is_identity() const;

    // A machine-frame point (600-dpi pixels) in the file's image, and back.
    plane_point image_of_machine(plane_point machine) const;
    plane_point machine_of_image(plane_point image) const;
    // The file-image step of one 600-dpi pixel along machine u and along v.
    plane_point u_step() const;
    plane_point v_step() const;
};

// The machine frame taken as the file's image.
placement identity_placement();

}  // namespace tovelandrix::host

#endif

/*
 * Maps points between the machine frame and a scan file's image. Going from the machine, a point
 * is rotated by angle, scaled and shifted to corner in the turned image, then the quarter turn is
 * undone to reach the file's image. machine_of_image runs the same steps backwards. Turn counts
 * are masked with & 3, so 5 acts as 1.
 */
#include "placement.h"

#include <cmath>

namespace tovelandrix::host {

int quarter_turns_of_degrees(int degrees) {
    switch (degrees) {
        case 0: return 0;
        case 90: return 1;
        case 180: return 2;
        case 270: return 3;
        default: return -1;
    }
}

// Example: a 100 x 50 image turned once. Point (10, 5) becomes (45, 10) in the 50-wide turned
// image, and image_of_turned's case 1 takes it back to (10, 50 - 45) = (10, 5).
plane_point turned_of_image(plane_point p, int quarter_turns, int width, int height) {
    // Turning clockwise by 90 degrees takes the left column to the top row:
    // (x, y) -> (height - y, x).
    switch (quarter_turns & 3) {
        case 1: return {height - p.y, p.x};
        case 2: return {width - p.x, height - p.y};
        case 3: return {p.y, width - p.x};
        default: return p;
    }
}

plane_point image_of_turned(plane_point t, int quarter_turns, int width, int height) {
    switch (quarter_turns & 3) {
        case 1: return {t.y, height - t.x};
        case 2: return {width - t.x, height - t.y};
        case 3: return {width - t.y, t.x};
        default: return t;
    }
}

bool placement::is_identity() const {
    return quarter_turns == 0 && corner.x == 0 && corner.y == 0 && angle == 0 && scale == 1;
}

plane_point placement::image_of_machine(plane_point m) const {
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    const plane_point turned{corner.x + c * m.x - s * m.y, corner.y + s * m.x + c * m.y};
    return image_of_turned(turned, quarter_turns, image_width, image_height);
}

// Undoes image_of_machine: subtract corner, rotate by -angle, then divide by scale.
plane_point placement::machine_of_image(plane_point p) const {
    const plane_point t = turned_of_image(p, quarter_turns, image_width, image_height);
    const double c = std::cos(angle) / scale, s = std::sin(angle) / scale;
    const double dx = t.x - corner.x, dy = t.y - corner.y;
    return {c * dx + s * dy, -s * dx + c * dy};
}

// The mapping is affine, so this difference is the same at every point. With no turn, angle 0 and
// scale 2, it is (2, 0).
plane_point placement::u_step() const {
    const plane_point o = image_of_machine({0, 0}), u = image_of_machine({1, 0});
    return {u.x - o.x, u.y - o.y};
}

plane_point placement::v_step() const {
    const plane_point o = image_of_machine({0, 0}), v = image_of_machine({0, 1});
    return {v.x - o.x, v.y - o.y};
}

placement identity_placement() { return placement{}; }

}  // namespace tovelandrix::host

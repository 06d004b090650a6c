// Affine maps of the plane: x' = xx x + xy y + x0, y' = yx x + yy y + y0;
// and projective maps, which a photograph's perspective needs.
#ifndef TOVELANDRIX_HOST_SYNTH_AFFINE_MAP_H
#define TOVELANDRIX_HOST_SYNTH_AFFINE_MAP_H

namespace tovelandrix::host {

struct point {
    double x, y;
};

struct affine_map {
    double xx = 1.0, xy = 0.0, x0 = 0.0;
    double yx = 0.0, yy = 1.0, y0 = 0.0;

    point apply(point p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
    // Applies the linear part only (directions).
    point apply_linear(point d) const { return {xx * d.x + xy * d.y, yx * d.x + yy * d.y}; }
    double determinant() const { return xx * yy - xy * yx; }
    // Precondition: determinant() != 0.
    affine_map inverse() const;
    // (this after first)(p) = this->apply(first.apply(p)).
    affine_map after(const affine_map& first) const;
};

// Projective maps of the plane (a camera's view of a plane):
// x' = (xx x + xy y + x0) / w, y' = (yx x + yy y + y0) / w, w = wx x + wy y + w0.
// Straight lines stay straight, so a rectangle becomes a quadrilateral.
struct projective_map {
    double xx = 1.0, xy = 0.0, x0 = 0.0;
    double yx = 0.0, yy = 1.0, y0 = 0.0;
    double wx = 0.0, wy = 0.0, w0 = 1.0;

    static projective_map of(const affine_map& a) { return {a.xx, a.xy, a.x0, a.yx, a.yy, a.y0, 0.0, 0.0, 1.0}; }
    // Precondition: w > 0 at p (p lies in front of the camera).
    point apply(point p) const {
        const double w = wx * p.x + wy * p.y + w0;
        return {(xx * p.x + xy * p.y + x0) / w, (yx * p.x + yy * p.y + y0) / w};
    }
    // (this after first)(p) = this->apply(first.apply(p)).
    projective_map after(const projective_map& first) const;
};

}  // namespace tovelandrix::host

#endif

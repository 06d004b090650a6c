// Affine maps of the plane: x' = xx x + xy y + x0, y' = yx x + yy y + y0.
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

}  // namespace tovelandrix::host

#endif

/*
 * Composes and inverts the maps by matrix arithmetic on their coefficients; a projective map is
 * handled as a 3x3 matrix with rows (xx xy x0), (yx yy y0), (wx wy w0).
 */
#include "affine_map.h"

namespace tovelandrix::host {

affine_map affine_map::inverse() const {
    const double det = determinant();
    affine_map inv;
    inv.xx = yy / det;
    inv.xy = -xy / det;
    inv.yx = -yx / det;
    inv.yy = xx / det;
    // The translation is the inverse linear part applied to -(x0, y0): for x' = 2x + 3, inv.xx =
    // 0.5 and inv.x0 = -1.5.
    inv.x0 = -(inv.xx * x0 + inv.xy * y0);
    inv.y0 = -(inv.yx * x0 + inv.yy * y0);
    return inv;
}

affine_map affine_map::after(const affine_map& first) const {
    affine_map m;
    // Each coefficient is a row of this times a column of first; the translation is this's linear
    // part applied to first's translation, plus this's own.
    m.xx = xx * first.xx + xy * first.yx;
    m.xy = xx * first.xy + xy * first.yy;
    m.x0 = xx * first.x0 + xy * first.y0 + x0;
    m.yx = yx * first.xx + yy * first.yx;
    m.yy = yx * first.xy + yy * first.yy;
    m.y0 = yx * first.x0 + yy * first.y0 + y0;
    return m;
}

projective_map projective_map::after(const projective_map& f) const {
    projective_map m;
    // This is a plain 3x3 product with no normalization, so w0 need not stay 1.
    m.xx = xx * f.xx + xy * f.yx + x0 * f.wx;
    m.xy = xx * f.xy + xy * f.yy + x0 * f.wy;
    m.x0 = xx * f.x0 + xy * f.y0 + x0 * f.w0;
    m.yx = yx * f.xx + yy * f.yx + y0 * f.wx;
    m.yy = yx * f.xy + yy * f.yy + y0 * f.wy;
    m.y0 = yx * f.x0 + yy * f.y0 + y0 * f.w0;
    m.wx = wx * f.xx + wy * f.yx + w0 * f.wx;
    m.wy = wx * f.xy + wy * f.yy + w0 * f.wy;
    m.w0 = wx * f.x0 + wy * f.y0 + w0 * f.w0;
    return m;
}

}  // namespace tovelandrix::host

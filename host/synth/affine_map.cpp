#include "affine_map.h"

namespace tovelandrix::host {

affine_map affine_map::inverse() const {
    const double det = determinant();
    affine_map inv;
    inv.xx = yy / det;
    inv.xy = -xy / det;
    inv.yx = -yx / det;
    inv.yy = xx / det;
    inv.x0 = -(inv.xx * x0 + inv.xy * y0);
    inv.y0 = -(inv.yx * x0 + inv.yy * y0);
    return inv;
}

affine_map affine_map::after(const affine_map& first) const {
    affine_map m;
    m.xx = xx * first.xx + xy * first.yx;
    m.xy = xx * first.xy + xy * first.yy;
    m.x0 = xx * first.x0 + xy * first.y0 + x0;
    m.yx = yx * first.xx + yy * first.yx;
    m.yy = yx * first.xy + yy * first.yy;
    m.y0 = yx * first.x0 + yy * first.y0 + y0;
    return m;
}

}  // namespace tovelandrix::host

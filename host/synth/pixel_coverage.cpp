#include "pixel_coverage.h"

#include <algorithm>
#include <cmath>

namespace tovelandrix::host {
namespace {

// A convex polygon: a quad clipped by up to four axis-aligned half-planes
// gains at most one vertex per clip, so 8 suffice; the spare room absorbs
// rounding that makes nearly collinear vertices zigzag across a limit.
struct polygon {
    static constexpr int capacity = 16;
    point v[capacity];
    int n = 0;
    void add(const point& p) {
        if (n < capacity) v[n++] = p;
    }
};

polygon from_quad(const quad& q) {
    polygon p;
    for (const point& c : q) p.add(c);
    return p;
}

// Keeps the part of the polygon where (axis ? y : x) compared with limit holds
// (keep_below: coordinate <= limit, else >= limit).
polygon clip(const polygon& in, bool axis_y, double limit, bool keep_below) {
    polygon out;
    if (in.n == 0) return out;
    auto coord = [axis_y](const point& p) { return axis_y ? p.y : p.x; };
    auto inside = [&](const point& p) { return keep_below ? coord(p) <= limit : coord(p) >= limit; };
    for (int i = 0; i < in.n; ++i) {
        const point& a = in.v[i];
        const point& b = in.v[(i + 1) % in.n];
        const bool ia = inside(a);
        const bool ib = inside(b);
        if (ia) out.add(a);
        if (ia != ib) {
            const double t = (limit - coord(a)) / (coord(b) - coord(a));
            point c{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            if (axis_y) {
                c.y = limit;
            } else {
                c.x = limit;
            }
            out.add(c);
        }
    }
    return out;
}

// Area, measured about a nearby origin to keep the products small.
double area(const polygon& p, point origin) {
    double twice = 0.0;
    for (int i = 0; i < p.n; ++i) {
        const point a{p.v[i].x - origin.x, p.v[i].y - origin.y};
        const point b{p.v[(i + 1) % p.n].x - origin.x, p.v[(i + 1) % p.n].y - origin.y};
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5;
}

// The chord of a convex quad on the horizontal line y = yl, if any.
bool chord(const quad& q, double yl, double& left, double& right) {
    bool any = false;
    left = 0.0;
    right = 0.0;
    for (int i = 0; i < 4; ++i) {
        const point& a = q[i];
        const point& b = q[(i + 1) % 4];
        const double lo = std::min(a.y, b.y);
        const double hi = std::max(a.y, b.y);
        if (yl < lo || yl > hi) continue;
        double xs[2];
        int nx = 0;
        if (a.y == b.y) {
            xs[nx++] = a.x;
            xs[nx++] = b.x;
        } else {
            xs[nx++] = a.x + (yl - a.y) / (b.y - a.y) * (b.x - a.x);
        }
        for (int k = 0; k < nx; ++k) {
            if (!any) {
                left = right = xs[k];
                any = true;
            } else {
                left = std::min(left, xs[k]);
                right = std::max(right, xs[k]);
            }
        }
    }
    return any;
}

}  // namespace

double quad_area_in_box(const quad& q, double x0, double y0, double x1, double y1) {
    polygon p = from_quad(q);
    p = clip(p, true, y0, false);
    p = clip(p, true, y1, true);
    p = clip(p, false, x0, false);
    p = clip(p, false, x1, true);
    return p.n >= 3 ? area(p, {x0, y0}) : 0.0;
}

void add_row_coverage(const quad& q, int y, int x_begin, int x_end, float* acc) {
    if (x_begin >= x_end) return;
    double qymin = q[0].y, qymax = q[0].y;
    for (const point& c : q) {
        qymin = std::min(qymin, c.y);
        qymax = std::max(qymax, c.y);
    }
    const double y0 = y;
    const double y1 = y + 1.0;
    if (qymax <= y0 || qymin >= y1) return;

    polygon strip = clip(clip(from_quad(q), true, y0, false), true, y1, true);
    if (strip.n < 3) return;
    double xmin = strip.v[0].x, xmax = strip.v[0].x;
    for (int i = 1; i < strip.n; ++i) {
        xmin = std::min(xmin, strip.v[i].x);
        xmax = std::max(xmax, strip.v[i].x);
    }
    const int first = std::max(x_begin, static_cast<int>(std::floor(xmin)));
    const int last = std::min(x_end, static_cast<int>(std::ceil(xmax)));  // one past
    if (first >= last) return;

    // Pixels whose both vertical sides lie inside the quad are covered fully.
    int full_first = last;
    int full_last = last;
    double l0, r0, l1, r1;
    if (chord(q, y0, l0, r0) && chord(q, y1, l1, r1)) {
        const double fl = std::max(l0, l1);
        const double fr = std::min(r0, r1);
        const int a = std::max(first, static_cast<int>(std::ceil(fl)));
        const int b = std::min(last, static_cast<int>(std::floor(fr)));
        if (a < b) {
            full_first = a;
            full_last = b;
        }
    }
    auto partial = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
            const polygon cell = clip(clip(strip, false, x, false), false, x + 1.0, true);
            if (cell.n >= 3) acc[x - x_begin] += static_cast<float>(area(cell, {static_cast<double>(x), y0}));
        }
    };
    partial(first, full_first);
    for (int x = full_first; x < full_last; ++x) acc[x - x_begin] += 1.0f;
    partial(full_last, last);
}

}  // namespace tovelandrix::host

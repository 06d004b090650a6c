#include "sheet_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "line_fit.h"
#include "paper_format.h"

namespace tovelandrix::host {
namespace {

constexpr double pi = 3.14159265358979323846;

// Rows and columns read for edge points, spread evenly over the image.
constexpr int sampled_lines = 240;
// Samples on the sheet's side that must follow a crossing from the bed, so
// that a light speck on the bed is no edge.
constexpr int sheet_run = 12;
// A side needs this many points to be fitted.
constexpr int min_side_points = 12;
constexpr int rows_per_band = 64;
// The levels either side of an edge point: the samples from local_near to
// local_far away from it.
constexpr int local_near = 3;
constexpr int local_far = 6;
// The sheet's edge at an image's border: its outermost pixels at least
// edge_step darker than the pixels edge_depth in (past a scanner's blur).
// A paper edge against a dark bed takes 30 levels and more off the first
// pixel when it lies within it; paper cut through keeps its level.
constexpr int edge_depth = 8;
constexpr double edge_step = 16;

double percentile(std::vector<std::uint8_t> v, double q) {
    if (v.empty()) return 0;
    const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

// Evenly spread positions 0 <= p < extent, at most `count`.
std::vector<int> spread(int extent, int count) {
    std::vector<int> out;
    const int n = std::min(extent, count);
    for (int i = 0; i < n; ++i) out.push_back(static_cast<int>((static_cast<long long>(2 * i + 1) * extent) / (2 * n)));
    return out;
}

// Where a line of samples crosses from the bed onto the sheet, read from
// its start: the sample before the first run of sheet samples and that run's
// first sample straddle the threshold. Positions in the line's continuous
// coordinate (sample k covers [k, k + 1)).
struct line_entry {
    bool starts_on_sheet = false;
    bool found = false;
    double position = 0;
};

template <typename At>
line_entry entry_of(int n, At at, double threshold, bool sheet_lighter) {
    const auto on_sheet = [&](double v) { return sheet_lighter ? v >= threshold : v <= threshold; };
    line_entry e;
    if (n < 2) return e;
    if (on_sheet(at(0))) {
        e.starts_on_sheet = true;
        return e;
    }
    int k = 1;
    while (k + sheet_run <= n) {
        if (!on_sheet(at(k))) {
            ++k;
            continue;
        }
        int j = k;
        while (j < k + sheet_run && on_sheet(at(j))) ++j;
        if (j == k + sheet_run) {
            // The crossing of the midpoint of the levels on either side, a few
            // samples off (past the blur): the lid's shadow or an uneven bed
            // moves the threshold, not the edge.
            double low = 0, high = 0;
            int lows = 0;
            for (int i = k - local_far; i <= k - local_near; ++i) {
                if (i >= 0) low += at(i), ++lows;
            }
            for (int i = k + local_near - 1; i <= k + local_far - 1; ++i) high += at(std::min(i, n - 1));
            low = lows > 0 ? low / lows : at(k - 1);
            high /= local_far - local_near + 1;
            const double mid = (low + high) / 2;
            const auto past = [&](double v) { return sheet_lighter ? v >= mid : v <= mid; };
            int at_j = k - 1;
            for (int i = std::max(k - local_near, 0); i < k + local_near - 1 && i + 1 < n; ++i) {
                if (!past(at(i)) && past(at(i + 1))) {
                    at_j = i;
                    break;
                }
            }
            const double a = at(at_j), b = at(at_j + 1);
            const double t = b != a ? (mid - a) / (b - a) : 0.5;
            e.found = true;
            e.position = at_j + 0.5 + std::clamp(t, 0.0, 1.0);
            return e;
        }
        k = j + 1;
    }
    return e;
}

struct side_points {
    std::vector<edge_sample> samples;
    int touching = 0;  // lines that begin on the sheet at this border
};

// x = slope y + offset (left, right) or y = slope x + offset (top, bottom).
plane_point meet(const line_fit& vertical, const line_fit& horizontal) {
    const double a = vertical.slope, b = vertical.offset, c = horizontal.slope, d = horizontal.offset;
    const double x = (a * d + b) / (1 - a * c);
    return {x, c * x + d};
}

double length(plane_point a, plane_point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The angle between two directions, whichever way each runs, 0 to pi/2.
double angle_between(plane_point a, plane_point b) {
    const double d = std::fabs(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y));
    return std::min(d, pi - d);
}

// How far the quadrilateral of the corners (top left, top right, bottom
// right, bottom left) and the fits of its sides stray from a flat rectangle.
sheet_shape shape_of(plane_point tl, plane_point tr, plane_point br, plane_point bl,
                     const std::array<const sheet_side*, 4>& sides) {
    sheet_shape shape;
    const auto dir = [](plane_point a, plane_point b) { return plane_point{b.x - a.x, b.y - a.y}; };
    const plane_point top = dir(tl, tr), bottom = dir(bl, br), rear = dir(tl, bl), front = dir(tr, br);
    const double lt = length(tl, tr), lb = length(bl, br), lr = length(tl, bl), lf = length(tr, br);
    shape.side_length_difference =
        std::max(std::fabs(lt - lb) / ((lt + lb) / 2), std::fabs(lr - lf) / ((lr + lf) / 2));
    shape.out_of_parallel = std::max(angle_between(top, bottom), angle_between(rear, front));
    for (const auto& [a, b] : {std::pair{top, rear}, std::pair{top, front}, std::pair{bottom, rear},
                               std::pair{bottom, front}}) {
        shape.out_of_square = std::max(shape.out_of_square, pi / 2 - angle_between(a, b));
    }
    for (const sheet_side* side : sides) {
        shape.straight_rms_px = std::max(shape.straight_rms_px, side->rms);
        shape.straight_largest_px = std::max(shape.straight_largest_px, side->largest);
    }
    // Both papers measure 714 mm round within 0.4 %.
    shape.px_per_mm = (lt + lb + lr + lf) / 2 / 714.2;
    return shape;
}

bool flat(const sheet_shape& shape) {
    return shape.side_length_difference <= sheet_side_length_limit &&
           shape.out_of_square <= sheet_square_limit_mrad / 1000 &&
           shape.out_of_parallel <= sheet_square_limit_mrad / 1000 &&
           shape.straight_rms_px <= sheet_straight_rms_limit_mm * shape.px_per_mm &&
           shape.straight_largest_px <= sheet_straight_largest_limit_mm * shape.px_per_mm;
}

// The machine's side that a side of the file's image (0 top, 1 right,
// 2 bottom, 3 left, clockwise) becomes once the image is turned clockwise by
// quarter_turns: the turned image's left is the rear, its right the front.
sheet_edge edge_of_image_side(int image_side, int quarter_turns) {
    static constexpr sheet_edge turned[4] = {sheet_edge::top, sheet_edge::front, sheet_edge::bottom,
                                             sheet_edge::rear};
    return turned[static_cast<std::size_t>((image_side + quarter_turns) & 3)];
}

// Of the sides given, the first of top, rear, bottom and front.
sheet_edge first_edge(const std::array<bool, 5>& cut) {
    for (const sheet_edge e : {sheet_edge::top, sheet_edge::rear, sheet_edge::bottom, sheet_edge::front}) {
        if (cut[static_cast<std::size_t>(e)]) return e;
    }
    return sheet_edge::none;
}

}  // namespace

const char* sheet_edge_name(sheet_edge edge) {
    switch (edge) {
        case sheet_edge::none: return "";
        case sheet_edge::top: return "top";
        case sheet_edge::rear: return "rear";
        case sheet_edge::bottom: return "bottom";
        case sheet_edge::front: return "front";
    }
    return "";
}

const char* sheet_status_name(sheet_status status) {
    switch (status) {
        case sheet_status::found: return "found";
        case sheet_status::no_edges: return "no_edges";
        case sheet_status::cut_off: return "cut_off";
        case sheet_status::tilted: return "tilted";
        case sheet_status::landscape: return "landscape";
        case sheet_status::not_flat: return "not_flat";
    }
    return "unknown";
}

sheet_rows::sheet_rows(int width, int height)
    : width_(width),
      height_(height),
      rows_(spread(height, sampled_lines)),
      cols_(spread(width, sampled_lines)),
      row_pixels_(rows_.size() * static_cast<std::size_t>(std::max(width, 0))),
      col_pixels_(cols_.size() * static_cast<std::size_t>(std::max(height, 0))) {}

void sheet_rows::add_row(int y, const std::uint8_t* row) {
    if (y < 0 || y >= height_) return;
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), y);
    if (at != rows_.end() && *at == y) {
        std::copy(row, row + width_, row_pixels_.begin() + (at - rows_.begin()) * static_cast<std::ptrdiff_t>(width_));
    }
    for (std::size_t c = 0; c < cols_.size(); ++c) col_pixels_[c * height_ + static_cast<std::size_t>(y)] = row[cols_[c]];
}

void sheet_rows::add_column(int x, const std::uint8_t* column) {
    if (x < 0 || x >= width_) return;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        row_pixels_[r * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = column[rows_[r]];
    }
    const auto at = std::lower_bound(cols_.begin(), cols_.end(), x);
    if (at != cols_.end() && *at == x) {
        std::copy(column, column + height_,
                  col_pixels_.begin() + (at - cols_.begin()) * static_cast<std::ptrdiff_t>(height_));
    }
}

sheet_finding find_sheet(const gray_image& image, const sheet_search& search) {
    const int w = image.width(), h = image.height();
    sheet_rows collected(w, h);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(w) * std::min(h, rows_per_band));
    for (int y0 = 0; y0 < h; y0 += rows_per_band) {
        const int n = std::min(rows_per_band, h - y0);
        image.read_block(0, y0, w, n, band.data());
        for (int r = 0; r < n; ++r) collected.add_row(y0 + r, band.data() + static_cast<std::size_t>(r) * w);
    }
    return collected.find(search);
}

sheet_finding sheet_rows::find(const sheet_search& search) const {
    const int w = width_, h = height_;
    const std::vector<int>& rows = rows_;
    const std::vector<int>& cols = cols_;
    const std::vector<std::uint8_t>& row_pixels = row_pixels_;
    const std::vector<std::uint8_t>& col_pixels = col_pixels_;
    sheet_finding found;
    // The sheet fills the middle of the image, mostly paper: its level is
    // a high percentile there (marks are darker). The bed is what the
    // image's borders show most.
    std::vector<std::uint8_t> middle, border;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint8_t* line = row_pixels.data() + i * w;
        if (rows[i] >= h / 4 && rows[i] < h - h / 4) middle.insert(middle.end(), line + w / 4, line + w - w / 4);
        for (int x = 0; x < std::min(w, 4); ++x) border.push_back(line[x]), border.push_back(line[w - 1 - x]);
    }
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const std::uint8_t* line = col_pixels.data() + i * h;
        for (int y = 0; y < std::min(h, 4); ++y) border.push_back(line[y]), border.push_back(line[h - 1 - y]);
    }
    found.sheet_level = percentile(middle, 0.9);
    found.bed_level = percentile(border, 0.5);
    {
        // Each border's outermost pixels against the paper a few pixels in.
        std::array<std::vector<std::uint8_t>, 4> outer, inner;  // clockwise from the top
        const int in_w = std::min(edge_depth, w - 1), in_h = std::min(edge_depth, h - 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::uint8_t* line = row_pixels.data() + i * w;
            outer[3].push_back(line[0]), inner[3].push_back(line[in_w]);
            outer[1].push_back(line[w - 1]), inner[1].push_back(line[w - 1 - in_w]);
        }
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const std::uint8_t* line = col_pixels.data() + i * h;
            outer[0].push_back(line[0]), inner[0].push_back(line[in_h]);
            outer[2].push_back(line[h - 1]), inner[2].push_back(line[h - 1 - in_h]);
        }
        for (int i = 0; i < 4; ++i) {
            const double step = percentile(inner[static_cast<std::size_t>(i)], 0.5) -
                                percentile(outer[static_cast<std::size_t>(i)], 0.5);
            found.edge_at_border[static_cast<std::size_t>(edge_of_image_side(i, search.quarter_turns))] =
                step >= edge_step;
        }
    }
    if (std::fabs(found.sheet_level - found.bed_level) < sheet_min_contrast) return found;
    const double threshold = (found.sheet_level + found.bed_level) / 2;
    const bool lighter = found.sheet_level > found.bed_level;

    // Edge points of the four sides of the file's image.
    side_points left, right, top, bottom;
    const auto gather = [&](const std::uint8_t* line, int n, double along, side_points& first, side_points& last) {
        const line_entry from_start = entry_of(n, [&](int k) { return double(line[k]); }, threshold, lighter);
        const line_entry from_end = entry_of(n, [&](int k) { return double(line[n - 1 - k]); }, threshold, lighter);
        if (from_start.starts_on_sheet) ++first.touching;
        if (from_end.starts_on_sheet) ++last.touching;
        if (!from_start.found || !from_end.found || n - from_end.position <= from_start.position) return;
        first.samples.push_back({along, from_start.position});
        last.samples.push_back({along, n - from_end.position});
    };
    for (std::size_t i = 0; i < rows.size(); ++i) gather(row_pixels.data() + i * w, w, rows[i] + 0.5, left, right);
    for (std::size_t i = 0; i < cols.size(); ++i) gather(col_pixels.data() + i * h, h, cols[i] + 0.5, top, bottom);

    const line_fit fl = fit_line(left.samples, min_side_points), fr = fit_line(right.samples, min_side_points);
    const line_fit ft = fit_line(top.samples, min_side_points), fb = fit_line(bottom.samples, min_side_points);
    // Clockwise from the file's image's top, as edge_of_image_side counts.
    const std::array<const side_points*, 4> sides{&top, &right, &bottom, &left};
    const std::array<const line_fit*, 4> fits{&ft, &fr, &fb, &fl};
    bool all = true, any = false, touches = false;
    std::array<bool, 5> touching{}, unfitted{};
    for (std::size_t i = 0; i < 4; ++i) {
        all = all && fits[i]->fitted;
        any = any || fits[i]->fitted;
        const sheet_edge edge = edge_of_image_side(static_cast<int>(i), search.quarter_turns);
        if (fits[i]->fitted) continue;
        unfitted[static_cast<std::size_t>(edge)] = true;
        if (sides[i]->touching >= min_side_points) {
            touches = true;
            touching[static_cast<std::size_t>(edge)] = true;
        }
    }
    if (!all) {
        found.status = any || touches ? sheet_status::cut_off : sheet_status::no_edges;
        if (found.status == sheet_status::cut_off) found.cut = touches ? first_edge(touching) : first_edge(unfitted);
        return found;
    }

    // Corners in the file's image, then in the turned one.
    const std::array<plane_point, 4> raw{meet(fl, ft), meet(fr, ft), meet(fr, fb), meet(fl, fb)};
    std::array<plane_point, 4> turned;
    for (std::size_t i = 0; i < 4; ++i) turned[i] = turned_of_image(raw[i], search.quarter_turns, w, h);
    const auto pick = [&](auto score) {
        return *std::max_element(turned.begin(), turned.end(),
                                 [&](plane_point a, plane_point b) { return score(a) < score(b); });
    };
    const plane_point tl = pick([](plane_point p) { return -(p.x + p.y); });
    const plane_point br = pick([](plane_point p) { return p.x + p.y; });
    const plane_point tr = pick([](plane_point p) { return p.x - p.y; });
    const plane_point bl = pick([](plane_point p) { return p.y - p.x; });

    // Which fitted side of the file's image each turned side is.
    const auto side_of = [&](plane_point a, plane_point b) {
        sheet_side s{a, b, 0, 0, 0};
        const plane_point ra = image_of_turned(a, search.quarter_turns, w, h);
        const plane_point rb = image_of_turned(b, search.quarter_turns, w, h);
        const plane_point mid{(ra.x + rb.x) / 2, (ra.y + rb.y) / 2};
        const double cx = (raw[0].x + raw[2].x) / 2, cy = (raw[0].y + raw[2].y) / 2;
        const bool vertical = std::fabs(rb.y - ra.y) > std::fabs(rb.x - ra.x);
        const line_fit& f = vertical ? (mid.x < cx ? fl : fr) : (mid.y < cy ? ft : fb);
        s.points = f.kept;
        s.rms = f.rms;
        s.largest = f.largest;
        return s;
    };
    found.top = side_of(tl, tr);
    found.right = side_of(tr, br);
    found.bottom = side_of(bl, br);
    found.left = side_of(tl, bl);
    found.corner = tl;
    found.angle = (std::atan2(tr.y - tl.y, tr.x - tl.x) + std::atan2(br.y - bl.y, br.x - bl.x) -
                   std::atan2(bl.x - tl.x, bl.y - tl.y) - std::atan2(br.x - tr.x, br.y - tr.y)) /
                  4;
    found.width_px = (length(tl, tr) + length(bl, br)) / 2;
    found.height_px = (length(tl, bl) + length(tr, br)) / 2;
    found.shape = shape_of(tl, tr, br, bl, {&found.top, &found.right, &found.bottom, &found.left});

    // A corner outside the image is a sheet cut off, even where the side's
    // line reaches in from elsewhere.
    const double tw = (search.quarter_turns & 1) ? h : w, th = (search.quarter_turns & 1) ? w : h;
    std::array<bool, 5> outside{};
    for (const plane_point& p : turned) {
        outside[static_cast<std::size_t>(sheet_edge::top)] |= p.y < 0;
        outside[static_cast<std::size_t>(sheet_edge::rear)] |= p.x < 0;
        outside[static_cast<std::size_t>(sheet_edge::bottom)] |= p.y > th;
        outside[static_cast<std::size_t>(sheet_edge::front)] |= p.x > tw;
    }
    found.cut = first_edge(outside);
    if (found.cut != sheet_edge::none) {
        found.status = sheet_status::cut_off;
        return found;
    }
    // Not flat before landscape or tilted: no turn or straightening on the
    // bed mends a photograph.
    if (!flat(found.shape)) {
        found.status = sheet_status::not_flat;
    } else if (found.width_px > found.height_px) {
        found.status = sheet_status::landscape;
    } else if (std::fabs(found.angle) > search.max_tilt_deg * pi / 180) {
        found.status = sheet_status::tilted;
    } else {
        found.status = sheet_status::found;
    }
    return found;
}

placement placement_of_sheet(const sheet_finding& sheet, const sheet_search& search, int image_width,
                             int image_height, double scale) {
    placement p;
    p.quarter_turns = search.quarter_turns & 3;
    p.image_width = image_width;
    p.image_height = image_height;
    p.corner = sheet.corner;
    p.angle = sheet.angle;
    p.scale = scale;
    return p;
}

std::array<plane_point, 4> sheet_corners_in_image(const sheet_finding& sheet, const sheet_search& search,
                                                  int image_width, int image_height) {
    std::array<plane_point, 4> out;
    const plane_point turned[4] = {sheet.top.from, sheet.top.to, sheet.right.to, sheet.left.to};
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = image_of_turned(turned[i], search.quarter_turns, image_width, image_height);
    }
    return out;
}

sheet_paper paper_of_sheet(double width_px, double height_px, double dpi) {
    sheet_paper out;
    for (const paper p : {paper::a3, paper::ledger_11x17}) {
        const paper_format& f = format_of(p);
        const double across = width_px / (f.width_mm / 25.4), along = height_px / (f.length_mm / 25.4);
        const double mean = (across + along) / 2;
        if (std::fabs(across - along) > 0.01 * mean || mean < 150 * 0.99 || mean > 1200 * 1.01) continue;
        if (dpi > 0 && std::fabs(mean - dpi) > 0.01 * dpi) continue;
        out.fits = true;
        out.paper = p;
        out.dpi = mean;
        return out;
    }
    return out;
}

paper_size_fit fit_to_paper_size(int w, int h, double dpi, int quarter_turns) {
    const bool across = quarter_turns % 2 != 0;
    const double turned_w = across ? h : w, turned_h = across ? w : h;
    const double mm = dpi / 25.4;
    const double tolerance = std::max(paper_size_tolerance_mm * mm, paper_size_tolerance_px);
    paper_size_fit fit;
    double nearest = 0;
    for (const paper p : {paper::a3, paper::ledger_11x17}) {
        const paper_format& f = format_of(p);
        // The paper's true size, not its whole pixels at 600 dpi: at another
        // resolution those would be scaled with their rounding.
        const double dw = turned_w - f.width_mm * mm, dh = turned_h - f.length_mm * mm;
        const double off = std::fabs(dw) + std::fabs(dh);
        if (p != paper::a3 && off >= nearest) continue;
        nearest = off;
        fit.paper_size = std::fabs(dw) <= tolerance && std::fabs(dh) <= tolerance;
        fit.shorter = dh < -tolerance;
        fit.narrower = dw < -tolerance;
        fit.larger = dw > tolerance || dh > tolerance;
    }
    return fit;
}

machine_frame_check check_machine_frame(const gray_image& image, double dpi, int quarter_turns) {
    machine_frame_check check;
    const int w = image.width(), h = image.height();
    check.paper_size = fit_to_paper_size(w, h, dpi, quarter_turns).paper_size;

    // The paper's level from a block in the middle, against the fifth row
    // and the fifth column (over the first rows: the band a bed leaves runs
    // the whole border, and the first rows are all that a scan in the
    // machine's frame needs to read).
    const int bw = std::min(w, 256), bh = std::min(h, 256);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(bw) * bh);
    image.read_block((w - bw) / 2, (h - bh) / 2, bw, bh, block.data());
    const double paper_level = percentile(block, 0.9);
    const int at = std::min({4, w - 1, h - 1});
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
    image.read_block(0, at, w, 1, row.data());
    const int column_rows = std::min(h, 256);
    std::vector<std::uint8_t> column(static_cast<std::size_t>(column_rows));
    image.read_block(at, 0, 1, column_rows, column.data());
    constexpr double band_difference = 40;
    check.band_at_top = std::fabs(percentile(row, 0.5) - paper_level) > band_difference;
    check.band_at_left = std::fabs(percentile(column, 0.5) - paper_level) > band_difference;
    check.in_frame = check.paper_size && !check.band_at_top && !check.band_at_left;
    return check;
}

}  // namespace tovelandrix::host

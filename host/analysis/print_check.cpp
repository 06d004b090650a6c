#include "print_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "chart_layout.h"
#include "paper_format.h"

namespace tovelandrix::host {
namespace {

// The model's unknowns: x = a0 + a1 X + a2 Y and y = b0 + b1 X + b2 Y for
// the nominal X, Y of an edge (the affine map of print and placement), plus
// one spread s added to every edge on the side of its toner.
constexpr std::size_t unknowns = 7;
using model_row = std::array<double, unknowns>;

// Coordinates scaled to about 1, so that the columns weigh alike.
constexpr double coordinate_scale = 10000.0;

struct observation {
    model_row row{};
    double value = 0;
};

// The rank of the rows, by Householder QR with column pivoting, and a
// least-squares solution when values are given: the basic solution, with
// the unknowns the rows do not determine set to 0. Rows are copied.
std::size_t solve(std::vector<model_row> a, std::vector<double> b, model_row* solution) {
    const std::size_t m = a.size();
    std::array<std::size_t, unknowns> perm{};
    for (std::size_t j = 0; j < unknowns; ++j) perm[j] = j;
    std::size_t rank = 0;
    double first = 0;
    for (std::size_t k = 0; k < unknowns && k < m; ++k) {
        // The column with the largest norm below row k goes next.
        std::size_t best = k;
        double best_norm = -1;
        for (std::size_t j = k; j < unknowns; ++j) {
            double norm = 0;
            for (std::size_t i = k; i < m; ++i) norm += a[i][perm[j]] * a[i][perm[j]];
            if (norm > best_norm) {
                best_norm = norm;
                best = j;
            }
        }
        std::swap(perm[k], perm[best]);
        const std::size_t c = perm[k];
        const double norm = std::sqrt(best_norm);
        if (k == 0) first = norm;
        if (norm <= 1e-9 * std::max(first, 1.0)) break;
        // Householder reflection of column c from row k down.
        const double alpha = a[k][c] > 0 ? -norm : norm;
        std::vector<double> v(m, 0.0);
        v[k] = a[k][c] - alpha;
        for (std::size_t i = k + 1; i < m; ++i) v[i] = a[i][c];
        double vv = 0;
        for (std::size_t i = k; i < m; ++i) vv += v[i] * v[i];
        if (vv > 0) {
            for (std::size_t j = 0; j < unknowns; ++j) {
                double dot = 0;
                for (std::size_t i = k; i < m; ++i) dot += v[i] * a[i][j];
                for (std::size_t i = k; i < m; ++i) a[i][j] -= 2 * dot / vv * v[i];
            }
            double dot = 0;
            for (std::size_t i = k; i < m; ++i) dot += v[i] * b[i];
            for (std::size_t i = k; i < m; ++i) b[i] -= 2 * dot / vv * v[i];
        }
        ++rank;
    }
    if (solution != nullptr) {
        solution->fill(0.0);
        for (std::size_t k = rank; k-- > 0;) {
            double sum = b[k];
            for (std::size_t j = k + 1; j < rank; ++j) sum -= a[k][perm[j]] * (*solution)[perm[j]];
            (*solution)[perm[k]] = sum / a[k][perm[k]];
        }
    }
    return rank;
}

// Where the observations `from` (all but left_out) put observation
// `left_out`, when they determine it: its row lies in the span of theirs.
std::optional<double> predicted(const std::vector<observation>& all, const std::vector<std::size_t>& from,
                                std::size_t left_out) {
    std::vector<model_row> rows;
    std::vector<double> values;
    for (std::size_t i : from) {
        if (i == left_out) continue;
        rows.push_back(all[i].row);
        values.push_back(all[i].value);
    }
    model_row solution{};
    const std::size_t rank = solve(rows, values, &solution);
    rows.push_back(all[left_out].row);
    if (solve(rows, std::vector<double>(rows.size(), 0.0), nullptr) != rank) return std::nullopt;
    double sum = 0;
    for (std::size_t j = 0; j < unknowns; ++j) sum += all[left_out].row[j] * solution[j];
    return sum * coordinate_scale;
}

// The largest departure, in pixels, of any observation of `set` from where
// the rest of the set puts it.
double largest_departure(const std::vector<observation>& all, const std::vector<std::size_t>& set) {
    double out = 0;
    for (std::size_t i : set) {
        const std::optional<double> p = predicted(all, set, i);
        if (p) out = std::max(out, std::fabs(all[i].value * coordinate_scale - *p));
    }
    return out;
}

// Positions that do not fit, taken out until the rest lies within the
// limit. Each step takes out one position, or every position of one edge of
// the chart (a line along the feed moves all the windows at its place, and
// then the position furthest from the fit of all the others need not be one
// of them). Of those whose going leaves the rest within the limit, the ones
// that leave it fitting best, each further position taken out counted as
// one pixel of departure (one band a side cannot tell its inner edge from
// its outer one by itself: the rest of the chart, fitting better, can);
// else those that leave the rest closest to the limit.
constexpr std::size_t most_refused = 6;
constexpr double px_per_position_refused = 1.0;

std::vector<std::size_t> outliers(const std::vector<observation>& all, double limit) {
    std::vector<std::size_t> rest(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) rest[i] = i;
    std::vector<std::size_t> out;
    const auto same_edge = [&all](std::size_t a, std::size_t b) {
        // The same axis, nominal position and side of the toner.
        const model_row &ra = all[a].row, &rb = all[b].row;
        return ra[0] == rb[0] && ra[1] == rb[1] && ra[3] == rb[3] && ra[5] == rb[5] && ra[6] == rb[6] &&
               (ra[0] != 0 ? ra[1] == rb[1] : ra[5] == rb[5]);
    };
    while (largest_departure(all, rest) > limit && out.size() < most_refused) {
        std::vector<std::vector<std::size_t>> candidates;
        for (std::size_t i : rest) {
            candidates.push_back({i});
            std::vector<std::size_t> edge;
            for (std::size_t j : rest) {
                if (same_edge(i, j)) edge.push_back(j);
            }
            if (edge.size() > 1 && edge.front() == i) candidates.push_back(edge);
        }
        const std::vector<std::size_t>* best = nullptr;
        double best_departure = 0;
        for (const std::vector<std::size_t>& c : candidates) {
            std::vector<std::size_t> without;
            for (std::size_t i : rest) {
                if (std::find(c.begin(), c.end(), i) == c.end()) without.push_back(i);
            }
            const double d = largest_departure(all, without);
            const bool fits = d <= limit;
            const bool best_fits = best != nullptr && best_departure <= limit;
            bool better;
            if (best == nullptr) {
                better = true;
            } else if (fits != best_fits) {
                better = fits;
            } else if (fits) {
                const auto score = [](double departure, std::size_t size) {
                    return departure + px_per_position_refused * static_cast<double>(size - 1);
                };
                better = score(d, c.size()) < score(best_departure, best->size());
            } else {
                better = d < best_departure || (d == best_departure && c.size() < best->size());
            }
            if (better) {
                best = &c;
                best_departure = d;
            }
        }
        for (std::size_t i : *best) {
            out.push_back(i);
            rest.erase(std::find(rest.begin(), rest.end(), i));
        }
    }
    return out;
}

}  // namespace

const probe_fit* print_check::worst() const {
    const probe_fit* out = nullptr;
    for (const probe_fit& f : fits) {
        if (!f.expected) continue;
        if (out == nullptr || std::fabs(f.departure()) > std::fabs(out->departure())) out = &f;
    }
    return out;
}

std::optional<double> print_check::largest_departure(probe_group group) const {
    std::optional<double> out;
    for (const probe_fit& f : fits) {
        if (f.group == group && f.expected) out = std::max(out.value_or(0.0), std::fabs(f.departure()));
    }
    return out;
}

std::size_t print_check::checked() const {
    return static_cast<std::size_t>(
        std::count_if(fits.begin(), fits.end(), [](const probe_fit& f) { return f.expected.has_value(); }));
}

bool print_check::failed() const { return ran && !refused.empty(); }

bool print_check::near_limit() const {
    const probe_fit* w = worst();
    return ran && w != nullptr && !failed() && std::fabs(w->departure()) > near_px;
}

print_check check_print(chart_kind kind, const chart_outcome& outcome) {
    print_check check;
    check.limit_px = print_check_limit_mm * px_per_mm;
    check.near_px = print_check_near_share * check.limit_px;
    if (outcome.code != 0) return check;
    const std::vector<probe_window> windows = probe_windows(outcome.table, outcome.row());
    // The last edge each window of the row found (the engine's entry 12 is
    // read twice, for the destination and for h_front[0]).
    std::vector<const probe_record*> found(windows.size(), nullptr);
    for (const probe_record& p : outcome.probes) {
        if (p.code != 0 || p.entry < 0 || static_cast<std::size_t>(p.entry) >= windows.size()) continue;
        found[static_cast<std::size_t>(p.entry)] = &p;
    }
    std::vector<observation> observations;
    for (const probe_window& w : windows) {
        const probe_record* p = found[static_cast<std::size_t>(w.entry)];
        const std::optional<nominal_edge> nominal = nominal_edge_of(kind, w);
        if (p == nullptr || !nominal) continue;
        observation o;
        const std::size_t at = w.searches_x() ? 0 : 3;
        o.row[at] = 1;
        o.row[at + 1] = (w.searches_x() ? nominal->position : nominal->across) / coordinate_scale;
        o.row[at + 2] = (w.searches_x() ? nominal->across : nominal->position) / coordinate_scale;
        o.row[6] = nominal->toner_before / coordinate_scale;
        o.value = p->position / coordinate_scale;
        observations.push_back(o);
        probe_fit fit;
        fit.entry = w.entry;
        fit.group = w.group;
        fit.field = w.field;
        fit.position = p->position;
        check.fits.push_back(fit);
    }
    check.ran = true;
    std::vector<std::size_t> all(observations.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    for (std::size_t i = 0; i < observations.size(); ++i) check.fits[i].expected = predicted(observations, all, i);
    const probe_fit* worst = check.worst();
    if (worst == nullptr || std::fabs(worst->departure()) <= check.limit_px) return check;
    // Each position refused against where the positions that fit put it.
    const std::vector<std::size_t> out = outliers(observations, check.limit_px);
    std::vector<std::size_t> rest;
    for (std::size_t i : all) {
        if (std::find(out.begin(), out.end(), i) == out.end()) rest.push_back(i);
    }
    for (std::size_t i : out) {
        probe_fit f = check.fits[i];
        rest.push_back(i);
        f.expected = predicted(observations, rest, i);
        rest.pop_back();
        if (!f.expected) f.expected = check.fits[i].expected;
        check.refused.push_back(f);
    }
    return check;
}

}  // namespace tovelandrix::host

/*
 * Sets an open device up for a chart scan in a fixed order, then reads back what it will really
 * do. set_up_scan chooses the source, then 8-bit gray, then the resolution, then the sheet size
 * and scan area, and applies the user's own device options last, so those can override any earlier
 * choice. Setting one option may change others, so each step looks its descriptor up again through
 * sane_options rather than keeping one. Once everything is set, the resolution read back is
 * checked against the request and returned together with whether the source is a feeder.
 */
#include "scan_setup.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace timing_adjust {
namespace {

// The resolution the chart is read at: from_300dpi aims for it, and at_600dpi demands it.
constexpr double chart_dpi = 600.0;
// What a scan from anywhere may be: below 300 dpi the edges are too coarse
// for the analysis' accuracy, above 1200 the image too large.
constexpr double lowest_scan_dpi = 300.0;
constexpr double highest_scan_dpi = 1200.0;

// The cast through unsigned char keeps std::tolower from receiving a negative char, which would be
// undefined for bytes above 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Default stream formatting, so 600 prints as "600" and 299.5 as "299.5", with no fixed number of
// decimals.
std::string dpi_text(double dpi) {
    std::ostringstream s;
    s << dpi;
    return s.str();
}

// An empty source keeps the device's default. Case is ignored only to decide whether to refuse the
// name; the user's own spelling is what gets passed to set. When the descriptor lists no strings,
// any name is passed on and set decides.
void choose_source(sane_options& options, const std::string& source) {
    if (source.empty()) return;
    const SANE_Option_Descriptor* d = options.find(SANE_NAME_SCAN_SOURCE);
    if (d == nullptr || !options.settable(SANE_NAME_SCAN_SOURCE)) {
        throw sane_failure(options.device() + " has no choice of source; leave out --source");
    }
    const std::vector<std::string> offered = options.listed_strings(*d);
    const bool known = std::any_of(offered.begin(), offered.end(),
                                   [&](const std::string& s) { return lower(s) == lower(source); });
    if (!known && !offered.empty()) {
        throw sane_failure(options.device() + " has no source '" + source + "' (it offers " + options.offered(*d) + ")");
    }
    options.set(SANE_NAME_SCAN_SOURCE, source);
}

// The gray mode by its standard name, or one the backend spells its own way.
void choose_gray(sane_options& options) {
    if (const SANE_Option_Descriptor* d = options.find(SANE_NAME_SCAN_MODE); d != nullptr) {
        if (options.settable(SANE_NAME_SCAN_MODE)) {
            const std::vector<std::string> modes = options.listed_strings(*d);
            // The standard name is tried first; failing that, the first mode whose lowercase name
            // starts with "gray" or "grey" (rfind at 0 is a prefix test), e.g. "Grayscale" or
            // "Grey".
            auto gray = std::find(modes.begin(), modes.end(), SANE_VALUE_SCAN_MODE_GRAY);
            if (gray == modes.end()) {
                gray = std::find_if(modes.begin(), modes.end(), [](const std::string& m) {
                    const std::string l = lower(m);
                    return l.rfind("gray", 0) == 0 || l.rfind("grey", 0) == 0;
                });
            }
            if (gray == modes.end()) {
                throw sane_failure(options.device() + " cannot scan in gray (its modes: " + options.offered(*d) + ")");
            }
            options.set(SANE_NAME_SCAN_MODE, *gray);
        }
    }
    // The absence of 8 is refused only for a word list; with a range or no constraint, 8 is set
    // directly and the option's own checks decide.
    if (const SANE_Option_Descriptor* d = options.find(SANE_NAME_BIT_DEPTH);
        d != nullptr && options.settable(SANE_NAME_BIT_DEPTH)) {
        const std::vector<double> depths = options.listed_numbers(*d);
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST &&
            std::find(depths.begin(), depths.end(), 8.0) == depths.end()) {
            throw sane_failure(options.device() + " cannot scan 8-bit pixels (its depths: " + options.offered(*d) +
                               ")");
        }
        options.set_number(SANE_NAME_BIT_DEPTH, 8);
    }
}

// True only when the nearest value the option takes is exactly value; for a list of 300 and 1200,
// nearest(600) is 300, so 600 is not offered.
bool offers(const sane_options& options, const SANE_Option_Descriptor& d, double value) {
    return options.nearest(d, value) == value;
}

bool usable_from_300dpi(double dpi) { return dpi >= lowest_scan_dpi && dpi <= highest_scan_dpi; }

// The resolution the device offers nearest 600 dpi within 300 to 1200 (the
// higher of two as near); none when it offers nothing there.
std::optional<double> resolution_from_300dpi(const sane_options& options, const SANE_Option_Descriptor& d) {
    // For a range, 600 is fitted into the range; a range of 50..200 gives 200, which falls outside
    // 300..1200, so none is returned.
    if (d.constraint_type != SANE_CONSTRAINT_WORD_LIST) {
        const double dpi = options.nearest(d, chart_dpi);
        return usable_from_300dpi(dpi) ? std::optional<double>(dpi) : std::nullopt;
    }
    std::optional<double> best;
    // Ties go to the higher value: with 300 and 900, both are 300 away, so 900 wins; with 150 and
    // 2400, neither is usable and nothing is returned.
    for (const double dpi : options.listed_numbers(d)) {
        if (!usable_from_300dpi(dpi)) continue;
        const double off = std::fabs(dpi - chart_dpi);
        if (!best || off < std::fabs(*best - chart_dpi) || (off == std::fabs(*best - chart_dpi) && dpi > *best)) {
            best = dpi;
        }
    }
    return best;
}

void choose_resolution(sane_options& options, scan_resolution resolution) {
    const SANE_Option_Descriptor* d = options.find(SANE_NAME_SCAN_RESOLUTION);
    // A device without a settable resolution is left alone; set_up_scan then checks whatever it
    // reads back.
    if (d == nullptr || !options.settable(SANE_NAME_SCAN_RESOLUTION)) return;  // checked once all is set
    if (resolution == scan_resolution::from_300dpi) {
        const std::optional<double> dpi = resolution_from_300dpi(options, *d);
        if (!dpi) {
            throw sane_failure(options.device() + " offers no resolution from 300 to 1200 dpi (it offers " +
                               options.offered(*d) + " dpi); scan the chart on a scanner that does");
        }
        options.set_number(SANE_NAME_SCAN_RESOLUTION, *dpi);
        return;
    }
    // An exact 600 is always preferred, whatever the request.
    if (offers(options, *d, chart_dpi)) {
        options.set_number(SANE_NAME_SCAN_RESOLUTION, chart_dpi);
        return;
    }
    if (resolution == scan_resolution::at_600dpi) {
        throw sane_failure(options.device() + " cannot scan at 600 dpi (it offers " + options.offered(*d) +
                           " dpi); --assume-600dpi scans at the nearest and takes its pixels as 600-dpi pixels");
    }
    // Any other request takes the nearest without complaint, e.g. 300 from a list of 300 and 1200;
    // set_up_scan then records 300.
    options.set_number(SANE_NAME_SCAN_RESOLUTION, options.nearest(*d, chart_dpi));
}

// Where the device takes the sheet's size, the sheet asked for (or the
// largest it takes); within that, the whole area it can scan.
void choose_area(sane_options& options, const scan_request& request) {
    // Only fixed-point page options are set; a requested size of zero or less takes the largest.
    // The page is set before the area because the page size can change the ranges of the corners
    // found below.
    const std::pair<const char*, double> page[] = {{"page-width", request.page_width_mm},
                                                  {"page-height", request.page_length_mm}};
    for (const auto& [name, mm] : page) {
        const SANE_Option_Descriptor* d = options.find(name);
        if (d == nullptr || !options.settable(name) || d->type != SANE_TYPE_FIXED) continue;
        const std::optional<double> most = options.largest(*d);
        if (!most) continue;
        options.set_number(name, mm > 0 ? options.nearest(*d, mm) : *most);
    }
    // Top-left goes to its smallest value and bottom-right to its largest, so the area spans
    // everything the device can scan.
    for (const char* name : {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y}) {
        const SANE_Option_Descriptor* d = options.find(name);
        if (d == nullptr || !options.settable(name)) continue;
        if (const std::optional<double> least = options.smallest(*d)) options.set_number(name, *least);
    }
    for (const char* name : {SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y}) {
        const SANE_Option_Descriptor* d = options.find(name);
        if (d == nullptr || !options.settable(name)) continue;
        if (const std::optional<double> most = options.largest(*d)) options.set_number(name, *most);
    }
}

}  // namespace

// The substring test ignores case, so "ADF Duplex" and "Automatic Document Feeder" match and
// "Flatbed" does not.
bool is_feeder_source(const std::string& source) {
    const std::string s = lower(source);
    return s.find("adf") != std::string::npos || s.find("feeder") != std::string::npos;
}

scan_setup set_up_scan(sane_options& options, const scan_request& request) {
    choose_source(options, request.source);
    choose_gray(options);
    choose_resolution(options, request.resolution);
    choose_area(options, request);
    // User options come after every choice above, which is why the result below is read back
    // rather than taken from those choices.
    for (const auto& [name, value] : request.device_options) options.set(name, value);

    // What the device will really do, once the user's options are in.
    scan_setup setup;
    const std::optional<double> dpi = options.number(SANE_NAME_SCAN_RESOLUTION);
    // from_300dpi accepts a missing resolution, but refuses one the user pushed out of range, e.g.
    // resolution=150.
    if (request.resolution == scan_resolution::from_300dpi) {
        // Without a resolution setting the analysis finds it from the sheet.
        if (dpi && !usable_from_300dpi(*dpi)) {
            throw sane_failure(options.device() + " would scan at " + dpi_text(*dpi) +
                               " dpi; charts are scanned at 300 to 1200 dpi");
        }
    } else if (!dpi) {
        // Only at_600dpi requires a resolution setting; the other requests carry on with dpi 0.
        if (request.resolution == scan_resolution::at_600dpi) {
            throw sane_failure(options.device() +
                               " has no resolution setting; --assume-600dpi takes its pixels as 600-dpi pixels");
        }
    } else if (*dpi != chart_dpi && request.resolution == scan_resolution::at_600dpi) {
        throw sane_failure(options.device() + " would scan at " + dpi_text(*dpi) +
                           " dpi, not 600; --assume-600dpi takes its pixels as 600-dpi pixels");
    }
    // A dpi of 0 means unknown and leaves the resolution to the analysis.
    setup.dpi = dpi.value_or(0);
    const std::optional<std::string> source = options.text(SANE_NAME_SCAN_SOURCE);
    // Decided from the source read back, which the user's options may have changed.
    setup.feeder = source && is_feeder_source(*source);
    return setup;
}

}  // namespace timing_adjust

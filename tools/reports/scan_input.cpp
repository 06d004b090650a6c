#include "scan_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli_failure.h"
#include "decoding_memory.h"
#include "file_name_text.h"
#include "mapped_window.h"
#include "paper_format.h"
#include "pending_temp_files.h"
#include "probe_windows.h"
#include "sheet_finder.h"
#include "stop_signals.h"

namespace timing_adjust {
namespace {

using tovelandrix::host::format_of;
using tovelandrix::host::paper;

// A chart scan covers the whole sheet. Anything much smaller than the
// smaller sheet is another picture, or a scan at a lower resolution; the
// margin leaves room for scans cropped a little inside the sheet.
constexpr double smallest_share_of_sheet = 0.8;

// Kept around each probe window: the edge finder reads the window alone, and
// the margin keeps a finder reading a few pixels more from decoding the scan
// again.
constexpr int probe_window_margin = 16;

void check_sheet_size(int width, int height, const std::string& path, double dpi = 600);

// The copy of standard input while a standard_input_scan lives; set and
// cleared on the main thread before and after any loading.
std::string standard_input_copy;

constexpr const char* standard_input_name = "standard input";

// The file a loader reads for a scan's name.
const std::string& file_of(const std::string& name) {
    return name == "-" && !standard_input_copy.empty() ? standard_input_copy : name;
}

// The scan's name in messages.
std::string shown_name(const std::string& name) {
    return name == "-" && !standard_input_copy.empty() ? standard_input_name : name;
}

// A decoder's message names the file it read; the copy of standard input is
// named as the user named it.
std::string named_as_given(std::string message, const std::string& name) {
    const std::string& file = file_of(name);
    if (file == name) return message;
    for (std::size_t at = message.find(file); at != std::string::npos; at = message.find(file, at)) {
        message.replace(at, file.size(), standard_input_name);
    }
    return message;
}

std::string byte_count_text(unsigned long long bytes) {
    return bytes % (1ull << 30) == 0 ? std::to_string(bytes >> 30) + " GiB" : std::to_string(bytes) + " bytes";
}

std::vector<tovelandrix::host::pixel_rect> probe_window_blocks() {
    std::vector<tovelandrix::host::pixel_rect> blocks;
    for (const tovelandrix::host::probe_window& w : tovelandrix::host::all_probe_windows()) {
        blocks.push_back({w.pixels.x - probe_window_margin, w.pixels.y - probe_window_margin,
                          w.pixels.width + 2 * probe_window_margin, w.pixels.height + 2 * probe_window_margin});
    }
    return blocks;
}

// The pixels the machine-frame test reads in a scan in the machine's frame:
// the first rows, the first columns over the first rows, and the middle of
// every image from the smallest to the largest 600-dpi scan of a sheet.
std::vector<tovelandrix::host::pixel_rect> frame_check_blocks() {
    const auto& a3 = format_of(paper::a3);
    const auto& ledger = format_of(paper::ledger_11x17);
    constexpr int rows = 8;
    constexpr int middle = 128;  // half the middle block the test reads
    const int x0 = static_cast<int>(smallest_share_of_sheet * std::min(a3.width_px, ledger.width_px)) / 2 - middle;
    const int x1 = std::max(a3.width_px, ledger.width_px) / 2 + middle;
    const int y0 = static_cast<int>(smallest_share_of_sheet * std::min(a3.length_px, ledger.length_px)) / 2 - middle;
    const int y1 = std::max(a3.length_px, ledger.length_px) / 2 + middle;
    return {{0, 0, 1 << 20, rows}, {0, 0, rows, 2 * middle}, {x0, y0, x1 - x0, y1 - y0}};
}

// Scanners deliver round resolutions; a file's pixels per metre, or a
// sheet's size, come within a hair of one.
constexpr double usual_resolutions[] = {150, 200, 240, 300, 400, 600, 800, 1200};

double round_resolution(double dpi) {
    for (double u : usual_resolutions) {
        if (std::fabs(dpi - u) <= u * 0.01) return u;
    }
    return std::round(dpi);
}

std::string number_text(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string dpi_range_text() { return std::to_string(lowest_dpi) + " to " + std::to_string(highest_dpi) + " dpi"; }

tovelandrix::host::placement scaled_machine_frame(const tovelandrix::host::gray_image& image, int quarter_turns,
                                                  double dpi) {
    tovelandrix::host::placement p = tovelandrix::host::identity_placement();
    p.quarter_turns = quarter_turns;
    p.image_width = image.width();
    p.image_height = image.height();
    p.scale = dpi / 600.0;
    return p;
}

// The resolution of an engine scan read in the machine's frame, and where it
// came from: the option, the file, the image's size as a paper's size, or
// 600 dpi. The machine-frame test judges the image's size at it.
struct frame_resolution {
    double dpi = 600;
    const char* source = "default";
};

frame_resolution frame_resolution_of(int width, int height, const placement_request& request, double stated_dpi) {
    frame_resolution r;
    const bool across = tovelandrix::host::quarter_turns_of_degrees(request.rotate_deg) % 2 != 0;
    if (request.dpi > 0) {
        r.dpi = request.dpi;
        r.source = "option";
    } else if (stated_dpi > 0) {
        r.dpi = round_resolution(stated_dpi);
        r.source = "file";
    } else {
        const auto size = tovelandrix::host::paper_of_sheet(across ? height : width, across ? width : height);
        if (size.fits) {
            r.dpi = round_resolution(size.dpi);
            r.source = "image size";
        }
    }
    return r;
}

// The image itself is the machine frame: the resolution from the option,
// the file, the image's size as a paper's size, or 600 dpi.
scan_placement machine_frame_placement(const tovelandrix::host::gray_image& image, const std::string& name,
                                       const placement_request& request, double stated_dpi) {
    scan_placement placed;
    placed.rotate_deg = request.rotate_deg;
    const int turns = tovelandrix::host::quarter_turns_of_degrees(request.rotate_deg);
    const bool across = turns % 2 != 0;
    const frame_resolution resolution = frame_resolution_of(image.width(), image.height(), request, stated_dpi);
    placed.dpi = resolution.dpi;
    placed.dpi_source = resolution.source;
    check_sheet_size(across ? image.height() : image.width(), across ? image.width() : image.height(), name,
                     placed.dpi);
    if (placed.dpi != 600 || turns != 0) placed.where = scaled_machine_frame(image, turns, placed.dpi);
    return placed;
}

// Whether the image is its paper's size at the resolution it would be read
// at in the machine's frame: no crop of the sheet and no bed around it.
tovelandrix::host::paper_size_fit fit_to_paper_size(int width, int height, const placement_request& request,
                                                    double stated_dpi) {
    return tovelandrix::host::fit_to_paper_size(width, height,
                                                frame_resolution_of(width, height, request, stated_dpi).dpi,
                                                tovelandrix::host::quarter_turns_of_degrees(request.rotate_deg));
}

// The resolution at which an image in which no sheet was placed is judged
// against its paper: the frame's, or, where nothing states one and the
// image's size is no paper's, the scanner's usual resolution at which one
// extent is a paper's and the other within a fifth short of it (a scan cut
// on one side, which the paper's proportions no longer give).
double crop_resolution(int width, int height, const placement_request& request, double stated_dpi) {
    const frame_resolution frame = frame_resolution_of(width, height, request, stated_dpi);
    if (std::strcmp(frame.source, "default") != 0) return frame.dpi;
    const int turns = tovelandrix::host::quarter_turns_of_degrees(request.rotate_deg);
    for (const double dpi : usual_resolutions) {
        const auto fit = tovelandrix::host::fit_to_paper_size(width, height, dpi, turns);
        if (fit.larger || fit.shorter == fit.narrower) continue;
        const bool across = turns % 2 != 0;
        const double extent = fit.shorter ? (across ? width : height) : (across ? height : width);
        for (const paper p : {paper::a3, paper::ledger_11x17}) {
            const auto& f = format_of(p);
            const double full = (fit.shorter ? f.length_mm : f.width_mm) / 25.4 * dpi;
            const double other = (fit.shorter ? f.width_mm : f.length_mm) / 25.4 * dpi;
            const double matched = fit.shorter ? (across ? height : width) : (across ? width : height);
            if (extent >= 0.8 * full && std::fabs(matched - other) <= std::max(2.5, 0.25 * dpi / 25.4)) return dpi;
        }
    }
    return frame.dpi;
}

[[noreturn]] void refuse(const std::string& name, const std::string& what) { throw usage_failure(tovelandrix::host::file_name_text(name) + ": " + what); }

std::string cut_off_text(tovelandrix::host::sheet_edge edge) {
    const std::string side = edge == tovelandrix::host::sheet_edge::none
                                 ? "an edge"
                                 : std::string("the ") + tovelandrix::host::sheet_edge_name(edge) + " edge";
    return side + " of the sheet is not in the scan (cropped by the scanner?): scan the whole sheet with a margin "
                  "around it";
}

// The sheet found on a scan of a bed, or one line saying why not.
// rows: the finder's rows of the image, gathered while it was decoded;
// without them the image is read for them.
scan_placement sheet_placement(const tovelandrix::host::gray_image& image, const std::string& name,
                               const placement_request& request, double stated_dpi,
                               const tovelandrix::host::sheet_rows* rows = nullptr) {
    using tovelandrix::host::sheet_status;
    tovelandrix::host::sheet_search search;
    search.quarter_turns = tovelandrix::host::quarter_turns_of_degrees(request.rotate_deg);
    const tovelandrix::host::sheet_finding sheet =
        rows != nullptr ? rows->find(search) : tovelandrix::host::find_sheet(image, search);
    const double judged_dpi = crop_resolution(image.width(), image.height(), request, stated_dpi);
    const auto size = tovelandrix::host::fit_to_paper_size(image.width(), image.height(), judged_dpi,
                                                           search.quarter_turns);
    if (sheet.status == sheet_status::no_edges && (size.shorter || size.narrower) && !size.larger) {
        // No edge at all in an image smaller than a sheet: far smaller is no
        // chart scan at all, which says more than a side cut off.
        const bool across = search.quarter_turns % 2 != 0;
        check_sheet_size(across ? image.height() : image.width(), across ? image.width() : image.height(), name,
                         judged_dpi);
    }
    switch (sheet.status) {
    case sheet_status::found:
        break;
    case sheet_status::no_edges:
        // Paper to every border of an image smaller than its paper: a scan
        // trimmed into the sheet. Of the two sides across the short extent,
        // the one whose border shows no edge of the sheet was cut; when
        // neither or both do, the top (or the rear), where a scan begins.
        // An image beyond its paper anywhere holds more than a sheet.
        if ((size.shorter || size.narrower) && !size.larger) {
            using tovelandrix::host::sheet_edge;
            const auto seen = [&](sheet_edge e) { return sheet.edge_at_border[static_cast<std::size_t>(e)]; };
            const sheet_edge first = size.shorter ? sheet_edge::top : sheet_edge::rear;
            const sheet_edge second = size.shorter ? sheet_edge::bottom : sheet_edge::front;
            refuse(name, cut_off_text(seen(first) && !seen(second) ? second : first));
        }
        refuse(name, "no sheet edges found in an image that is not its paper's size (a closed white lid?): scan "
                     "with the lid open or with a dark sheet behind the chart, or give --frame machine if the image "
                     "is the machine's frame after all");
    case sheet_status::cut_off:
        refuse(name, cut_off_text(sheet.cut));
    case sheet_status::not_flat:
        refuse(name, "the sheet is not flat on the glass, or seen in perspective (a photograph?): scan it on a "
                     "scanner");
    case sheet_status::tilted:
        refuse(name, "the sheet lies tilted by " + number_text(std::fabs(sheet.angle) * 180 / M_PI, "%.1f") +
                         " degrees, more than " + number_text(search.max_tilt_deg, "%g") +
                         ": straighten it on the bed and scan again");
    case sheet_status::landscape:
        refuse(name, "the sheet lies across the image (landscape): analyse it with --rotate 90 or --rotate 270");
    }
    scan_placement placed;
    placed.sheet_found = true;
    placed.rotate_deg = request.rotate_deg;
    const std::string size_text =
        number_text(sheet.width_px, "%.0f") + " x " + number_text(sheet.height_px, "%.0f") + " pixels";
    if (request.dpi > 0) {
        if (!tovelandrix::host::paper_of_sheet(sheet.width_px, sheet.height_px, request.dpi).fits) {
            refuse(name, "the sheet found (" + size_text + ") fits neither paper at " + std::to_string(request.dpi) +
                             " dpi (--dpi)");
        }
        placed.dpi = request.dpi;
        placed.dpi_source = "option";
    } else if (stated_dpi > 0 && tovelandrix::host::paper_of_sheet(sheet.width_px, sheet.height_px, stated_dpi).fits) {
        placed.dpi = round_resolution(stated_dpi);
        placed.dpi_source = "file";
    } else {
        const auto size = tovelandrix::host::paper_of_sheet(sheet.width_px, sheet.height_px);
        if (!size.fits) {
            refuse(name, "the sheet found (" + size_text + ") fits neither paper at any resolution from " +
                             dpi_range_text());
        }
        placed.dpi = round_resolution(size.dpi);
        placed.dpi_source = "sheet";
    }
    placed.where = tovelandrix::host::placement_of_sheet(sheet, search, image.width(), image.height(),
                                                         placed.dpi / 600.0);
    const auto corners = tovelandrix::host::sheet_corners_in_image(sheet, search, image.width(), image.height());
    placed.sheet_corners.assign(corners.begin(), corners.end());
    return placed;
}

bool in_machine_frame(const tovelandrix::host::gray_image& image, const placement_request& request,
                      double stated_dpi) {
    if (request.machine_frame) return true;
    return tovelandrix::host::check_machine_frame(
               image, frame_resolution_of(image.width(), image.height(), request, stated_dpi).dpi,
               tovelandrix::host::quarter_turns_of_degrees(request.rotate_deg))
        .in_frame;
}

// The scan pixels the probe windows of every table and row read when mapped
// through the placement, with the margin kept around each.
std::vector<tovelandrix::host::pixel_rect> mapped_window_blocks(const tovelandrix::host::placement& where, int width,
                                                                int height) {
    std::vector<tovelandrix::host::pixel_rect> blocks;
    for (const tovelandrix::host::probe_window& w : tovelandrix::host::all_probe_windows()) {
        const tovelandrix::host::pixel_rect grown{w.pixels.x - probe_window_margin, w.pixels.y - probe_window_margin,
                                                  w.pixels.width + 2 * probe_window_margin,
                                                  w.pixels.height + 2 * probe_window_margin};
        const tovelandrix::host::pixel_rect reach = tovelandrix::host::mapped_window_reach(where, grown, width, height);
        if (reach.width > 0 && reach.height > 0) blocks.push_back(reach);
    }
    return blocks;
}

// Gathers the sheet finder's rows of a scan while it is decoded: of a scan
// that cannot be in the machine's frame (not its paper's size at the
// resolution it is read at; none under --frame machine), or of any scan
// once watch_any() was called.
class sheet_watch final : public tovelandrix::host::row_observer {
public:
    explicit sheet_watch(const placement_request& request) : request_(request) {}
    void watch_any() { any_ = true; }
    bool watch(int width, int height, double stated_dpi) override {
        rows_.reset();
        seen_ = 0;
        seen_columns_ = 0;
        if (request_.machine_frame) return false;
        if (!any_ && fit_to_paper_size(width, height, request_, stated_dpi).paper_size) return false;
        rows_.emplace(width, height);
        return true;
    }
    void row(int y, const std::uint8_t* pixels) override {
        rows_->add_row(y, pixels);
        ++seen_;
    }
    // A scan whose file holds it turned a quarter is seen a column at a time.
    bool takes_columns() const override { return true; }
    void column(int x, const std::uint8_t* pixels) override {
        rows_->add_column(x, pixels);
        ++seen_columns_;
    }
    // Every row, or every column, was seen.
    bool complete() const { return rows_ && (seen_ == rows_->height() || seen_columns_ == rows_->width()); }
    const tovelandrix::host::sheet_rows* rows() const { return complete() ? &*rows_ : nullptr; }
    void release() { rows_.reset(); }

private:
    const placement_request& request_;
    bool any_ = false;
    std::optional<tovelandrix::host::sheet_rows> rows_;
    int seen_ = 0;
    int seen_columns_ = 0;
};

// What one decoding of a scan keeps and does besides.
struct scan_decoding {
    std::vector<tovelandrix::host::pixel_rect> kept;  // all pixels when empty
    tovelandrix::host::row_observer* observer = nullptr;
    bool data_checked = false;  // an earlier decoding read the file to its end
    unsigned long long keep_whole_up_to = 0;  // a plane this small is kept whole all the same
};

// The CPU time every decoding of one analysis's scan draws on: each load
// here, and each decoding again of what a load did not keep.
using analysis_budget = std::shared_ptr<tovelandrix::host::cpu_budget>;
analysis_budget new_analysis_budget() { return std::make_shared<tovelandrix::host::cpu_budget>(); }

// One decoding of a scan at the resolution it states (or at the one given,
// dpi_given); stated_dpi is set to what the file states. Every decoding of a
// scan, the first and any again for pixels outside those kept, reads it so.
std::shared_ptr<const tovelandrix::host::gray_image> decode_scan(const std::string& path, int page, bool dpi_given,
                                                                 scan_decoding decoding, double& stated_dpi,
                                                                 const analysis_budget& budget) {
    tovelandrix::host::image_load_options options;
    options.budget = budget;
    options.any_resolution = true;
    options.assume_600dpi = dpi_given;
    options.page = page;
    options.keep_only = std::move(decoding.kept);
    options.observe_rows = decoding.observer;
    options.data_checked = decoding.data_checked;
    options.keep_whole_up_to = decoding.keep_whole_up_to;
    try {
        auto image = tovelandrix::host::load_gray_image(file_of(path), options);
        stated_dpi = image->stated_dpi();
        return image;
    } catch (const tovelandrix::host::image_load_error& e) {
        throw usage_failure(named_as_given(e.what(), path));
    }
}

}  // namespace

double scan_placement::offset_x_mm() const { return where.corner.x / dpi * 25.4; }
double scan_placement::offset_y_mm() const { return where.corner.y / dpi * 25.4; }
double scan_placement::angle_mrad() const { return where.angle * 1000; }

scan_placement place_engine_image(const tovelandrix::host::gray_image& image, const std::string& name,
                                  const placement_request& request, double stated_dpi) {
    return in_machine_frame(image, request, stated_dpi) ? machine_frame_placement(image, name, request, stated_dpi)
                                                         : sheet_placement(image, name, request, stated_dpi);
}

placed_scan load_engine_scan(const std::string& path, const placement_request& request, int page,
                             bool windows_only, bool whole_if_small) {
    double stated_dpi = 0;
    sheet_watch watch(request);
    const analysis_budget budget = new_analysis_budget();
    auto load = [&](scan_decoding decoding) {
        return decode_scan(path, page, request.dpi > 0, std::move(decoding), stated_dpi, budget);
    };
    placed_scan scan;
    std::vector<tovelandrix::host::pixel_rect> first_kept;
    if (windows_only) {
        first_kept = probe_window_blocks();
        for (const auto& b : frame_check_blocks()) first_kept.push_back(b);
    }
    // A decoding that keeps the windows also gathers the sheet finder's rows
    // of a scan that cannot be in the machine's frame (not its paper's
    // size): its sheet is found without decoding it whole.
    scan.image = load({first_kept, windows_only ? &watch : nullptr, false,
                       windows_only && whole_if_small ? whole_plane_limit : 0});
    // A scan held whole after all (small enough, or decoded whole anyway) is
    // read as it is, its sheet found on the plane.
    if (scan.image->plane() != nullptr) {
        windows_only = false;
        watch.release();
    }
    const std::string name = shown_name(path);
    const bool in_frame = !watch.complete() && in_machine_frame(*scan.image, request, stated_dpi);
    if (in_frame) {
        scan.placement = machine_frame_placement(*scan.image, name, request, stated_dpi);
    } else {
        if (windows_only && !watch.complete()) {
            // Found a scan of a bed only by looking: decode it again for the
            // finder's rows alone (a scan whose rows are read from its file
            // is read for them instead).
            watch.watch_any();
            scan.image = load({{{0, 0, 1, 1}}, &watch});
        }
        scan.placement = sheet_placement(*scan.image, name, request, stated_dpi, watch.rows());
        watch.release();
    }
    // Windows read elsewhere than the machine frame's pixels: decode once
    // more, keeping the pixels the mapped windows read, up to the last row
    // they read (the decodings before read the file to its end).
    if (windows_only && !scan.placement.where.is_identity()) {
        scan.image = load({mapped_window_blocks(scan.placement.where, scan.image->width(), scan.image->height()),
                           nullptr, true});
    }
    return scan;
}

scan_placement place_dp_image(const tovelandrix::host::gray_image& image, const std::string& name, int dpi,
                              double stated_dpi) {
    placement_request request;
    request.dpi = dpi;
    return machine_frame_placement(image, name, request, stated_dpi);
}

placed_scan load_dp_scan(const std::string& path, int dpi, int page, bool windows_only, bool whole_if_small) {
    double stated_dpi = 0;
    const analysis_budget budget = new_analysis_budget();
    auto load = [&](scan_decoding decoding) {
        return decode_scan(path, page, dpi > 0, std::move(decoding), stated_dpi, budget);
    };
    placed_scan scan;
    scan.image = load({windows_only ? probe_window_blocks() : std::vector<tovelandrix::host::pixel_rect>{}, nullptr,
                       false, windows_only && whole_if_small ? whole_plane_limit : 0});
    if (scan.image->plane() != nullptr) windows_only = false;
    scan.placement = place_dp_image(*scan.image, shown_name(path), dpi, stated_dpi);
    // The kept blocks are the windows' places at 600 dpi: at another
    // resolution decode again, keeping where the scaled windows read, up to
    // the last row they read.
    if (windows_only && !scan.placement.where.is_identity()) {
        scan.image = load({mapped_window_blocks(scan.placement.where, scan.image->width(), scan.image->height()),
                           nullptr, true});
    }
    return scan;
}

unsigned long long scan_decoding_need(const std::string& name) {
    return tovelandrix::host::decoding_memory_need(file_of(name));
}

std::shared_ptr<const tovelandrix::host::gray_image> load_scan(const std::string& path, bool assume_600dpi, int page,
                                                               bool windows_only) {
    std::shared_ptr<const tovelandrix::host::gray_image> image;
    try {
        tovelandrix::host::image_load_options options;
        options.assume_600dpi = assume_600dpi;
        options.page = page;
        if (windows_only) options.keep_only = probe_window_blocks();
        image = tovelandrix::host::load_gray_image(file_of(path), options);
    } catch (const tovelandrix::host::image_load_error& e) {
        throw usage_failure(named_as_given(e.what(), path));
    }
    check_scan_size(*image, shown_name(path));
    return image;
}

standard_input_scan::standard_input_scan() {
    if (::isatty(STDIN_FILENO) == 1) {
        throw usage_failure("standard input is a terminal; pipe a scan into it (for example scanimage --format=png | ...)");
    }
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string pattern =
        std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/timing-adjust-stdin.tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    tovelandrix::host::remove_pending_temp_files_on_stop();
    int fd = -1;
    {
        const tovelandrix::host::stop_signals_held held;
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) slot_ = tovelandrix::host::register_pending_temp_file(name.data());
    }
    if (fd < 0) throw usage_failure("cannot keep standard input in " + tovelandrix::host::file_name_text(pattern) + ": " + std::strerror(errno));
    path_ = name.data();
    const auto fail = [&](const std::string& why) {
        ::close(fd);
        ::unlink(path_.c_str());
        tovelandrix::host::unregister_pending_temp_file(slot_);
        throw usage_failure(why);
    };
    unsigned long long total = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(std::string("cannot read standard input: ") + std::strerror(errno));
        }
        total += static_cast<unsigned long long>(r);
        if (total > standard_input_limit) {
            fail("standard input: more than " + byte_count_text(standard_input_limit) +
                 ", the most read of a scan from standard input; save it to a file");
        }
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(r - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                fail("cannot keep standard input in " + tovelandrix::host::file_name_text(path_) + ": " + std::strerror(errno));
            }
            done += w;
        }
    }
    if (total == 0) fail("standard input: empty; no scan was piped into it");
    if (::close(fd) != 0) fail("cannot keep standard input in " + tovelandrix::host::file_name_text(path_) + ": " + std::strerror(errno));
    standard_input_copy = path_;
}

standard_input_scan::~standard_input_scan() {
    standard_input_copy.clear();
    ::unlink(path_.c_str());
    tovelandrix::host::unregister_pending_temp_file(slot_);
}

std::unique_ptr<standard_input_scan> read_standard_input_if_named(const std::vector<std::string>& names,
                                                                  const std::string& command) {
    const auto count = std::count(names.begin(), names.end(), std::string("-"));
    if (count == 0) return nullptr;
    if (count > 1) {
        throw usage_failure(command + ": - (standard input) is named " + std::to_string(count) +
                            " times; standard input can be read only once");
    }
    return std::make_unique<standard_input_scan>();
}

void check_scan_size(const tovelandrix::host::gray_image& image, const std::string& path) {
    check_sheet_size(image.width(), image.height(), path);
}

namespace {

void check_sheet_size(int width, int height, const std::string& path, double dpi) {
    const auto& a3 = format_of(paper::a3);
    const auto& ledger = format_of(paper::ledger_11x17);
    const double share = smallest_share_of_sheet * dpi / 600;
    const int min_w = static_cast<int>(std::ceil(share * std::min(a3.width_px, ledger.width_px)));
    const int min_h = static_cast<int>(std::ceil(share * std::min(a3.length_px, ledger.length_px)));
    if (width < min_w || height < min_h) {
        throw usage_failure(tovelandrix::host::file_name_text(path) + ": image of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is too small for a " + std::to_string(std::lround(dpi)) +
                            "-dpi scan of a chart sheet (at least " +
                            std::to_string(min_w) + " x " + std::to_string(min_h) + " pixels)");
    }
}

}  // namespace

}  // namespace timing_adjust

/*
 * Adds the --scan family of options to a subcommand and scans one page per name through a single
 * scanner_connection. scan_charts first turns the options into a scan_request, splits each
 * --device-option and settles every save path, so a malformed option or a bad file name fails
 * before the device is opened. Each page is then scanned, given its stated dpi, written as PNG
 * through an output_file that is committed only after an interrupt check, and size-checked unless
 * the resolution is from_300dpi. An interruption is rethrown naming the pages already saved, which
 * stay on disk.
 */
#include "device_scan.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "file_name_text.h"
#include "output_file.h"
#include "cli_failure.h"
#include "png_writer.h"
#include "loaded_scanner.h"
#include "scan_input.h"

namespace timing_adjust {
namespace {

using tovelandrix::host::gray_image;

// Splits at the first '=', so the value may itself hold '=' and may be empty. Example:
// 'mode=Gray=x' gives mode and Gray=x, and 'a=' gives a and an empty value; a missing '=' or a
// leading one (no name) is a usage failure.
std::pair<std::string, std::string> split_device_option(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw usage_failure("--device-option takes NAME=VALUE, not '" + text + "'");
    }
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// Compares the last four characters without regard to case, so scan.PNG passes; a path shorter
// than four characters never does.
bool ends_with_png(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png";
}

// symlink_status is used so that a dangling symlink still counts as a taken name; an error leaves
// a status of unknown type, which exists reads as absent.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A path that does not exist makes equivalent report an error, so this answers false for it; that
// is why save_paths also compares the two names as text.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// scan-20261213-143012.png in the current folder (with -reference and
// -target for two pages); a name already taken gets -2, -3... so that no
// earlier scan is replaced.
std::vector<std::string> default_save_paths(const std::vector<std::string>& page_names) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "scan-%Y%m%d-%H%M%S", &local);
    // Tries the bare stamp, then -2, -3 and so on, until no path of the whole set exists; the
    // pages move together, so if either page name is taken, both take the next number. Example:
    // two pages at a taken stamp give scan-...-2-reference.png and scan-...-2-target.png.
    for (int n = 1;; ++n) {
        const std::string base = std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n));
        std::vector<std::string> paths;
        paths.reserve(page_names.size());
        for (const std::string& page : page_names) {
            std::string path = base;
            // A single page gets no page suffix, only the stamp.
            if (page_names.size() > 1) path.append("-").append(page);
            paths.push_back(path.append(".png"));
        }
        if (std::none_of(paths.begin(), paths.end(), exists)) return paths;
    }
}

std::vector<std::string> save_paths(const device_scan_options& o, const std::vector<std::string>& page_names,
                                    const std::vector<std::pair<std::string, std::string>>& device_options) {
    // Names given with --save-scan are used as they stand; only when none are given are defaults
    // made, and those always match the page count.
    std::vector<std::string> paths = o.save_scan.empty() ? default_save_paths(page_names) : o.save_scan;
    if (paths.size() != page_names.size()) {
        throw usage_failure("--save-scan takes " + std::to_string(page_names.size()) + " file names");
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!ends_with_png(paths[i])) throw usage_failure("--save-scan " + tovelandrix::host::file_name_text(paths[i]) + ": scans are saved as .png");
        // Each path is compared with every earlier one, both as text and as the same file on disk,
        // so two spellings of one existing file are caught too.
        for (std::size_t j = 0; j < i; ++j) {
            if (paths[i] == paths[j] || same_file(paths[i], paths[j])) {
                throw usage_failure("--save-scan names " + tovelandrix::host::file_name_text(paths[i]) + " for two scans");
            }
        }
        // A file the device reads from (the pnm backend's filename) is an
        // input, never an output.
        for (const auto& option : device_options) {
            // Every option value is checked as a path, whatever the option's name; a value that
            // names no existing file never matches.
            if (same_file(option.second, paths[i])) {
                throw usage_failure(tovelandrix::host::file_name_text(paths[i]) + " is what " + o.device + " reads (" + option.first +
                                    "); it cannot be the saved scan");
            }
        }
    }
    return paths;
}

// Waits for Enter on the terminal; Ctrl-C ends the wait.
void wait_for_enter(const scanner_connection& scanner, const std::string& page, const std::string& device) {
    std::cerr << "Put the " << page << " chart on " << device << " and press Enter (Ctrl-C stops) " << std::flush;
    for (;;) {
        char c = 0;
        // Reads one byte at a time straight from the descriptor; any characters typed before the
        // newline are skipped.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1 && c == '\n') return;
        if (n == 1) continue;
        // A read cut short by a signal checks the scanner's interrupt state, which throws once
        // SIGINT or SIGTERM has arrived; any other signal resumes the wait.
        if (n < 0 && errno == EINTR) {
            std::cerr << '\n';
            scanner.check_interrupt();
            continue;
        }
        // End of input (n == 0) or any read error other than EINTR ends the wait with a usage
        // failure naming the page.
        std::cerr << '\n';
        std::string why = "standard input ended before the ";
        why.append(page).append(" chart was put on ").append(device);
        throw usage_failure(why);
    }
}

std::shared_ptr<const gray_image> save_page(const scanner_connection& scanner, scanned_page page,
                                            const std::string& path) {
    std::shared_ptr<gray_image> image;
    try {
        // A page that from_pixels refuses with invalid_argument becomes a one-line usage failure.
        image = gray_image::from_pixels(page.width, page.height, std::move(page.pixels));
    } catch (const std::invalid_argument& e) {
        throw usage_failure("the page scanned is unusable: " + std::string(e.what()));
    }
    // The page states the resolution its saved file states.
    image->set_stated_dpi(page.dpi);
    tovelandrix::host::output_file out(path);
    tovelandrix::host::write_gray_png(*image, page.dpi, out);
    // Stopped while writing: the temporary file goes with out.
    scanner.check_interrupt();
    // The interrupt check comes before commit, so a page stopped while being written never appears
    // at path.
    out.commit();
    return image;
}

}  // namespace

void add_device_scan_options(CLI::App* sub, device_scan_options& o, int pages,
                             const std::vector<CLI::Option*>& file_options) {
    CLI::Option* scan = sub->add_option("--scan", o.device,
                                        "Scan the chart" + std::string(pages == 1 ? "" : "s") +
                                            " on this SANE device (see timing-adjust scanners) instead of reading files");
    // Each file positional stops being required and is excluded by --scan, so files and a device
    // cannot both be given; the run function must still reject a call that gives neither.
    for (CLI::Option* file : file_options) {
        file->required(false);
        scan->excludes(file);
    }
    sub->add_option("--source", o.source, "The device's source to scan from, e.g. Flatbed or ADF")->needs(scan);
    // take_all keeps the values of every occurrence in order, so repeated options are applied one
    // after the other.
    sub->add_option("--device-option", o.device_options,
                    "A device option NAME=VALUE set after the command's own settings (repeatable)")
        ->needs(scan)
        ->take_all();
    const std::string save_help =
        pages == 1 ? "Save the scan as this PNG (default scan-DATE-TIME.png in the current folder)"
                   : "Save the two scans as these PNGs (default scan-DATE-TIME-reference.png and "
                     "scan-DATE-TIME-target.png in the current folder)";
    // expected(pages) makes --save-scan take exactly one name per page; save_paths checks the
    // count again for the names it receives.
    sub->add_option("--save-scan", o.save_scan, save_help)->needs(scan)->expected(pages);
}

std::vector<scanned_chart> scan_charts(const device_scan_options& o, scan_resolution resolution,
                                       const std::vector<std::string>& page_names, double page_width_mm,
                                       double page_length_mm) {
    scan_request request;
    request.device = o.device;
    request.source = o.source;
    request.resolution = resolution;
    request.page_width_mm = page_width_mm;
    request.page_length_mm = page_length_mm;
    for (const std::string& option : o.device_options) request.device_options.push_back(split_device_option(option));
    // The paths are settled here, before the connection opens, and they see the split options so
    // that a file the device reads is refused as an output.
    const std::vector<std::string> paths = save_paths(o, page_names, request.device_options);

    std::vector<scanned_chart> charts;
    try {
        // One connection serves every page and is closed when the try block is left, on a throw as
        // well as normally.
        scanner_connection scanner(request);
        for (std::size_t i = 0; i < page_names.size(); ++i) {
            // The prompt comes only before the second and later pages, only on a device without a
            // feeder, and only when standard input is a terminal; otherwise pages are scanned one
            // after the other with no wait.
            if (i > 0 && !scanner.feeds_pages() && ::isatty(STDIN_FILENO) == 1) {
                wait_for_enter(scanner, page_names[i], o.device);
            }
            auto image = save_page(scanner, scanner.scan_page(), paths[i]);
            // A scan at another resolution is placed, and checked, as its file would be.
            if (resolution != scan_resolution::from_300dpi) check_scan_size(*image, paths[i]);
            charts.push_back({paths[i], std::move(image)});
        }
    } catch (const interrupted_failure& e) {
        std::string kept;
        for (const scanned_chart& c : charts) kept += (kept.empty() ? "" : ", ") + c.saved_path;
        throw interrupted_failure(std::string(e.what()) + (kept.empty() ? "; nothing saved" : "; kept " + kept),
                                  e.signal_number());
    }
    return charts;
}

}  // namespace timing_adjust

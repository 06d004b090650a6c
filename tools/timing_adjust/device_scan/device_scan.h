// Charts scanned straight from a scanner (--scan DEVICE): each page is saved
// as a PNG before it is analysed, then analysed as the file would be.
#ifndef TIMING_ADJUST_DEVICE_SCAN_H
#define TIMING_ADJUST_DEVICE_SCAN_H

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "gray_image.h"
#include "scanner_module.h"

namespace timing_adjust {

struct device_scan_options {
    std::string device;                       // empty: the scans come from files
    std::string source;                       // --source
    std::vector<std::string> device_options;  // --device-option NAME=VALUE, in order
    std::vector<std::string> save_scan;       // --save-scan, one file per page
};

// Adds --scan, --source, --device-option and --save-scan (taking pages
// file names) to a subcommand; file_options are the positionals that
// --scan replaces.
void add_device_scan_options(CLI::App* sub, device_scan_options& o, int pages,
                             const std::vector<CLI::Option*>& file_options);

struct scanned_chart {
    std::string saved_path;  // where the page was saved; the analysis names it
    std::shared_ptr<const tovelandrix::host::gray_image> image;
};

// Scans one page per name ("reference", "target") on one open device:
// from a feeder one sheet after the other, from the platen with a prompt
// before each further page when standard input is a terminal, at the
// resolution asked for (a page scanned at 600 dpi, or taken as such, is
// checked to be large enough for a chart). A sheet size in mm (0: none) goes
// to devices that take one. Throws usage_failure or interrupted_failure with
// one line; every page saved before stays.
std::vector<scanned_chart> scan_charts(const device_scan_options& o, scan_resolution resolution,
                                       const std::vector<std::string>& page_names, double page_width_mm = 0,
                                       double page_length_mm = 0);

}  // namespace timing_adjust

#endif

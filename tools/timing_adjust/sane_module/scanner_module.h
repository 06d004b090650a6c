// Scanning through SANE as a module that the program loads only when it
// scans: libsane and the backends' libraries behind it then cost nothing at
// start-up for the runs that read files.
//
// The module and the program that loads it come from the same build; the
// entry point hands over a table whose build tag must match the program's.
// No exception crosses the table: every call answers a status and, when it
// failed, one line saying what went wrong (module_status.h).
#ifndef TIMING_ADJUST_SCANNER_MODULE_H
#define TIMING_ADJUST_SCANNER_MODULE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "module_status.h"

namespace timing_adjust {

// failed: no SANE, no such device, busy, an option it cannot take, a
// jam...; interrupted: SIGINT or SIGTERM arrived, and the device has been
// cancelled.
using tovelandrix::host::module_status;

struct scanner_device {
    std::string name;  // what --scan takes
    std::string vendor;
    std::string model;
    std::string type;
};

// The resolution a chart is scanned at.
enum class scan_resolution {
    at_600dpi,       // 600 dpi, or the device is refused
    nearest_600dpi,  // 600 dpi or the nearest the device offers, its pixels taken as 600-dpi pixels
    from_300dpi,     // the resolution offered nearest 600 dpi, from 300 to 1200 dpi; the file states it
};

struct scan_request {
    std::string device;
    std::string source;  // empty: the device's current source
    scan_resolution resolution = scan_resolution::at_600dpi;
    // The sheet's size in mm where the device takes one (page-width and
    // page-height); 0: the largest the device takes.
    double page_width_mm = 0;
    double page_length_mm = 0;
    // NAME=VALUE pairs set after the command's own settings, in order.
    std::vector<std::pair<std::string, std::string>> device_options;
};

// One page as the device delivered it: 8-bit gray, row after row.
struct scanned_page {
    int width = 0;
    int height = 0;
    double dpi = 0;  // the resolution the device scanned at
    std::vector<std::uint8_t> pixels;
};

struct scanner_session;

struct scanner_module_api {
    const char* build_tag;
    // The devices SANE finds (none is not a failure).
    module_status (*list_devices)(std::vector<scanner_device>* devices, std::string* error);
    // Starts SANE, opens the device and sets it up for 600-dpi 8-bit gray
    // over its largest area; installs the SIGINT and SIGTERM handlers that
    // cancel a running scan. On failure nothing is left open.
    module_status (*open)(const scan_request& request, scanner_session** session, std::string* error);
    // Whether the device feeds its pages itself (a document feeder).
    bool (*feeds_pages)(const scanner_session* session);
    // Scans one page; with a feeder, each call takes the next sheet.
    module_status (*scan_page)(scanner_session* session, scanned_page* page, std::string* error);
    // SIGINT or SIGTERM once it has arrived during the session, else 0.
    int (*interrupted)(const scanner_session* session);
    // Cancels, closes the device, ends SANE and puts the signal handlers
    // back as they were. Takes a null session.
    void (*close)(scanner_session* session);
};

// The name of the entry point, an extern "C" function taking nothing and
// returning const scanner_module_api*.
constexpr const char* scanner_module_entry = "tovelandrix_scanner_module_api";

}  // namespace timing_adjust

#endif

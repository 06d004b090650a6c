// Scanning through the scanner module, loaded the first time a device is
// listed or opened.
#ifndef TIMING_ADJUST_LOADED_SCANNER_H
#define TIMING_ADJUST_LOADED_SCANNER_H

#include <string>
#include <vector>

#include "scanner_module.h"

namespace timing_adjust {

// The devices SANE finds. Throws usage_failure with one line when the
// module or SANE cannot be used.
std::vector<scanner_device> list_scanner_devices();

// An open device, set up for chart scans, with Ctrl-C cancelling a scan
// until it is closed. Every failure throws usage_failure with one line; an
// interruption throws interrupted_failure.
class scanner_connection {
public:
    explicit scanner_connection(const scan_request& request);
    ~scanner_connection();
    scanner_connection(const scanner_connection&) = delete;
    scanner_connection& operator=(const scanner_connection&) = delete;

    bool feeds_pages() const;
    scanned_page scan_page();
    // Throws interrupted_failure once SIGINT or SIGTERM has arrived.
    void check_interrupt() const;

private:
    // Throws what a status of the module stands for.
    void check(module_status status, const std::string& error) const;

    const scanner_module_api& api_;
    std::string device_;
    scanner_session* session_ = nullptr;
};

}  // namespace timing_adjust

#endif

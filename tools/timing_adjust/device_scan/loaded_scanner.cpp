/*
 * Forwards device listing, opening, scanning and closing to the scanner module's function table,
 * which module_api loads once on first use. A scanner_connection holds the session that open fills
 * in and closes it in its destructor. Each module status goes through check, which turns an
 * interruption into interrupted_failure and any other failure into usage_failure.
 */
#include "loaded_scanner.h"

#include "cli_failure.h"
#include "command_modules.h"
#include "loadable_module.h"

namespace timing_adjust {
namespace {

const scanner_module_api& module_api() {
    // Once, whatever the threads.
    static const tovelandrix::host::loadable_module m("scanner", scanner_module_file, scanner_module_entry);
    const scanner_module_api* api = m.table<scanner_module_api>();
    // A module that cannot be loaded throws on every call, with the loader's own message, since
    // the static is not retried.
    if (api == nullptr) throw usage_failure(m.failure());
    return *api;
}

}  // namespace

std::vector<scanner_device> list_scanner_devices() {
    std::vector<scanner_device> devices;
    std::string error;
    tovelandrix::host::rethrow_module_failure<usage_failure>(module_api().list_devices(&devices, &error), error);
    return devices;
}

scanner_connection::scanner_connection(const scan_request& request) : api_(module_api()), device_(request.device) {
    std::string error;
    // A failed open throws from the constructor, so the destructor, and with it close, does not
    // run for that object.
    check(api_.open(request, &session_, &error), error);
}

scanner_connection::~scanner_connection() { api_.close(session_); }

bool scanner_connection::feeds_pages() const { return api_.feeds_pages(session_); }

scanned_page scanner_connection::scan_page() {
    scanned_page page;
    std::string error;
    check(api_.scan_page(session_, &page, &error), error);
    return page;
}

void scanner_connection::check(module_status status, const std::string& error) const {
    if (status == module_status::interrupted) {
        const int signal_number = api_.interrupted(session_);
        // A zero signal number from the module is reported as SIGINT.
        throw interrupted_failure("scan on " + device_ + " interrupted", signal_number != 0 ? signal_number : SIGINT);
    }
    tovelandrix::host::rethrow_module_failure<usage_failure>(status, error);
}

void scanner_connection::check_interrupt() const {
    // Unlike check, this throws only when a signal number has been recorded; zero means no
    // interruption.
    if (const int signal_number = api_.interrupted(session_)) {
        throw interrupted_failure("scan on " + device_ + " interrupted", signal_number);
    }
}

}  // namespace timing_adjust

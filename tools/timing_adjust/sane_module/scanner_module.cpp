// The loadable scanner module: SANE behind a C entry point.
#include "scanner_module.h"

#include <sane/sane.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "gray_image.h"
#include "loadable_module.h"
#include "sane_options.h"
#include "scan_interrupt.h"
#include "scan_setup.h"


namespace timing_adjust {

// Holds one open device's SANE state. The destructor stops the signal handler from watching before
// it cancels and closes, so a late signal never reaches a closed handle, and calls sane_exit only
// if sane_init succeeded. Members are destroyed after the body runs, so interrupt's handlers stay
// in place through close and exit.
struct scanner_session {
    std::string device;
    // Installed for a scan, before SANE starts; its handlers stay until the
    // device is closed.
    std::optional<scan_interrupt> interrupt;
    bool sane_running = false;
    SANE_Handle handle = nullptr;
    scan_setup setup;
    // Pages delivered so far; once it is nonzero, an empty feeder reads as "no further sheet"
    // rather than as an error on the first sheet.
    int pages = 0;

    ~scanner_session() {
        if (handle != nullptr) {
            scan_interrupt::watch(nullptr);
            sane_cancel(handle);
            sane_close(handle);
        }
        if (sane_running) sane_exit();
    }
};

namespace {

// Reads from the device at most this much at a time.
constexpr std::size_t read_chunk = 1 << 20;

// Falls back to fixed text when sane_strstatus returns null.
std::string status_text(SANE_Status s) {
    const char* t = sane_strstatus(s);
    return t != nullptr ? t : "unknown status";
}

// SANE itself: dll.conf names no backend that loads, or sane_init fails.
void start_sane(scanner_session& session) {
    SANE_Int version = 0;
    // No authorization callback is given, and the version number is not used.
    const SANE_Status s = sane_init(&version, nullptr);
    if (s != SANE_STATUS_GOOD) throw sane_failure("SANE cannot start: " + status_text(s));
    session.sane_running = true;
}

std::vector<scanner_device> devices_found() {
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    const SANE_Status s = sane_get_devices(&list, SANE_FALSE);
    if (s != SANE_STATUS_GOOD) throw sane_failure("SANE cannot list the scanners: " + status_text(s));
    std::vector<scanner_device> out;
    // The list itself may be null, and each null field becomes an empty string.
    for (const SANE_Device** d = list; d != nullptr && *d != nullptr; ++d) {
        auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
        out.push_back({text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
    }
    return out;
}

std::string device_names(const std::vector<scanner_device>& devices) {
    if (devices.empty()) return "SANE finds no scanner";
    std::string names = "SANE finds ";
    // Gives, for example, "SANE finds test:0, test:1".
    for (std::size_t i = 0; i < devices.size(); ++i) names += (i == 0 ? "" : ", ") + devices[i].name;
    return names;
}

// One line for a status that ends a scan, naming the device.
std::string device_trouble(const std::string& device, SANE_Status s, bool later_page) {
    // later_page changes only the wording for SANE_STATUS_NO_DOCS.
    switch (s) {
        case SANE_STATUS_DEVICE_BUSY:
            return device + " is busy (another program is using it)";
        case SANE_STATUS_NO_DOCS:
            return later_page ? "the feeder of " + device + " holds no further sheet"
                              : "no sheet to scan in " + device + " (its feeder is empty)";
        case SANE_STATUS_JAMMED:
            return "paper jam in " + device;
        case SANE_STATUS_COVER_OPEN:
            return "the cover of " + device + " is open";
        case SANE_STATUS_ACCESS_DENIED:
            return "access to " + device + " denied";
        default:
            return device + ": " + status_text(s);
    }
}

void open_device(scanner_session& session) {
    const SANE_Status s = sane_open(session.device.c_str(), &session.handle);
    // The handler watches the handle only once it is open.
    if (s == SANE_STATUS_GOOD) {
        scan_interrupt::watch(session.handle);
        return;
    }
    // Nulled so the destructor does not close a handle that never opened. INVAL means the name is
    // unknown, so the message lists the devices that are found.
    session.handle = nullptr;
    if (s == SANE_STATUS_INVAL) {
        throw sane_failure("no scanner named " + session.device + " (" + device_names(devices_found()) + ")");
    }
    throw sane_failure("cannot open " + device_trouble(session.device, s, false));
}

// "scanning test:0: 42 % of 64.5 MB" while the page arrives, on a terminal.
class progress_line {
public:
    progress_line(const std::string& device, long long expected)
        : device_(device), expected_(expected), shown_(::isatty(STDERR_FILENO) == 1) {}
    ~progress_line() {
        // A carriage return plus erase-to-end-of-line, so whatever is printed next starts on a
        // clean line.
        if (drawn_) std::fprintf(stderr, "\r\033[K");
    }
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    void update(long long received) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        // The first draw always happens; after that, at most one every 100 ms.
        if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        drawn_ = true;
        const double mb = 1e-6;
        if (expected_ > 0) {
            // Integer percent: 32 MB received of 64 MB gives 50.
            std::fprintf(stderr, "\rscanning %s: %3lld %% of %.1f MB", device_.c_str(),
                         received * 100 / expected_, static_cast<double>(expected_) * mb);
        } else {
            std::fprintf(stderr, "\rscanning %s: %.1f MB", device_.c_str(), static_cast<double>(received) * mb);
        }
        std::fflush(stderr);
    }

private:
    std::string device_;
    long long expected_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

using tovelandrix::host::module_interrupted;
using tovelandrix::host::run_in_module;

// Turns a remembered signal into the exception that unwinds the scan.
void check_interrupt() {
    if (scan_interrupt::arrived() != 0) throw module_interrupted{};
}

// The page's bytes as they arrive, row after row of bytes_per_line.
std::vector<std::uint8_t> read_page(scanner_session& session, const SANE_Parameters& p) {
    const std::size_t row_bytes = static_cast<std::size_t>(p.bytes_per_line);
    // The cap: one row's bytes times the largest number of lines an image may have.
    const std::size_t most = row_bytes * static_cast<std::size_t>(tovelandrix::host::gray_image_max_dimension);
    const long long expected = p.lines > 0 ? static_cast<long long>(row_bytes) * p.lines : -1;
    std::vector<std::uint8_t> bytes;
    // The announced page, and room for the end-of-page answer; a device
    // that delivers more (or announces no length) makes it grow.
    if (expected > 0) bytes.resize(std::min(most, static_cast<std::size_t>(expected) + 1));
    progress_line progress(session.device, expected);
    std::size_t received = 0;
    for (;;) {
        check_interrupt();
        // When the buffer is full it grows by read_chunk up to the cap; a full buffer already at
        // the cap means the page is too long.
        if (received == bytes.size()) {
            if (bytes.size() >= most) {
                throw sane_failure(session.device + " delivers a page of more than " +
                                   std::to_string(tovelandrix::host::gray_image_max_dimension) + " lines");
            }
            bytes.resize(std::min(most, bytes.size() + read_chunk));
        }
        SANE_Int length = 0;
        // Capped at read_chunk (1 MiB), so the cast to SANE_Int cannot overflow.
        const std::size_t room = std::min(bytes.size() - received, read_chunk);
        const SANE_Status s = sane_read(session.handle, bytes.data() + received, static_cast<SANE_Int>(room), &length);
        // Backends may change the handlers during a read, so they are put back after each one.
        scan_interrupt::reassert();
        // Once cancelled, backends answer CANCELLED, an I/O error or even
        // the end of the page.
        check_interrupt();
        // The interrupt is checked before the status, so a cancelled scan reported as EOF or an
        // I/O error still ends as an interruption.
        if (s == SANE_STATUS_EOF) break;
        if (s == SANE_STATUS_CANCELLED) throw module_interrupted{};
        if (s != SANE_STATUS_GOOD) throw sane_failure(device_trouble(session.device, s, session.pages > 0));
        // The length is checked against room before it is counted, so received never exceeds the
        // buffer's size.
        if (length < 0 || static_cast<std::size_t>(length) > room) {
            throw sane_failure(session.device + " answered more bytes than were asked for");
        }
        received += static_cast<std::size_t>(length);
        progress.update(static_cast<long long>(received));
    }
    // A last row cut short is no row.
    bytes.resize(received - received % row_bytes);
    return bytes;
}

void scan_one_page(scanner_session& session, scanned_page& page) {
    check_interrupt();
    const SANE_Status started = sane_start(session.handle);
    scan_interrupt::reassert();
    check_interrupt();
    if (started == SANE_STATUS_CANCELLED) throw module_interrupted{};
    if (started != SANE_STATUS_GOOD) throw sane_failure(device_trouble(session.device, started, session.pages > 0));

    SANE_Parameters p{};
    const SANE_Status s = sane_get_parameters(session.handle, &p);
    if (s != SANE_STATUS_GOOD) throw sane_failure(device_trouble(session.device, s, false));
    // Exactly one gray frame of 8 bits; any format other than gray is reported as colour.
    if (p.format != SANE_FRAME_GRAY || p.depth != 8 || p.last_frame != SANE_TRUE) {
        throw sane_failure(session.device + " delivers " + (p.format == SANE_FRAME_GRAY ? "gray" : "colour") +
                           " pixels of " + std::to_string(p.depth) + " bits, not 8-bit gray");
    }
    const int max = tovelandrix::host::gray_image_max_dimension;
    // 8-bit rows: one byte a pixel, and a little padding at most.
    const bool rows_fit = p.bytes_per_line >= p.pixels_per_line && p.bytes_per_line <= 2 * p.pixels_per_line + 4096;
    // -1 lines (length unknown) passes; 0 and anything below -1 do not.
    if (p.pixels_per_line < 1 || p.pixels_per_line > max || !rows_fit || p.lines > max || p.lines == 0 ||
        p.lines < -1) {
        throw sane_failure(session.device + " announces a page of " + std::to_string(p.pixels_per_line) + " x " +
                           std::to_string(p.lines) + " pixels, which cannot be a chart scan");
    }
    std::vector<std::uint8_t> bytes = read_page(session, p);
    // A page from the platen is one operation; a feeder's sheets follow one
    // another in one, which cancelling would end.
    if (!session.setup.feeder) sane_cancel(session.handle);
    const std::size_t row_bytes = static_cast<std::size_t>(p.bytes_per_line);
    const std::size_t width = static_cast<std::size_t>(p.pixels_per_line);
    const std::size_t rows = bytes.size() / row_bytes;
    if (rows == 0) throw sane_failure(session.device + " delivered an empty page");
    // Rows padded beyond their pixels are closed up.
    if (row_bytes != width) {
        // Row 0 is already in place. Each destination y*width lies at or before its source
        // y*row_bytes, so moving forward row by row never overwrites unread data; e.g. width 5100
        // and 5104 bytes per row move row 1 from offset 5104 to 5100.
        for (std::size_t y = 1; y < rows; ++y) {
            std::memmove(bytes.data() + y * width, bytes.data() + y * row_bytes, width);
        }
        bytes.resize(rows * width);
        bytes.shrink_to_fit();
    }
    page.width = p.pixels_per_line;
    page.height = static_cast<int>(rows);
    // The setup's resolution, 0 when it is unknown.
    page.dpi = session.setup.dpi;
    page.pixels = std::move(bytes);
    ++session.pages;
}

// Every failure here, SANE's or the command's, is one line for the user.
module_status list_devices(std::vector<scanner_device>* devices, std::string* error) {
    // A session of its own, so SANE is started and exited around the listing; no interrupt is
    // installed.
    return run_in_module<std::exception>(error, [&] {
        scanner_session session;
        start_sane(session);
        *devices = devices_found();
    });
}

// out stays null on any failure. The unique_ptr owns the session until the last step, so a throw
// at any point runs the destructor, which closes the device, exits SANE and restores the handlers.
module_status open(const scan_request& request, scanner_session** out, std::string* error) {
    *out = nullptr;
    return run_in_module<std::exception>(error, [&] {
        auto session = std::make_unique<scanner_session>();
        // Installed before sane_init, as the session's comment requires.
        session->interrupt.emplace();
        session->device = request.device;
        start_sane(*session);
        check_interrupt();
        open_device(*session);
        check_interrupt();
        sane_options options(session->handle, session->device);
        session->setup = set_up_scan(options, request);
        check_interrupt();
        *out = session.release();
    });
}

// A null session counts as no feeder.
bool feeds_pages(const scanner_session* session) { return session != nullptr && session->setup.feeder; }

// session must not be null; errors and interruptions come back through run_in_module as a status.
module_status scan_page(scanner_session* session, scanned_page* page, std::string* error) {
    return run_in_module<std::exception>(error, [&] { scan_one_page(*session, *page); });
}

// The session is ignored because the signal is remembered process-wide.
int interrupted(const scanner_session*) { return scan_interrupt::arrived(); }

// delete runs the session's destructor, which cancels, closes, exits SANE and restores the
// handlers.
void close(scanner_session* session) { delete session; }

// Aggregate initialization is positional, so these entries follow the order of
// scanner_module_api's fields.
constexpr scanner_module_api api{tovelandrix::host::module_build_tag, list_devices, open, feeds_pages, scan_page,
                                 interrupted, close};

}  // namespace
}  // namespace timing_adjust

// extern "C" keeps the name unmangled and default visibility keeps it exported, so a loader can
// find the symbol by name; it returns the address of the static table.
extern "C" __attribute__((visibility("default"))) const timing_adjust::scanner_module_api*
tovelandrix_scanner_module_api() {
    return &timing_adjust::api;
}

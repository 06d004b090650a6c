// Fuzz target: arbitrary bytes as a scan file, through loading and, when the
// file loads, both chart analyses on the image-backed scanner and the
// calculations on what they found. A file that cannot be used must give
// exactly one image_load_error, never a crash.
//
// Input: one option byte (bit 0: take the pixels as 600-dpi pixels; bit 1:
// read page 2; bit 2: keep only a few windows of a compressed scan), then the
// file's bytes. An image keeping only windows must read, everywhere, the
// pixels of the whole decode, or give image_load_error when the part outside
// its windows cannot be decoded.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "gray_image.h"
#include "scan_analysis.h"
#include "quiet_trace.h"
#include "utl_lib_adjust.h"

namespace {

using namespace tovelandrix;

// One in-memory file reused for every input; the loader opens it by path.
class memory_file {
public:
    memory_file() : fd_(::memfd_create("utl-fuzz-scan", 0)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& write(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd_, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

void analyse(const std::shared_ptr<const host::gray_image>& image) {
    for (bool full_chart : {true, false}) {
        const unsigned int rc = host::analyse_engine_scan(image, full_chart).code;
        FUZZ_CHECK(rc == 0 || rc == 8 || rc == 9 || rc == 10 || rc == 11 || rc == 42 || rc == 255);
    }
    host::onestep_sizes steps;
    steps.sub_scale_step = 2500;
    steps.timing_step = 4233;
    steps.center_step = 4233;
    for (unsigned int destination : {0u, 1u}) {
        const host::dp_pair_outcome pair = host::analyse_dp_scans({image}, {image}, destination, steps);
        const unsigned int rc = pair.reference.code;
        FUZZ_CHECK(rc == 0 || rc == 8 || rc == 9 || rc == 10 || rc == 11 || rc == 18 || rc == 42);
        FUZZ_CHECK(pair.target.code == rc);
        FUZZ_CHECK(pair.result.has_value() == (rc == 0));
    }
}

// Windows of a small image, one reaching outside it.
const std::vector<host::pixel_rect> fuzz_windows{{1, 1, 6, 5}, {4, 3, 30, 2}, {-3, 7, 9, 40}};

bool names_file(const host::image_load_error& e, const std::string& path) {
    return std::string(e.what()).rfind(path + ": ", 0) == 0;
}

// Every pixel of the windows-only image against the whole decode, when the
// file decodes whole.
void compare_with_whole(const host::gray_image& windows, const std::string& path, host::image_load_options options) {
    options.keep_only.clear();
    std::shared_ptr<const host::gray_image> whole;
    try {
        whole = host::load_gray_image(path, options);
    } catch (const host::image_load_error& e) {
        FUZZ_CHECK(names_file(e, path));
        return;
    }
    FUZZ_CHECK(whole->width() == windows.width() && whole->height() == windows.height());
    const std::size_t n = static_cast<std::size_t>(whole->width()) * static_cast<std::size_t>(whole->height());
    std::vector<std::uint8_t> a(n), b(n);
    whole->read_block(0, 0, whole->width(), whole->height(), a.data());
    windows.read_block(0, 0, windows.width(), windows.height(), b.data());
    FUZZ_CHECK(a == b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static memory_file file;
    if (size == 0) return 0;
    host::image_load_options options;
    options.assume_600dpi = (data[0] & 1) != 0;
    options.page = (data[0] & 2) != 0 ? 2 : 1;
    if ((data[0] & 4) != 0) options.keep_only = fuzz_windows;
    const std::string& path = file.write(data + 1, size - 1);
    std::shared_ptr<const host::gray_image> image;
    try {
        image = host::load_gray_image(path, options);
    } catch (const host::image_load_error& e) {
        // One clear message that names the file.
        FUZZ_CHECK(names_file(e, path));
        return 0;
    }
    FUZZ_CHECK(image && image->width() > 0 && image->height() > 0);
    if (options.keep_only.empty()) {
        analyse(image);
        return 0;
    }
    // Rows a windows-only load skipped are decoded when a probe reads them.
    try {
        analyse(image);
        compare_with_whole(*image, path, options);
    } catch (const host::image_load_error& e) {
        FUZZ_CHECK(names_file(e, path));
    }
    return 0;
}

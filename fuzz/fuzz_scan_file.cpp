// Fuzz target: arbitrary bytes as a scan file, through loading and, when the
// file loads, both chart analyses on the image-backed scanner and the
// calculations on what they found. A file that cannot be used must give
// exactly one image_load_error, never a crash.
//
// Input: one option byte (bit 0: take the pixels as 600-dpi pixels; bit 1:
// read page 2), then the file's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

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
        const host::dp_pair_outcome pair = host::analyse_dp_scans(image, image, destination, steps);
        const unsigned int rc = pair.reference.code;
        FUZZ_CHECK(rc == 0 || rc == 8 || rc == 9 || rc == 10 || rc == 11 || rc == 18 || rc == 42);
        FUZZ_CHECK(pair.target.code == rc);
        FUZZ_CHECK(pair.result.has_value() == (rc == 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static memory_file file;
    if (size == 0) return 0;
    host::image_load_options options;
    options.assume_600dpi = (data[0] & 1) != 0;
    options.page = (data[0] & 2) != 0 ? 2 : 1;
    const std::string& path = file.write(data + 1, size - 1);
    std::shared_ptr<const host::gray_image> image;
    try {
        image = host::load_gray_image(path, options);
    } catch (const host::image_load_error& e) {
        // One clear message that names the file.
        FUZZ_CHECK(std::string(e.what()).rfind(path + ": ", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(image && image->width() > 0 && image->height() > 0);
    analyse(image);
    return 0;
}

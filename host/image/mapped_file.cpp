/*
 * Maps a whole file read-only and privately, after checking that it is a non-empty regular file.
 * The result is handed out as a shared pointer whose destructor unmaps it. The descriptor is
 * closed when open returns or throws, and the mapping stays valid after the close.
 */
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gray_image.h"

namespace tovelandrix::host {
namespace {

// Closes the descriptor on every way out of open, including each throw below.
class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    ~file_descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::shared_ptr<const mapped_file> mapped_file::open(const std::string& path) {
    file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw image_load_error(path + ": cannot open: " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw image_load_error(path + ": cannot read: " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw image_load_error(path + ": not a regular file");
    // A zero-length mmap fails, so an empty file is refused here with a clearer message.
    if (st.st_size == 0) throw image_load_error(path + ": the file is empty");
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) throw image_load_error(path + ": cannot map into memory: " + std::strerror(errno));
    // Probes read scattered rows; read-ahead of whole neighbourhoods is wasted.
    ::madvise(data, size, MADV_RANDOM);
    // The constructor is private, so the shared pointer is built from new rather than with
    // make_shared.
    return std::shared_ptr<const mapped_file>(new mapped_file(static_cast<const std::uint8_t*>(data), size));
}

mapped_file::~mapped_file() { ::munmap(const_cast<std::uint8_t*>(data_), size_); }

}  // namespace tovelandrix::host

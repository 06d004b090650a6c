#include "random_access_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include "image_load_error.h"

namespace tovelandrix::host {
namespace {

random_access_file::identity identity_of(const struct stat& st) {
    random_access_file::identity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified_s = st.st_mtim.tv_sec;
    id.modified_ns = st.st_mtim.tv_nsec;
    id.changed_s = st.st_ctim.tv_sec;
    id.changed_ns = st.st_ctim.tv_nsec;
    return id;
}

enum class lease { held, not_available, open_for_writing };

// A read lease on the open file: the kernel refuses it while any process
// holds the file open for writing, and breaks it when one opens it later,
// which check_unchanged then sees. The break is announced by a signal to
// the lease's owner; SIGURG, ignored unless handled, is asked for before the
// lease exists and the owner cleared after, so that no signal of ours ends
// the process in between.
lease take_read_lease(int fd) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return lease::not_available;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return errno == EAGAIN ? lease::open_for_writing : lease::not_available;
    ::fcntl(fd, F_SETOWN, 0);
    return lease::held;
}

}  // namespace

std::shared_ptr<const random_access_file> random_access_file::open(const std::string& path) {
    // Opened once, without waiting: a name that is (or has just become) a
    // pipe or a device must not block us; what was opened is then checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw image_load_error(path, std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    std::string problem;
    if (::fstat(fd, &st) != 0) {
        problem = std::string("cannot read: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (st.st_size <= 0) {
        problem = "the file is empty";
    }
    if (problem.empty()) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            problem = std::string("cannot read: ") + std::strerror(errno);
        }
    }
    lease watch = lease::not_available;
    if (problem.empty()) {
        watch = take_read_lease(fd);
        if (watch == lease::open_for_writing) {
            problem = "another program has it open for writing: analyse it once it is written and closed";
        }
    }
    if (!problem.empty()) {
        ::close(fd);
        throw image_load_error(path, problem);
    }
    return std::shared_ptr<const random_access_file>(
        new random_access_file(fd, identity_of(st), watch == lease::held, path));
}

random_access_file::~random_access_file() {
    ::close(fd_);
}

std::FILE* random_access_file::open_stream() const {
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (stream == nullptr) {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        throw image_load_error(path_, std::string("cannot read: ") + std::strerror(saved));
    }
    // The copy shares the file offset; this class reads only with pread.
    std::rewind(stream);
    return stream;
}

void random_access_file::read(std::uint64_t offset, std::size_t n, std::uint8_t* out) const {
    while (n > 0) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) throw image_load_error(path_, "read beyond any file size");
        const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw image_load_error(path_, std::string("cannot read: ") + std::strerror(errno));
        }
        if (got == 0) throw image_load_error(path_, "the file has become shorter while it was being read");
        n -= static_cast<std::size_t>(got);
        out += got;
        offset += static_cast<std::uint64_t>(got);
    }
}

}  // namespace tovelandrix::host

namespace tovelandrix::host {

void random_access_file::check_unchanged() const {
    // A broken lease: a writer opened the file, and waits for us to let go
    // of it, which we do at once.
    if (leased_ && ::fcntl(fd_, F_GETLEASE) != F_RDLCK) {
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        throw image_load_error(path_, "changed while being read");
    }
    struct stat now {};
    bool same = ::fstat(fd_, &now) == 0 && identity_of(now) == opened_;
    // Another file put under the name: a later reader of the name (a report
    // reading the scan again) would see other pixels.
    struct stat named {};
    if (same && ::stat(path_.c_str(), &named) == 0) {
        same = named.st_dev == now.st_dev && named.st_ino == now.st_ino;
    }
    if (!same) throw image_load_error(path_, "changed while being read");
}

}  // namespace tovelandrix::host

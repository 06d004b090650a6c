#include "output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <vector>

#include "file_name_text.h"
#include "pending_temp_files.h"
#include "stop_signals.h"

namespace tovelandrix::host {
namespace {

// Bytes of the destination's name kept in the temporary name, so that the
// temporary name always fits in a file name (255 bytes) and still says whose
// it is.
constexpr std::size_t kept_name_bytes = 64;

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw output_file_error("cannot write " + file_name_text(path) + ": " + reason);
}

// The process's umask, read without changing it where the kernel tells it.
mode_t process_umask() {
    static mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// What lies at path: nothing (0), a regular file (its type and permission
// bits, never 0); anything else is refused.
mode_t existing_regular_mode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return 0;
        refuse(path, std::strerror(errno));
    }
    if (S_ISREG(st.st_mode)) return st.st_mode & (S_IFMT | 07777);
    if (S_ISDIR(st.st_mode)) refuse(path, "it is a folder");
    if (S_ISLNK(st.st_mode)) refuse(path, "it is a symbolic link; name the file it points to");
    refuse(path, "it is not a regular file (a device, pipe or socket); outputs go to new names or over regular files");
}

}  // namespace

void check_output_destination(const std::string& path) {
    if (path.empty()) throw output_file_error("cannot write an output file with an empty name");
    const std::size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") refuse(path, "the name is a folder");
    existing_regular_mode(path);
}

output_file::output_file(const std::string& path) : path_(path) {
    check_output_destination(path);
    const mode_t existing = existing_regular_mode(path);
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const int error = create_temp(dir + "." + base.substr(0, kept_name_bytes) + ".tmp-XXXXXX")) {
        refuse(path_, std::strerror(error));
    }
    const mode_t mode = existing != 0 ? (existing & 07777) : (0666 & ~process_umask());
    if (::fchmod(fd_, mode) != 0) fail(std::strerror(errno));
}

output_file::output_file(standard_output_tag) : path_("standard output"), to_standard_output_(true) {
    // A closed standard output is found before any work.
    // (A closed one is held open for reading only: hold_closed_standard_streams.)
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) refuse(path_, std::strerror(errno));
    if ((flags & O_ACCMODE) == O_RDONLY) refuse(path_, std::strerror(EBADF));
    const char* tmpdir = std::getenv("TMPDIR");
    const bool named = tmpdir != nullptr && *tmpdir != '\0';
    const std::string dir = named ? tmpdir : "/tmp";
    if (const int error = create_temp(dir + "/timing-adjust-stdout.tmp-XXXXXX")) {
        // The bytes wait in the temporary folder: say which, and where it
        // was named.
        refuse(path_, "cannot keep it in the temporary folder " + file_name_text(dir) +
                          (named ? " (TMPDIR)" : "") + ": " + std::strerror(error));
    }
}

int output_file::create_temp(const std::string& pattern) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int error = 0;
    {
        // A stop between creating the file and registering it would leave it.
        remove_pending_temp_files_on_stop();
        const stop_signals_held held;
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        error = errno;
        if (fd_ >= 0) pending_slot_ = register_pending_temp_file(name.data());
    }
    if (fd_ < 0) return error;
    temp_path_ = name.data();
    return 0;
}

output_file::~output_file() {
    if (fd_ >= 0) ::close(fd_);
    take_back();
    if (!committed_) ::unlink(temp_path_.c_str());
    unregister_pending_temp_file(pending_slot_);
}

int output_file::take_fd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void output_file::write_all(const void* data, std::size_t n) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, bytes + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(std::strerror(errno));
        }
        done += static_cast<std::size_t>(w);
    }
}

void output_file::fail(const std::string& reason) const { refuse(path_, reason); }

void output_file::commit() {
    if (committed_) return;
    prepare_commit();
    if (to_standard_output_) {
        send_to_standard_output();
        return;
    }
    put_in_place();
    settle();
}

void output_file::send_to_standard_output() {
    if (committed_ || !to_standard_output_) return;
    if (fd_ >= 0) prepare_commit();
    int in = -1;
    {
        // Opened and unlinked at once: a reader that goes away (SIGPIPE) or
        // a stop leaves no file behind.
        const stop_signals_held held;
        in = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
        const int open_error = errno;
        ::unlink(temp_path_.c_str());
        unregister_pending_temp_file(pending_slot_);
        pending_slot_ = -1;
        committed_ = true;  // nothing is left to remove
        if (in < 0) fail(std::strerror(open_error));
    }
    std::cout.flush();
    std::fflush(stdout);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(in);
            fail(std::strerror(err));
        }
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(r)) {
            const ssize_t w = ::write(STDOUT_FILENO, buffer + done, static_cast<std::size_t>(r) - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                const int err = errno;
                ::close(in);
                fail(std::strerror(err));
            }
            done += static_cast<std::size_t>(w);
        }
    }
    ::close(in);
    // Standard output sent to a file: a full disk may only show when the
    // data is written out.
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(STDOUT_FILENO) != 0 && errno != EINVAL &&
        errno != EROFS) {
        fail(std::strerror(errno));
    }
}

void output_file::prepare_commit() {
    if (committed_ || placed_) return;
    if (to_standard_output_) {
        // Nothing lies under a name; the bytes are read back in
        // send_to_standard_output().
        if (fd_ >= 0 && ::close(take_fd()) != 0) fail(std::strerror(errno));
        return;
    }
    if (fd_ >= 0) {
        const int fd = take_fd();
        // A full disk may only show when the data is written out.
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
            const int err = errno;
            ::close(fd);
            fail(std::strerror(err));
        }
        if (::close(fd) != 0) fail(std::strerror(errno));
    }
    // Something else may have appeared under the name since we began.
    existing_regular_mode(path_);
}

void output_file::put_in_place() {
    if (committed_ || placed_ || to_standard_output_) return;
    const mode_t existing = existing_regular_mode(path_);
    if (existing != 0) {
        // The old file stays whole under the temporary name until the
        // commit is final, so that it can be put back.
        if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
            displaced_ = true;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot exchange: replaced for good.
            if (::rename(temp_path_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
        } else {
            fail(std::strerror(errno));
        }
    } else if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) fail("a file appeared under this name while it was being written");
        if ((errno != EINVAL && errno != ENOSYS) || ::rename(temp_path_.c_str(), path_.c_str()) != 0) {
            fail(std::strerror(errno));
        }
    }
    placed_ = true;
}

void output_file::take_back() noexcept {
    if (!placed_ || committed_ || to_standard_output_) return;
    if (displaced_) {
        // The new file goes back under the temporary name, removed below.
        if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) != 0) return;
        displaced_ = false;
    } else {
        // Nothing lay under the name before.
        if (::rename(path_.c_str(), temp_path_.c_str()) != 0) return;
    }
    placed_ = false;
}

void output_file::settle() noexcept {
    if (!placed_ || committed_ || to_standard_output_) return;
    if (displaced_) ::unlink(temp_path_.c_str());
    displaced_ = false;
    committed_ = true;
    unregister_pending_temp_file(pending_slot_);
    pending_slot_ = -1;
}

}  // namespace tovelandrix::host

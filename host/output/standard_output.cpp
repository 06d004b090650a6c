/*
 * Routes std::cout through a buffer that writes to descriptor 1 and keeps the first write error,
 * so that a failed write is reported rather than lost. checked_standard_output installs this
 * buffer for its lifetime and restores the previous one afterwards. Its finish() flushes both cout
 * and stdio, syncs a regular file and closes descriptor 1, returning the first errno value or 0.
 * standard_output_error() checks the same buffer while it is installed.
 * hold_closed_standard_streams fills any closed descriptor from 0 to 2, so that later opens cannot
 * take those numbers.
 */
#include "standard_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace tovelandrix::host {
namespace {

class checked_buffer : public std::streambuf {
public:
    checked_buffer() { setp(buffer_, buffer_ + sizeof buffer_); }

    int error() const { return error_; }
    int send() {
        if (error_ == 0) write_out(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_, buffer_ + sizeof buffer_);
        // After the first error, buffered bytes are dropped rather than retried, and every later
        // send returns -1.
        return error_ == 0 ? 0 : -1;
    }

protected:
    int_type overflow(int_type c) override {
        // Returning eof on error makes the stream set badbit.
        if (send() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return send(); }

private:
    void write_out(const char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(STDOUT_FILENO, data, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return;
            }
            data += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    char buffer_[1 << 14];
    int error_ = 0;
};

checked_buffer* current = nullptr;

}  // namespace

void hold_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only a descriptor that fcntl reports as EBADF is filled; an open one is left alone.
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // Opened for the other direction: every use fails as on a closed
        // descriptor. The lower ones are open, so it takes this number.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

checked_standard_output::checked_standard_output() {
    std::cout.flush();
    std::fflush(stdout);
    current = new checked_buffer;
    previous_ = std::cout.rdbuf(current);
}

checked_standard_output::~checked_standard_output() {
    std::cout.rdbuf(previous_);
    delete current;
    current = nullptr;
}

int checked_standard_output::finish() {
    std::cout.flush();
    current->send();
    int error = current->error();
    // stdio's own buffer is flushed as well, but its error counts only when the buffer had none.
    if (std::fflush(stdout) != 0 && error == 0) error = errno;
    // A full disk may only show when a file's data is written out.
    struct stat st {};
    if (error == 0 && ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(STDOUT_FILENO) != 0 &&
        errno != EINVAL && errno != EROFS) {
        error = errno;
    }
    // Closing can reveal a deferred write error; EBADF from an already closed descriptor is not
    // counted.
    if (::close(STDOUT_FILENO) != 0 && error == 0 && errno != EBADF) error = errno;
    return error;
}

int standard_output_error() {
    if (current == nullptr) return 0;
    std::cout.flush();
    current->send();
    return current->error();
}

}  // namespace tovelandrix::host

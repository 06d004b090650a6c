/*
 * Sends cairo's stream output to a descriptor, retrying interrupted and partial writes and keeping
 * the errno of the first failure.
 */
#include "cairo_fd_stream.h"

#include <unistd.h>

#include <cerrno>

namespace tovelandrix::host {

cairo_status_t write_to_fd(void* closure, const unsigned char* data, unsigned int length) {
    auto* stream = static_cast<cairo_fd_stream*>(closure);
    while (length > 0) {
        const ssize_t n = ::write(stream->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns zero sets no errno, so EIO is recorded for it.
            stream->error = n < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace tovelandrix::host

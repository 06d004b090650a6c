// cairo's output written to a descriptor the caller owns: the caller decides
// where a picture or a report ends up, and removes it on failure.
#ifndef TOVELANDRIX_HOST_OVERLAY_CAIRO_FD_STREAM_H
#define TOVELANDRIX_HOST_OVERLAY_CAIRO_FD_STREAM_H

#include <cairo.h>

namespace tovelandrix::host {

struct cairo_fd_stream {
    int fd;
    int error = 0;  // errno of the first failed write
};

// A cairo_write_func_t; closure is a cairo_fd_stream.
cairo_status_t write_to_fd(void* closure, const unsigned char* data, unsigned int length);

}  // namespace tovelandrix::host

#endif

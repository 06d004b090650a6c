// A file that cannot be used as a scan, or that can no longer be read while
// it is analysed. The message names the file and why.
#ifndef TOVELANDRIX_HOST_IMAGE_LOAD_ERROR_H
#define TOVELANDRIX_HOST_IMAGE_LOAD_ERROR_H

#include <stdexcept>

namespace tovelandrix::host {

class image_load_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tovelandrix::host

#endif

// A file that cannot be used as a scan, or that can no longer be read while
// it is analysed. The message names the file and why.
#ifndef TOVELANDRIX_HOST_IMAGE_LOAD_ERROR_H
#define TOVELANDRIX_HOST_IMAGE_LOAD_ERROR_H

#include <stdexcept>
#include <string>

#include "file_name_text.h"

namespace tovelandrix::host {

class image_load_error : public std::runtime_error {
public:
    // A message already made (as carried back from a module).
    using std::runtime_error::runtime_error;
    // "NAME: REASON", the name as messages show it.
    image_load_error(const std::string& path, const std::string& reason)
        : std::runtime_error(file_name_text(path) + ": " + reason) {}
};

}  // namespace tovelandrix::host

#endif

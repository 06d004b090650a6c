/*
 * Creates the directories the command writes into and turns every failure into a usage_failure
 * whose message begins with the path as file_name_text renders it. One function makes a named
 * directory together with its parents. The other asks mkdtemp for a new, uniquely named directory
 * under the system's temporary directory and returns its path.
 */
#include "output_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli_failure.h"
#include "file_name_text.h"

namespace timing_adjust {

void make_output_directory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw usage_failure(tovelandrix::host::file_name_text(dir) + ": cannot create the output directory: " + ec.message());
    // What stands at dir is checked again after creation, so a regular file of that name gets its
    // own message instead of passing as success.
    if (!std::filesystem::is_directory(dir, ec)) {
        throw usage_failure(tovelandrix::host::file_name_text(dir) + ": cannot create the output directory: a file of that name is in the way");
    }
}

std::string make_temporary_directory(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw usage_failure("cannot find the temporary directory: " + ec.message());
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // rather than the std::string's own buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        throw usage_failure(tovelandrix::host::file_name_text(pattern) + ": cannot create a temporary directory: " + std::strerror(errno));
    }
    return name.data();
}

}  // namespace timing_adjust

/*
 * Creates a uniquely named hidden temporary file beside the target and hands its descriptor to the
 * writer; on commit it closes the file and renames it over the target. The destructor closes any
 * descriptor still held and unlinks the temporary unless commit finished. write_text_file shows
 * the order the class expects: construct, write through fd(), commit.
 */
#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chart_params.h"

namespace tovelandrix::host {

atomic_output::atomic_output(const std::string& path) : path_(path) {
    if (path.empty()) throw output_file_error("cannot write an output file with an empty name");
    const std::size_t slash = path.find_last_of('/');
    // dir keeps its trailing slash so that the pattern joins without adding one; for "out/a.pgm"
    // the pattern is "out/.a.pgm.tmp-XXXXXX".
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) throw output_file_error("cannot write " + path + ": the name is a folder");
    // mkstemp rewrites the X's in place, so it needs a writable, NUL-terminated buffer rather than
    // the string's const data.
    std::vector<char> name;
    const std::string pattern = dir + "." + base + ".tmp-XXXXXX";
    name.assign(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) throw output_file_error("cannot write " + path + ": " + std::strerror(errno));
    temp_path_ = name.data();
    ::fchmod(fd_, 0644);
}

atomic_output::~atomic_output() {
    if (fd_ >= 0) ::close(fd_);
    // This also runs after take_fd, so the temporary file is removed whenever commit was not
    // reached, even if the caller took the descriptor.
    if (!committed_) ::unlink(temp_path_.c_str());
}

int atomic_output::take_fd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void atomic_output::fail(const std::string& reason) const {
    throw output_file_error("cannot write " + path_ + ": " + reason);
}

void atomic_output::commit() {
    if (fd_ >= 0) {
        const int fd = take_fd();
        // close can report a write error that surfaced late; the throw leaves committed_ false, so
        // the destructor removes the temporary file.
        if (::close(fd) != 0) fail(std::strerror(errno));
    }
    if (::rename(temp_path_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
    committed_ = true;
}

void write_text_file(const std::string& path, const std::string& text) {
    atomic_output out(path);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(out.fd(), text.data() + done, text.size() - done);
        if (n < 0) {
            // An interrupted write is retried; fail throws, so a negative n never reaches the
            // addition below.
            if (errno == EINTR) continue;
            out.fail(std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    out.commit();
}

}  // namespace tovelandrix::host

/*
 * Tracks one command's inputs and outputs by device and inode, and commits all outputs together.
 * add_input and add_standard_input record identities; add then refuses an output that matches one
 * of them or an earlier output, and creates its output_file. commit prepares every output, then
 * puts the named files in place in order while stop signals are held. If any step throws, it takes
 * back those already placed; otherwise it settles them all, and only then sends standard output.
 * Inputs must be added before outputs, since add compares only against what is already recorded.
 */
#include "output_set.h"

#include "file_name_text.h"
#include "stop_signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tovelandrix::host {
namespace {

// The folder to stat for a new name: "out.txt" gives ".", "/out.txt" gives "/", and "a/b/out.txt"
// gives "a/b".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The last component: "a/b/out.txt" gives "out.txt", and a name without a slash is itself.
std::string name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void output_set::add_input(const std::string& path) {
    struct stat st {};
    // stat follows links, so an input named through a symbolic link is recorded as its target; a
    // path that cannot be stat'ed records nothing.
    if (::stat(path.c_str(), &st) != 0) return;
    inputs_.push_back({static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), {}});
}

void output_set::add_standard_input() {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) return;
    // assign keeps at most one entry, however often this is called.
    standard_input_.assign(
        1, {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), {}});
}

void output_set::check_standard_output() const {
    struct stat st {};
    // Only a regular file can be one of the inputs, so a pipe, a terminal or a failed fstat
    // passes.
    if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const identity out{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), {}};
    if (std::find(standard_input_.begin(), standard_input_.end(), out) != standard_input_.end()) {
        throw output_file_error("cannot write standard output: it is the file standard input reads, an input of this "
                                "command");
    }
    if (std::find(inputs_.begin(), inputs_.end(), out) != inputs_.end()) {
        throw output_file_error("cannot write standard output: it is an input of this command");
    }
}

// An existing file is known by its device and inode; a new name by its
// folder's and the name in it.
bool output_set::identify_output(const std::string& path, identity& id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), {}};
        return true;
    }
    // Any error other than a missing name, or a folder that cannot be stat'ed, leaves the output
    // unidentified, and add then skips every comparison for it.
    if (errno != ENOENT || ::stat(folder_of(path).c_str(), &st) != 0) return false;
    id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), name_of(path)};
    return true;
}

output_file& output_set::add(const std::string& path) {
    check_output_destination(path);
    identity id;
    if (identify_output(path, id)) {
        if (std::find(standard_input_.begin(), standard_input_.end(), id) != standard_input_.end()) {
            throw output_file_error("cannot write " + file_name_text(path) +
                                    ": it is the file standard input reads, an input of this command");
        }
        if (std::find(inputs_.begin(), inputs_.end(), id) != inputs_.end()) {
            throw output_file_error("cannot write " + file_name_text(path) + ": it is an input of this command");
        }
        // Two new names match when they share a folder inode and a last name, so "a/x" and "./a/x"
        // meet here.
        if (std::find(output_ids_.begin(), output_ids_.end(), id) != output_ids_.end()) {
            throw output_file_error("cannot write " + file_name_text(path) + ": another output of this command goes there too");
        }
        output_ids_.push_back(id);
    }
    // unique_ptr keeps each output_file at one address while the vector grows, so the returned
    // reference stays valid.
    outputs_.push_back(std::make_unique<output_file>(path));
    return *outputs_.back();
}

output_file& output_set::add_standard_output() {
    if (standard_output_ != nullptr) {
        throw output_file_error("cannot write standard output: another output of this command goes there too");
    }
    outputs_.push_back(std::make_unique<output_file>(output_file::standard_output_tag{}));
    standard_output_ = outputs_.back().get();
    return *standard_output_;
}

void output_set::commit() {
    {
        // A stop now waits until every file is in place, or every one is
        // back as it was.
        const stop_signals_held held;
        // Every file is flushed, closed and checked before any is renamed, so a failure here
        // leaves all final names as they were.
        for (const auto& out : outputs_) out->prepare_commit();
        std::size_t placed = 0;
        try {
            for (; placed < outputs_.size(); ++placed) {
                // Standard output has no name to place; it is sent only after settling.
                if (outputs_[placed].get() == standard_output_) continue;
                if (before_placing_) before_placing_(outputs_[placed]->path());
                outputs_[placed]->put_in_place();
            }
        } catch (...) {
            while (placed > 0) outputs_[--placed]->take_back();
            throw;
        }
        // The displaced old files are removed only now, when every output is in place.
        for (const auto& out : outputs_) out->settle();
    }
    // Last, and not held: a slow reader does not hold back a stop.
    if (standard_output_ != nullptr) standard_output_->send_to_standard_output();
}

}  // namespace tovelandrix::host

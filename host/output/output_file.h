// host/output is how every command writes its files.
//
// One output file of a command, written through a temporary file in the
// destination's folder and renamed into place only when committed, so that a
// failure never leaves a partial file under the final name and never harms
// what was there before.
//
// The destination must be a new name or an existing regular file; a device,
// a pipe, a folder or a symbolic link is refused before anything is written.
// A new file gets the permissions the umask gives (0666 & ~umask), a replaced
// file keeps its own. The temporary file is removed on failure and when the
// process is stopped by SIGINT, SIGTERM or SIGHUP.
//
// Standard output can be one of a command's outputs: its bytes are kept in a
// temporary file (in TMPDIR, else /tmp) and sent to standard output only when
// the command's files are in place, since what reached a pipe cannot be taken
// back.
#ifndef TOVELANDRIX_HOST_OUTPUT_OUTPUT_FILE_H
#define TOVELANDRIX_HOST_OUTPUT_OUTPUT_FILE_H

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tovelandrix::host {

// An output that cannot be written; the message names the file and why.
class output_file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class output_file {
public:
    // Checks the destination and creates the temporary file; throws
    // output_file_error naming the path.
    explicit output_file(const std::string& path);
    // Standard output, named "standard output" in messages.
    struct standard_output_tag {};
    explicit output_file(standard_output_tag);
    // Removes the temporary file unless committed.
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temp_path() const { return temp_path_; }
    // The open descriptor of the temporary file; after take_fd() the caller
    // closes it.
    int fd() const { return fd_; }
    int take_fd();
    // Writes all n bytes at the descriptor's position; fails on an error.
    void write_all(const void* data, std::size_t n);
    // Closes the descriptor if still held, checks the destination again and
    // renames the temporary file to it; throws output_file_error on failure.
    void commit();
    bool committed() const { return committed_; }
    bool to_standard_output() const { return to_standard_output_; }

    // The steps of commit(), for a set of outputs that go into place all
    // together or not at all (output_set):
    // flushes the file to disk, closes it and checks the destination again;
    void prepare_commit();
    // puts the file in place; an existing file is exchanged with it, so that
    // it survives under the temporary name until settle() or take_back();
    void put_in_place();
    // puts back what lay under the name before put_in_place();
    void take_back() noexcept;
    // removes what put_in_place() displaced: the commit is final.
    void settle() noexcept;
    // Sends what was written to standard output (after prepare_commit());
    // the temporary file is gone before the first byte is sent. A write
    // error throws output_file_error.
    void send_to_standard_output();
    // Throws output_file_error "cannot write PATH: reason".
    [[noreturn]] void fail(const std::string& reason) const;

private:
    // Creates and registers the temporary file from a mkostemp pattern;
    // the errno of a failure, else 0.
    int create_temp(const std::string& pattern);

    std::string path_;
    std::string temp_path_;
    int fd_ = -1;
    int pending_slot_ = -1;
    bool committed_ = false;
    bool placed_ = false;
    // The file that lay under the name before, now under temp_path_.
    bool displaced_ = false;
    bool to_standard_output_ = false;
};

// Throws output_file_error unless path names a new file in an existing
// folder or an existing regular file.
void check_output_destination(const std::string& path);

}  // namespace tovelandrix::host

#endif

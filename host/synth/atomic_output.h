// An output file written through a temporary file in the same folder and
// renamed into place only when complete, so a failed write never leaves a
// partial file under the final name.
#ifndef TOVELANDRIX_HOST_SYNTH_ATOMIC_OUTPUT_H
#define TOVELANDRIX_HOST_SYNTH_ATOMIC_OUTPUT_H

#include <string>

namespace tovelandrix::host {

class atomic_output {
public:
    // Creates the temporary file; throws output_file_error naming the path.
    explicit atomic_output(const std::string& path);
    // Removes the temporary file unless committed.
    ~atomic_output();
    atomic_output(const atomic_output&) = delete;
    atomic_output& operator=(const atomic_output&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temp_path() const { return temp_path_; }
    // The open descriptor of the temporary file; after take_fd() the caller
    // closes it.
    int fd() const { return fd_; }
    int take_fd();
    // Closes the descriptor if still held, then renames the temporary file
    // to the final path; throws output_file_error on failure.
    void commit();
    // Throws output_file_error "cannot write PATH: reason".
    [[noreturn]] void fail(const std::string& reason) const;

private:
    std::string path_;
    std::string temp_path_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes the text to path through atomic_output.
void write_text_file(const std::string& path, const std::string& text);

}  // namespace tovelandrix::host

#endif

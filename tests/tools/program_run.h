// Running the built timing-adjust program as a user would, and reading what
// it printed.
#ifndef TIMING_ADJUST_TESTS_PROGRAM_RUN_H
#define TIMING_ADJUST_TESTS_PROGRAM_RUN_H

#include <string>
#include <vector>

namespace timing_adjust_tests {

struct program_result {
    int exit_status = -1;  // -1 when the program did not exit normally (a signal, a crash)
    int end_signal = 0;    // the signal that ended it; 0 when it exited
    std::string out;       // standard output
    std::string err;       // standard error
    long max_rss_kib = 0;  // peak resident memory of the program
};

// Runs the program with these arguments, standard input empty.
program_result run_program(const std::vector<std::string>& args);

// The same with another copy of the program.
program_result run_program_at(const std::string& program, const std::vector<std::string>& args);

// Where the program's standard streams go, and its temporary directory.
struct program_streams {
    std::string input = "/dev/null";  // standard input is read from this file
    std::string output;               // standard output goes here; empty: captured into out
    bool close_output = false;        // standard output closed (as the shell's >&-); output is unused
    std::string tmpdir;               // TMPDIR; empty: as inherited
};
program_result run_program_with(const std::vector<std::string>& args, const program_streams& streams);

// The built program's file.
std::string program_path();

// Number of lines (line feeds) in text.
int count_lines(const std::string& text);

// A fresh directory for one test, removed by the destructor.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A copy of the program installed into dir as an installation without its
// loadable modules: dir/bin with the program, dir/lib with the libraries it
// links. Returns the copy's path.
std::string program_without_modules(const scratch_dir& dir);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

}  // namespace timing_adjust_tests

#endif

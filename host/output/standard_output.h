// Standard output as the command prints its text to it: every write is
// checked, the last flush and the close included, so that a report lost to a
// full disk, a closed descriptor or a broken device is a failure, never a
// silent exit status 0.
#ifndef TOVELANDRIX_HOST_OUTPUT_STANDARD_OUTPUT_H
#define TOVELANDRIX_HOST_OUTPUT_STANDARD_OUTPUT_H

#include <streambuf>

namespace tovelandrix::host {

// Descriptors 0, 1 and 2 that are closed get a placeholder that refuses
// every read and write (EBADF): no file the program opens later takes their
// number and receives what was meant for a standard stream. Call first.
void hold_closed_standard_streams();

// While it lives, std::cout writes through it to descriptor 1. The first
// failed write is kept; what follows it is dropped.
class checked_standard_output {
public:
    checked_standard_output();
    ~checked_standard_output();
    checked_standard_output(const checked_standard_output&) = delete;
    checked_standard_output& operator=(const checked_standard_output&) = delete;

    // Sends what is buffered, makes sure a regular file has it on disk, and
    // closes the descriptor: the errno of the first failure, or 0.
    int finish();

private:
    std::streambuf* previous_;
};

// The errno of the first failed write to standard output through std::cout
// (a checked_standard_output living), or 0. Sends what is buffered first.
int standard_output_error();

}  // namespace tovelandrix::host

#endif

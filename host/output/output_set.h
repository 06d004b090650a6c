// All output files of one command run: each is written to its temporary
// file, and only when every one of them is complete are they renamed into
// place. Until then nothing under any of the final names has changed, so a
// failure part-way costs the user nothing they had.
//
// The set also knows the command's input files and refuses an output that
// names one of them (also through another link to the same file), or that
// names the same file as another output.
#ifndef TOVELANDRIX_HOST_OUTPUT_OUTPUT_SET_H
#define TOVELANDRIX_HOST_OUTPUT_OUTPUT_SET_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"

namespace tovelandrix::host {

class output_set {
public:
    // An input of the command; an input that does not exist is skipped (its
    // reader reports it).
    void add_input(const std::string& path);
    // Standard input, read as an input of the command: an output that is
    // the file it comes from is refused.
    void add_standard_input();
    // Throws output_file_error when standard output is a file among the
    // inputs added (standard input's too): the command's report would be
    // written into a file it reads (`engine scan.png >> scan.png`).
    void check_standard_output() const;
    // Checks the destination against the inputs and the other outputs, and
    // creates its temporary file. The reference stays valid for the life of
    // the set. Throws output_file_error.
    output_file& add(const std::string& path);
    // Standard output as one of the outputs, at most one in a set (throws
    // output_file_error for a second). It is sent after every file is in
    // place: once in a pipe it cannot be taken back.
    output_file& add_standard_output();
    // The output to standard output, or nullptr.
    const output_file* standard_output() const { return standard_output_; }
    // Puts every output in place, in the order added, all together or not
    // at all: should one fail, those already in place are put back as they
    // were (an earlier file under its name again, a new name gone).
    // SIGINT, SIGTERM and SIGHUP wait until it is done either way.
    void commit();
    // Called before each output is put in place, with its path; what it
    // throws fails the commit there (tests inject faults with it).
    void set_before_placing(std::function<void(const std::string&)> hook) { before_placing_ = std::move(hook); }
    bool empty() const { return outputs_.empty(); }

private:
    struct identity {
        unsigned long long dev = 0;
        unsigned long long ino = 0;
        std::string name;  // empty for an existing file; the new name in folder (dev, ino) otherwise
        bool operator==(const identity& o) const { return dev == o.dev && ino == o.ino && name == o.name; }
    };
    static bool identify_output(const std::string& path, identity& id);

    std::vector<identity> inputs_;
    std::vector<identity> standard_input_;  // at most one
    std::vector<identity> output_ids_;
    std::vector<std::unique_ptr<output_file>> outputs_;
    std::function<void(const std::string&)> before_placing_;
    output_file* standard_output_ = nullptr;
};

}  // namespace tovelandrix::host

#endif

// A scan file kept open for reading pieces of it where they lie: the rows of
// an uncompressed scan are read from the file window by window instead of
// being decoded into memory. A file that shrinks while it is being read
// gives a clear error, never a crash.
#ifndef TOVELANDRIX_HOST_RANDOM_ACCESS_FILE_H
#define TOVELANDRIX_HOST_RANDOM_ACCESS_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "image_load_error.h"

namespace tovelandrix::host {

class random_access_file {
public:
    // Opens a non-empty regular file, once and without blocking whatever the
    // name turns out to be; throws image_load_error naming it. A file another
    // program holds open for writing is refused: it may be half written, and
    // would still change after the last read.
    static std::shared_ptr<const random_access_file> open(const std::string& path);
    ~random_access_file();
    random_access_file(const random_access_file&) = delete;
    random_access_file& operator=(const random_access_file&) = delete;

    const std::string& path() const { return path_; }
    // The size when the file was opened.
    std::uint64_t size() const { return size_; }
    // The open descriptor, for decoders that read through their own calls
    // (they dup it); reading it with read() moves no offset this class uses.
    int descriptor() const { return fd_; }

    // A stdio stream of its own over a copy of the descriptor, at the start
    // of the file, for decoders that read through stdio; the caller closes
    // it. Throws image_load_error when it cannot be had.
    std::FILE* open_stream() const;

    // Reads exactly n bytes at offset into out. Throws image_load_error when
    // they can no longer be read (the file has become shorter, an I/O error).
    void read(std::uint64_t offset, std::size_t n, std::uint8_t* out) const;

    // Throws image_load_error "<path>: changed while being read" when the
    // file is no longer what was opened: another file under its name, its
    // size, modification or change time other than when it was opened, or
    // (where the file could be leased) opened for writing since. Called
    // after the reads that make up an image, so that pixels from before and
    // after a rewrite in place are never taken for one scan.
    void check_unchanged() const;

    // Whether the file is watched by a read lease: any opening of it for
    // writing is then seen, however fast the writer and whatever its times
    // say. Without one (a file of another user, a file system without
    // leases), only the identity and the times are compared.
    bool leased() const { return leased_; }

    // What identifies the file's contents as they were opened.
    struct identity {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
        bool operator==(const identity& o) const {
            return device == o.device && inode == o.inode && size == o.size && modified_s == o.modified_s &&
                   modified_ns == o.modified_ns && changed_s == o.changed_s && changed_ns == o.changed_ns;
        }
    };

private:
    random_access_file(int fd, identity opened, bool leased, std::string path)
        : fd_(fd), size_(opened.size), opened_(opened), leased_(leased), path_(std::move(path)) {}

    int fd_;
    std::uint64_t size_;
    identity opened_;
    bool leased_;
    std::string path_;
};

}  // namespace tovelandrix::host

#endif

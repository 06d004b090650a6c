// A whole file mapped read-only into memory; pages are read only when touched.
#ifndef TOVELANDRIX_HOST_MAPPED_FILE_H
#define TOVELANDRIX_HOST_MAPPED_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tovelandrix::host {

class mapped_file {
public:
    // Maps a non-empty regular file; throws image_load_error naming the file.
    static std::shared_ptr<const mapped_file> open(const std::string& path);
    ~mapped_file();
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    mapped_file(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace tovelandrix::host

#endif

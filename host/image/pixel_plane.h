// Memory for one decoded gray plane. Decoders write every pixel, so the
// memory is not cleared first, and a large plane is placed on transparent
// huge pages where the kernel offers them: first-touch page faults, one per
// 4 KiB page otherwise, are a large part of loading a 70 MB scan.
#ifndef TOVELANDRIX_HOST_PIXEL_PLANE_H
#define TOVELANDRIX_HOST_PIXEL_PLANE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tovelandrix::host {

class pixel_plane {
public:
    // size bytes, contents unspecified; throws std::bad_alloc when the
    // memory cannot be had. size 0 gives an empty plane.
    explicit pixel_plane(std::size_t size);

    std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    struct free_memory {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, free_memory> data_;
    std::size_t size_ = 0;
};

}  // namespace tovelandrix::host

#endif

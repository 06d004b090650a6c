#include "pixel_plane.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace tovelandrix::host {
namespace {

// The huge-page size of x86-64 and of arm64 with 4 KiB pages. Elsewhere the
// alignment is merely generous and the advice is ignored.
constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

pixel_plane::pixel_plane(std::size_t size) : size_(size) {
    if (size == 0) return;
    // Small planes (test charts, crops) gain nothing from huge pages.
    const std::size_t alignment = size >= huge_page ? huge_page : alignof(std::max_align_t);
    if (size > SIZE_MAX - alignment) throw std::bad_alloc();
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded));
    if (p == nullptr) throw std::bad_alloc();
    data_.reset(p);
    // Advice only: without transparent huge pages the plane is simply on
    // small pages.
    if (alignment == huge_page) ::madvise(p, rounded, MADV_HUGEPAGE);
}

}  // namespace tovelandrix::host

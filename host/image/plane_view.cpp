#include "plane_view.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tovelandrix::host {
namespace {

// The huge-page size of x86-64 and of arm64 with 4 KiB pages. Elsewhere the
// alignment is merely generous and the advice is ignored.
constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

writable_plane allocate_plane(int width, int height) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Small planes (test charts, crops) gain nothing from huge pages.
    const std::size_t alignment = size >= huge_page ? huge_page : alignof(std::max_align_t);
    if (size > SIZE_MAX - alignment) throw std::bad_alloc();
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded));
    if (p == nullptr) throw std::bad_alloc();
    std::shared_ptr<std::uint8_t> owner(p, [](std::uint8_t* q) { std::free(q); });
    // Advice only: without transparent huge pages the plane is simply on
    // small pages.
    if (alignment == huge_page) ::madvise(p, rounded, MADV_HUGEPAGE);
    return {p, plane_view{p, width, width, height, std::move(owner)}};
}

}  // namespace tovelandrix::host

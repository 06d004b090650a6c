// JBIG2 data as a PDF's JBIG2Decode filter holds it (embedded organisation,
// with an optional stream of global segments) decoded by jbig2dec, whose
// allocations are counted and capped.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_decoder.h"

// jbig2.h defines `inline` away when it is not a macro already; C++ headers
// must come before it, and the macro goes after it.
#include <jbig2.h>
#undef inline

namespace tovelandrix::host::detail {
namespace {

// jbig2dec keeps the page, its regions and its symbol dictionaries; for the
// largest page accepted the page alone is 50 MB.
constexpr std::size_t max_decoder_memory = std::size_t{256} << 20;

// The allocator first, so that jbig2dec's pointer to it is a pointer to this.
struct counting_allocator {
    Jbig2Allocator base;
    std::size_t in_use = 0;
    bool refused = false;
};

// Each block carries its size in front of it.
constexpr std::size_t header = 16;

extern "C" void* jbig2_counted_alloc(Jbig2Allocator* allocator, size_t size) {
    auto* a = reinterpret_cast<counting_allocator*>(allocator);
    if (size > max_decoder_memory || a->in_use > max_decoder_memory - size) {
        a->refused = true;
        return nullptr;
    }
    auto* p = static_cast<unsigned char*>(std::malloc(size + header));
    if (p == nullptr) return nullptr;
    std::memcpy(p, &size, sizeof size);
    a->in_use += size;
    return p + header;
}

extern "C" void jbig2_counted_free(Jbig2Allocator* allocator, void* block) {
    if (block == nullptr) return;
    auto* a = reinterpret_cast<counting_allocator*>(allocator);
    auto* p = static_cast<unsigned char*>(block) - header;
    std::size_t size = 0;
    std::memcpy(&size, p, sizeof size);
    a->in_use -= size;
    std::free(p);
}

extern "C" void* jbig2_counted_realloc(Jbig2Allocator* allocator, void* block, size_t size) {
    if (block == nullptr) return jbig2_counted_alloc(allocator, size);
    auto* p = static_cast<unsigned char*>(block) - header;
    std::size_t old = 0;
    std::memcpy(&old, p, sizeof old);
    void* fresh = jbig2_counted_alloc(allocator, size);
    if (fresh == nullptr) return nullptr;
    std::memcpy(fresh, block, old < size ? old : size);
    jbig2_counted_free(allocator, block);
    return fresh;
}

struct jbig2_messages {
    std::string first_error;
};

extern "C" void on_jbig2_message(void* data, const char* message, Jbig2Severity severity, uint32_t) {
    auto* messages = static_cast<jbig2_messages*>(data);
    // A warning is damaged data that jbig2dec would paper over: a page cut
    // short comes out white where the scan had marks.
    if ((severity == JBIG2_SEVERITY_FATAL || severity == JBIG2_SEVERITY_WARNING) && messages->first_error.empty()) {
        messages->first_error = message != nullptr ? message : "unknown error";
    }
}

// Owns the contexts and the page, whatever way decoding ends.
struct jbig2_session {
    counting_allocator allocator{{jbig2_counted_alloc, jbig2_counted_free, jbig2_counted_realloc}};
    jbig2_messages messages;
    Jbig2Ctx* globals_ctx = nullptr;
    Jbig2GlobalCtx* globals = nullptr;
    Jbig2Ctx* ctx = nullptr;
    Jbig2Image* page = nullptr;

    jbig2_session() = default;
    jbig2_session(const jbig2_session&) = delete;
    jbig2_session& operator=(const jbig2_session&) = delete;
    ~jbig2_session() {
        if (page != nullptr) jbig2_release_page(ctx, page);
        if (ctx != nullptr) jbig2_ctx_free(ctx);
        if (globals != nullptr) {
            jbig2_global_ctx_free(globals);
        } else if (globals_ctx != nullptr) {
            jbig2_ctx_free(globals_ctx);
        }
    }
};

// jbig2dec waits for more data when a segment is cut short, and completes
// the page without it. Walking the segment headers tells whether every
// segment is whole and whether any of them draws on the page at all.
// Returns the reason the data is incomplete, or nothing.
std::string incomplete_segments(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    int regions = 0;
    const auto be32 = [&](std::size_t i) {
        return std::uint32_t{data[i]} << 24 | std::uint32_t{data[i + 1]} << 16 | std::uint32_t{data[i + 2]} << 8 | data[i + 3];
    };
    while (at < size) {
        if (size - at < 6) return "a segment header is cut short";
        const std::uint32_t number = be32(at);
        const unsigned flags = data[at + 4];
        const unsigned type = flags & 0x3F;
        std::size_t pos = at + 5;
        std::uint64_t referred = data[pos] >> 5;
        if (referred == 7) {
            if (size - pos < 4) return "a segment header is cut short";
            referred = be32(pos) & 0x1FFFFFFF;
            pos += 4 + (referred + 8) / 8;
        } else {
            pos += 1;
        }
        const std::size_t number_size = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        const std::uint64_t rest = referred * number_size + ((flags & 0x40) != 0 ? 4 : 1) + 4;
        if (pos > size || size - pos < rest) return "a segment header is cut short";
        pos += static_cast<std::size_t>(rest);
        const std::uint32_t length = be32(pos - 4);
        if (type == 6 || type == 7 || type == 22 || type == 23 || type == 36 || type == 38 || type == 39 ||
            type == 40 || type == 42 || type == 43) {
            ++regions;
        }
        if (length == 0xFFFFFFFF) return {};  // a generic region of unknown length runs to the end
        if (size - pos < length) return "segment " + std::to_string(number) + " is cut short";
        at = pos + length;
    }
    return regions > 0 ? std::string() : std::string("it holds no region that draws on the page");
}

}  // namespace

std::vector<std::uint8_t> decode_jbig2(const std::string& path, const std::uint8_t* data, std::size_t size,
                                       const std::uint8_t* globals, std::size_t globals_size, int width, int height) {
    check_dimensions(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    const std::string incomplete = incomplete_segments(data, size);
    if (!incomplete.empty()) fail(path, "corrupt or truncated JBIG2 data: " + incomplete);
    jbig2_session s;
    const auto failed = [&](const char* what) {
        std::string why = s.messages.first_error;
        if (why.empty()) why = s.allocator.refused ? "it needs too much memory" : what;
        fail(path, "corrupt or truncated JBIG2 data: " + why);
    };
    if (globals != nullptr && globals_size > 0) {
        s.globals_ctx = jbig2_ctx_new(&s.allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, on_jbig2_message, &s.messages);
        if (s.globals_ctx == nullptr) failed("cannot set up the decoder");
        if (jbig2_data_in(s.globals_ctx, globals, globals_size) != 0) failed("its global segments cannot be read");
        s.globals = jbig2_make_global_ctx(s.globals_ctx);
        if (s.globals == nullptr) failed("its global segments cannot be read");
    }
    s.ctx = jbig2_ctx_new(&s.allocator.base, JBIG2_OPTIONS_EMBEDDED, s.globals, on_jbig2_message, &s.messages);
    if (s.ctx == nullptr) failed("cannot set up the decoder");
    if (jbig2_data_in(s.ctx, data, size) != 0) failed("its segments cannot be read");
    if (!s.messages.first_error.empty()) failed("");
    jbig2_complete_page(s.ctx);
    s.page = jbig2_page_out(s.ctx);
    if (!s.messages.first_error.empty()) failed("");
    if (s.page == nullptr) failed("it holds no page");
    if (s.page->width != static_cast<std::uint32_t>(width) || s.page->height != static_cast<std::uint32_t>(height)) {
        fail(path, "JBIG2 page of " + std::to_string(s.page->width) + " x " + std::to_string(s.page->height) +
                       " pixels where the image is " + std::to_string(width) + " x " + std::to_string(height));
    }
    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        std::memcpy(rows.data() + y * row_bytes, s.page->data + y * s.page->stride, row_bytes);
    }
    return rows;
}

}  // namespace tovelandrix::host::detail

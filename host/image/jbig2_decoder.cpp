// JBIG2 data as a PDF's JBIG2Decode filter holds it (embedded organisation,
// with an optional stream of global segments) decoded by jbig2dec in child
// processes limited in CPU time, its allocations counted and capped.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "image_decoder.h"
#include "limited_process.h"

// jbig2.h defines `inline` away when it is not a macro already; C++ headers
// must come before it, and the macro goes after it.
#include <jbig2.h>
#undef inline

namespace tovelandrix::host::detail {
namespace {

// jbig2dec keeps the page, its regions and its symbol dictionaries; for the
// largest page accepted the page alone is 72 MB, and a region as large as
// the page as much again. The two decodings of a page run at once, each
// within this.
constexpr std::size_t max_decoder_memory = std::size_t{256} << 20;

// The regions of a page, of every kind, hold at most this many times the
// page's pixels in all, and its generic regions, whose every pixel is coded,
// at most the page's: a page is drawn by one generic region (or stripes of
// one), or by a text region and a generic region for what its symbols
// leave. A generic region as large as the largest page takes seconds.
constexpr std::uint64_t max_region_pages = 2;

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

// One segment header of the embedded organisation.
struct segment_header {
    std::uint32_t number = 0;
    unsigned type = 0;
    std::size_t length_at = 0;  // where the 4-byte data length lies
    std::size_t data_at = 0;
    std::uint32_t length = 0;   // 0xFFFFFFFF: a generic region that runs to its end marker
};

bool is_region(unsigned type) {
    return type == 6 || type == 7 || type == 22 || type == 23 || type == 36 || type == 38 || type == 39 ||
           type == 40 || type == 42 || type == 43;
}

bool is_generic_region(unsigned type) { return type == 36 || type == 38 || type == 39; }

// Reads the segment header at `at`; false when it is cut short.
bool read_segment_header(const std::uint8_t* data, std::size_t size, std::size_t at, segment_header& out) {
    const auto be32 = [&](std::size_t i) {
        return std::uint32_t{data[i]} << 24 | std::uint32_t{data[i + 1]} << 16 | std::uint32_t{data[i + 2]} << 8 | data[i + 3];
    };
    if (size - at < 6) return false;
    out.number = be32(at);
    const unsigned flags = data[at + 4];
    out.type = flags & 0x3F;
    std::size_t pos = at + 5;
    std::uint64_t referred = data[pos] >> 5;
    if (referred == 7) {
        if (size - pos < 4) return false;
        referred = be32(pos) & 0x1FFFFFFF;
        pos += 4 + (referred + 8) / 8;
    } else {
        pos += 1;
    }
    const std::size_t number_size = out.number <= 256 ? 1 : out.number <= 65536 ? 2 : 4;
    const std::uint64_t rest = referred * number_size + ((flags & 0x40) != 0 ? 4 : 1) + 4;
    if (pos > size || size - pos < rest) return false;
    out.data_at = pos + static_cast<std::size_t>(rest);
    out.length_at = out.data_at - 4;
    out.length = be32(out.length_at);
    return true;
}

// A generic region of unknown length (stated as 0xFFFFFFFF) ends where the
// decoder finds it: at the first end sequence from the byte after the
// region's flags (0x00 0x00 after MMR data, 0xFF 0xAC after arithmetic-coded
// data; the adaptive pixels are searched too), then a four-byte count of the
// rows the region really has. `region` is the segment's data.
struct unknown_length_end {
    std::size_t length = 0;  // of the segment's data, the row count included
    std::uint32_t rows = 0;
};

bool find_unknown_length_end(const std::uint8_t* region, std::size_t size, unknown_length_end& out) {
    constexpr std::size_t flags_at = 17;
    if (size < flags_at + 1) return false;
    const bool mmr = (region[flags_at] & 1) != 0;
    const std::uint8_t first = mmr ? 0x00 : 0xFF, second = mmr ? 0x00 : 0xAC;
    for (std::size_t p = flags_at + 1; p + 1 < size; ++p) {
        if (region[p] != first || region[p + 1] != second) continue;
        if (size - (p + 2) < 4) return false;
        out.rows = std::uint32_t{region[p + 2]} << 24 | std::uint32_t{region[p + 3]} << 16 |
                   std::uint32_t{region[p + 4]} << 8 | region[p + 5];
        out.length = p + 6;
        return true;
    }
    return false;
}

// The region's size, from the first 8 bytes of its segment's data.
std::uint32_t region_width(const std::uint8_t* region) {
    return std::uint32_t{region[0]} << 24 | std::uint32_t{region[1]} << 16 | std::uint32_t{region[2]} << 8 | region[3];
}
std::uint32_t region_height(const std::uint8_t* region) {
    return std::uint32_t{region[4]} << 24 | std::uint32_t{region[5]} << 16 | std::uint32_t{region[6]} << 8 | region[7];
}

bool is_refinement_region(unsigned type) { return type == 40 || type == 42 || type == 43; }

// What the segments hold, found by walking their headers.
struct segment_survey {
    // Why the data is incomplete, or nothing. jbig2dec waits for more data
    // when a segment is cut short, and completes the page without it.
    std::string incomplete;
    // The pixels of every region as stated, of any kind (where its data holds
    // the region's size).
    std::uint64_t region_pixels = 0;
    std::uint64_t generic_region_pixels = 0;
    // The number of a refinement region, if there is one.
    std::optional<std::uint32_t> refinement;
    // The generic regions coded in MMR, and where their codes lie.
    struct mmr_region {
        std::uint32_t number, width, height;
        std::size_t coded_at, coded_size;
    };
    std::vector<mmr_region> mmr_regions;
};

segment_survey survey_segments(const std::uint8_t* data, std::size_t size) {
    segment_survey survey;
    std::size_t at = 0;
    int regions = 0;
    while (at < size) {
        segment_header h;
        if (!read_segment_header(data, size, at, h)) {
            survey.incomplete = "a segment header is cut short";
            return survey;
        }
        const std::string segment = "segment " + std::to_string(h.number);
        std::size_t length = h.length;
        unknown_length_end e;
        if (h.length == 0xFFFFFFFF) {
            // Only an immediate generic region may leave its length unstated;
            // jbig2dec waits for the end of any other such segment.
            if (h.type != 38) {
                survey.incomplete = segment + " does not state its length";
            } else if (!find_unknown_length_end(data + h.data_at, size - h.data_at, e)) {
                survey.incomplete = segment + " is cut short: it has no end sequence and row count";
            } else if (e.rows > region_height(data + h.data_at)) {
                survey.incomplete = segment + " counts more rows than its region has";
            }
            if (!survey.incomplete.empty()) return survey;
            length = e.length;
        }
        if (size - h.data_at < length) {
            survey.incomplete = segment + " is cut short";
            return survey;
        }
        if (is_region(h.type)) {
            ++regions;
            const std::uint8_t* region = data + h.data_at;
            if (length >= 8) {
                const std::uint64_t pixels = std::uint64_t{region_width(region)} * region_height(region);
                survey.region_pixels += pixels;
                if (is_generic_region(h.type)) survey.generic_region_pixels += pixels;
            }
            if (is_refinement_region(h.type) && !survey.refinement) survey.refinement = h.number;
            constexpr std::size_t codes_at = 18;  // after the region's information and flags
            if (is_generic_region(h.type) && length > codes_at && (region[codes_at - 1] & 1) != 0) {
                // A region of unknown length ends with its row count, and has that many rows.
                const bool unknown = h.length == 0xFFFFFFFF;
                survey.mmr_regions.push_back({h.number, region_width(region), unknown ? e.rows : region_height(region),
                                              h.data_at + codes_at, length - (unknown ? 4 : 0) - codes_at});
            }
        }
        at = h.data_at + length;
    }
    if (regions == 0) survey.incomplete = "it holds no region that draws on the page";
    return survey;
}

// Whole arithmetic-coded data ends where its coder says so, and the decoder
// reads nothing of what follows. jbig2dec does not tell how far it read, and
// a blank region is legitimately a few bytes long, so the data's size proves
// nothing; two decodings that differ only in what lies past that end do.
// The data ends with a marker (0xFF, then a byte above 0x8F), after which
// the decoder takes 1 bits for as long as it asks; whole data has its last
// decisions within a few bytes of it. The second decoding has 16 bytes of 1
// bits (0xFF 0x7F pairs: a 0xFF is followed by 7 bits) in place of the
// marker, then zero bytes, then the marker: a region whose data ended early
// decodes the zeros into rows. (MMR regions are checked by libtiff's
// decoder instead: decode_jbig2.)
//
// A region of unknown length is first given the length the decoder finds
// for it and, as its height, its row count, which is how many rows it has.
//
// Returns the segments with every arithmetic-coded generic region so altered
// for the given decoding (0 or 1), its stated length to match; empty when
// there is no such region.
std::vector<std::uint8_t> with_region_tails(const std::uint8_t* data, std::size_t size, int decoding) {
    static const std::uint8_t ones[16] = {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F,
                                          0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F};
    constexpr std::size_t region_info = 17;
    std::vector<std::uint8_t> out;
    bool altered = false;
    std::size_t at = 0;
    while (at < size) {
        segment_header h;
        if (!read_segment_header(data, size, at, h)) break;
        const std::uint8_t* region = data + h.data_at;
        std::size_t length = h.length;
        unknown_length_end unknown;
        if (h.length == 0xFFFFFFFF) {
            if (h.type != 38 || !find_unknown_length_end(region, size - h.data_at, unknown)) break;
            length = unknown.length;
        }
        if (size - h.data_at < length) break;
        const std::size_t end = h.data_at + length;
        const bool mmr = length > region_info && (region[region_info] & 1) != 0;
        const unsigned region_template = length > region_info ? (region[region_info] >> 1) & 3 : 0;
        const bool extended_template = length > region_info && (region[region_info] & 0x10) != 0;
        const std::size_t coded_at = region_info + 1 + (region_template == 0 ? 8 : 2);
        if (!is_generic_region(h.type) || mmr || length < coded_at || length > 0x7FFFFFFF || extended_template) {
            out.insert(out.end(), data + at, data + end);
            at = end;
            continue;
        }
        std::size_t kept = length;  // bytes of the segment's data
        std::vector<std::uint8_t> tail;
        std::size_t marker = coded_at;
        while (marker + 1 < length && !(region[marker] == 0xFF && region[marker + 1] > 0x8F)) ++marker;
        // Without a marker jbig2dec itself says the data ends early.
        if (marker + 1 < length && decoding == 1) {
            kept = marker;
            tail.assign(std::begin(ones), std::end(ones));
            tail.insert(tail.end(), 32, 0x00);
            tail.push_back(0xFF);
            tail.push_back(0xAC);
        }
        const std::uint32_t stated = static_cast<std::uint32_t>(kept + tail.size());
        out.insert(out.end(), data + at, data + h.data_at + kept);
        const std::size_t data_at = out.size() - kept;
        const auto put_be32 = [&](std::size_t i, std::uint32_t v) {
            for (int k = 0; k < 4; ++k) out[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
        };
        put_be32(data_at - 4, stated);
        if (h.length == 0xFFFFFFFF) put_be32(data_at + 4, unknown.rows);  // the region's height
        out.insert(out.end(), tail.begin(), tail.end());
        altered = true;
        at = end;
    }
    if (!altered) return {};
    out.insert(out.end(), data + at, data + size);
    return out;
}

// One decoding of the page; the session owns it. Returns why it failed
// (jbig2dec reports an error or cannot give the page), or nothing. It runs
// in a child process, so it throws nothing.
std::string decode_page(jbig2_session& s, const std::uint8_t* data, std::size_t size, const std::uint8_t* globals,
                        std::size_t globals_size, int width, int height) {
    const auto failed = [&](const char* what) {
        std::string why = s.messages.first_error;
        if (why.empty()) why = s.allocator.refused ? "it needs too much memory" : what;
        return "corrupt or truncated JBIG2 data: " + why;
    };
    if (globals != nullptr && globals_size > 0) {
        s.globals_ctx = jbig2_ctx_new(&s.allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, on_jbig2_message, &s.messages);
        if (s.globals_ctx == nullptr) return failed("cannot set up the decoder");
        if (jbig2_data_in(s.globals_ctx, globals, globals_size) != 0) return failed("its global segments cannot be read");
        s.globals = jbig2_make_global_ctx(s.globals_ctx);
        if (s.globals == nullptr) return failed("its global segments cannot be read");
    }
    s.ctx = jbig2_ctx_new(&s.allocator.base, JBIG2_OPTIONS_EMBEDDED, s.globals, on_jbig2_message, &s.messages);
    if (s.ctx == nullptr) return failed("cannot set up the decoder");
    if (jbig2_data_in(s.ctx, data, size) != 0) return failed("its segments cannot be read");
    if (!s.messages.first_error.empty()) return failed("");
    jbig2_complete_page(s.ctx);
    s.page = jbig2_page_out(s.ctx);
    if (!s.messages.first_error.empty()) return failed("");
    if (s.page == nullptr) return failed("it holds no page");
    if (s.page->width != static_cast<std::uint32_t>(width) || s.page->height != static_cast<std::uint32_t>(height)) {
        return "JBIG2 page of " + std::to_string(s.page->width) + " x " + std::to_string(s.page->height) +
               " pixels where the image is " + std::to_string(width) + " x " + std::to_string(height);
    }
    return {};
}

// What a decoding in its child process hands back, at the start of its
// shared block; the page's rows follow at rows_at, row_bytes each.
struct decoding_report {
    int decoded;    // set last, once the rows are in place
    char why[500];  // why not, cut to fit
};
constexpr std::size_t rows_at = 512;
static_assert(sizeof(decoding_report) <= rows_at);

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", seconds);
    return text;
}

// One decoding of the page, in a child process of its own: no check of the
// segments bounds what symbols and their instances cost, so the CPU time
// does, and a fault of the decoder's ends only the child.
class page_decoding {
public:
    page_decoding(const process_limits& limits, const std::uint8_t* data, std::size_t size,
                  const std::uint8_t* globals, std::size_t globals_size, int width, int height)
        : row_bytes_((static_cast<std::size_t>(width) + 7) / 8),
          block_(rows_at + row_bytes_ * static_cast<std::size_t>(height)),
          process_(limits, [&, width, height] {
              auto* report = reinterpret_cast<decoding_report*>(block_.data());
              jbig2_session s;
              const std::string why = decode_page(s, data, size, globals, globals_size, width, height);
              if (!why.empty()) {
                  why.copy(report->why, sizeof report->why - 1);
                  return;
              }
              for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
                  std::memcpy(block_.data() + rows_at + y * row_bytes_, s.page->data + y * s.page->stride, row_bytes_);
              }
              report->decoded = 1;
          }),
          limits_(limits) {}

    limited_process& process() { return process_; }

    // Why the page is not decoded, given how the child ended, or nothing;
    // out of time is the budget's to tell.
    std::string failure(const process_outcome& outcome) const {
        const auto* report = reinterpret_cast<const decoding_report*>(block_.data());
        if (report->decoded == 1) return {};
        if (report->why[0] != '\0') return std::string(report->why, strnlen(report->why, sizeof report->why));
        switch (outcome.how) {
        case process_outcome::kind::out_of_time:
            return {};
        case process_outcome::kind::stalled:
            return "its JBIG2 decoding used no CPU for " + seconds_text(limits_.stall.count() / 1e3) +
                   " s and was ended (the limit)";
        case process_outcome::kind::overran:
            return "its JBIG2 decoding did not end within " + seconds_text(limits_.wall.count() / 1e3) +
                   " s (the limit)";
        case process_outcome::kind::ended:
            if (outcome.signal != 0) {
                const char* name = sigdescr_np(outcome.signal);
                return "the JBIG2 decoder ended with signal " + std::to_string(outcome.signal) +
                       (name != nullptr ? std::string(" (") + name + ")" : std::string());
            }
            return "the JBIG2 decoder ended early";
        case process_outcome::kind::finished:
            break;
        }
        return "the JBIG2 decoder gave no page";
    }

    // The rows, once the page is decoded.
    const std::uint8_t* rows() const { return block_.data() + rows_at; }

private:
    std::size_t row_bytes_;
    shared_block block_;
    limited_process process_;
    process_limits limits_;
};

}  // namespace

std::shared_ptr<const std::vector<std::uint8_t>> decode_jbig2(const std::string& path, const std::uint8_t* data,
                                                               std::size_t size, const std::uint8_t* globals,
                                                               std::size_t globals_size, int width, int height,
                                                               cpu_budget& budget, const process_limits& limits) {
    check_dimensions(path, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    // The same data decoded before in this analysis passed every check.
    if (auto kept = budget.decoded_jbig2(data, size, globals, globals_size, width, height)) return kept;
    const segment_survey survey = survey_segments(data, size);
    if (!survey.incomplete.empty()) fail(path, "corrupt or truncated JBIG2 data: " + survey.incomplete);
    // A refinement region redraws what is below it from data that may end
    // anywhere, unchecked; scanners code their pages as generic regions, or
    // as text regions and a generic region for what the symbols leave.
    if (survey.refinement) {
        fail(path, "JBIG2 refinement regions are not supported (segment " + std::to_string(*survey.refinement) +
                       "): a scan's page is coded by generic or text regions");
    }
    // Decoding time grows with the regions' pixels: a region as large as the
    // largest page takes seconds.
    const std::uint64_t page_pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (survey.generic_region_pixels > page_pixels) {
        fail(path, "its JBIG2 generic regions hold " + std::to_string(survey.generic_region_pixels) +
                       " pixels, more than the page's " + std::to_string(page_pixels) + " (the limit)");
    }
    if (survey.region_pixels > max_region_pages * page_pixels) {
        fail(path, "its JBIG2 regions hold " + std::to_string(survey.region_pixels) + " pixels, more than " +
                       std::to_string(max_region_pages) + " times the page's " + std::to_string(page_pixels) +
                       " (the limit)");
    }

    // jbig2dec takes a code it does not know (an extension, or 0 bits where
    // a code starts) as the end of its row, and then of every row after it,
    // left white without a word. libtiff's Group 4 decoder refuses such
    // data, and data of too few rows: each MMR region must decode there too.
    for (const auto& r : survey.mmr_regions) {
        // One that no page could hold is left to jbig2dec, which clips it.
        if (r.width == 0 || r.height == 0 || r.width > gray_image_max_dimension || r.height > gray_image_max_dimension) {
            continue;
        }
        fax_params group4;
        group4.k = -1;
        group4.columns = r.width;
        group4.rows = r.height;
        decode_fax(path, data + r.coded_at, r.coded_size, group4,
                   "JBIG2 data: the MMR data of segment " + std::to_string(r.number));
    }

    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t page_bytes = row_bytes * static_cast<std::size_t>(height);

    // Arithmetic-coded generic regions are decoded twice (with_region_tails):
    // the pages differ only when a region's data ends before its rows do.
    // The two decodings share nothing, so they run at once: the check costs
    // memory (two decoders' worth, each within its cap) rather than time.
    // The first decoding's error is the one told.
    const std::vector<std::uint8_t> tails = with_region_tails(data, size, 0);
    const std::vector<std::uint8_t> other_tails = tails.empty() ? tails : with_region_tails(data, size, 1);
    // The two decodings share what is left of the analysis's CPU time.
    if (budget.spent()) fail(path, budget.refusal());
    process_limits child_limits = limits;
    child_limits.cpu = budget.left();
    std::optional<page_decoding> first, second;
    try {
        if (tails.empty()) {
            first.emplace(child_limits, data, size, globals, globals_size, width, height);
        } else {
            first.emplace(child_limits, tails.data(), tails.size(), globals, globals_size, width, height);
            second.emplace(child_limits, other_tails.data(), other_tails.size(), globals, globals_size, width, height);
        }
    } catch (const std::system_error& e) {
        fail(path, "cannot start a process to decode its JBIG2 data: " + e.code().message());
    }
    std::vector<limited_process*> children{&first->process()};
    if (second) children.push_back(&second->process());
    const std::vector<process_outcome> outcomes = limited_process::wait_all(children, child_limits.cpu);
    budget.count_jbig2_decoding();
    bool out_of_time = false;
    for (const process_outcome& o : outcomes) {
        budget.charge(o.cpu_used);
        out_of_time |= o.how == process_outcome::kind::out_of_time;
    }
    // A decoding ended for its time used what was left, whatever the
    // rounding of the times the kernel reports.
    if (out_of_time) budget.charge(budget.left());
    const std::string first_error = first->failure(outcomes[0]);
    const std::string second_error = second ? second->failure(outcomes[1]) : std::string();
    if (!first_error.empty()) fail(path, first_error);
    if (!second_error.empty()) fail(path, second_error);
    if (out_of_time) fail(path, budget.refusal());

    if (second) {
        // The bits past the width in a row's last byte are no pixels.
        const std::uint8_t last_mask = static_cast<std::uint8_t>(0xFF00u >> ((width - 1) % 8 + 1));
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
            const std::uint8_t* a = first->rows() + y * row_bytes;
            const std::uint8_t* b = second->rows() + y * row_bytes;
            if (std::memcmp(a, b, row_bytes - 1) != 0 || ((a[row_bytes - 1] ^ b[row_bytes - 1]) & last_mask) != 0) {
                fail(path, "corrupt or truncated JBIG2 data: a generic region's data ends before its rows do");
            }
        }
    }
    auto rows = std::make_shared<const std::vector<std::uint8_t>>(first->rows(), first->rows() + page_bytes);
    budget.keep_jbig2(data, size, globals, globals_size, width, height, rows);
    return rows;
}

}  // namespace tovelandrix::host::detail

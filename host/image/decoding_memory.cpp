/*
 * Estimates, from a file's header alone, the memory a decoder must hold for a whole image. It
 * covers the decoded rows of an Adam7-interlaced PNG and the DCT coefficients of a progressive
 * JPEG. The file's signature picks the parser, each parser reads only the few header bytes it
 * needs, and any other layout, odd header or read failure yields 0.
 */
#include "decoding_memory.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "random_access_file.h"

namespace tovelandrix::host {
namespace {

// Big-endian reads, the byte order of both PNG and JPEG headers.
std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }

// Despite its name, this returns the number of units needed, not a rounded size: n = 10, unit = 8
// gives 2.
std::uint64_t round_up(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit; }

// An interlaced PNG's rows as libpng hands them over: every channel and bit.
std::uint64_t png_need(const random_access_file& file) {
    // The signature, then IHDR: length, type, width, height, bit depth,
    // colour type, compression, filter, interlace.
    std::uint8_t ihdr[29];
    // The 29 bytes are the 8-byte signature, the 4-byte chunk length, "IHDR" at offset 12 and the
    // 13 header bytes. Interlace method 1 (Adam7) sits at offset 28, and any other value gives 0.
    if (file.size() < sizeof ihdr) return 0;
    file.read(0, sizeof ihdr, ihdr);
    if (std::memcmp(ihdr + 12, "IHDR", 4) != 0 || ihdr[28] != 1) return 0;
    const std::uint64_t width = be32(ihdr + 16), height = be32(ihdr + 20);
    int channels = 1;
    // Colour types 2 (RGB), 4 (grey+alpha) and 6 (RGBA) carry 3, 2 and 4 channels. Grey (0) and
    // palette (3) stay at 1.
    switch (ihdr[25]) {
        case 2: channels = 3; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: break;
    }
    // Bits per row rounded up to bytes, times height. A 1000 px wide RGB image at depth 8 needs
    // 24000 bits, so 3000 bytes a row.
    return height * round_up(width * static_cast<std::uint64_t>(channels) * ihdr[24], 8);
}

// A progressive JPEG's coefficients: 64 of 2 bytes a block of each
// component, its blocks as its sampling makes them.
std::uint64_t jpeg_need(const random_access_file& file) {
    // The walk starts after the 2-byte SOI. The 1000-marker cap bounds the loop on a file whose
    // lengths never reach a frame.
    std::uint64_t at = 2;
    for (int markers = 0; markers < 1000 && at + 4 <= file.size(); ++markers) {
        std::uint8_t head[4];
        file.read(at, 4, head);
        if (head[0] != 0xFF) return 0;
        const std::uint8_t marker = head[1];
        if (marker == 0xFF) {
            ++at;  // a fill byte
            continue;
        }
        const std::uint32_t length = be16(head + 2);
        // Start-of-frame markers are C0-CF except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            std::uint8_t sof[6 + 3 * 4];
            // Only the progressive frames C2, C6, CA and CE need the coefficients held. A baseline
            // frame, a short header or one running past the file gives 0.
            if (!progressive || length < 8 || at + 4 + sizeof sof > file.size()) return 0;
            file.read(at + 4, sizeof sof, sof);
            const std::uint64_t height = be16(sof + 1), width = be16(sof + 3);
            // The buffer holds 4 components, so a larger count is cut to 4 and the rest are not
            // counted.
            const int components = std::min<int>(sof[5], 4);
            int h_max = 1, v_max = 1;
            for (int c = 0; c < components; ++c) {
                h_max = std::max(h_max, sof[6 + 3 * c + 1] >> 4);
                v_max = std::max(v_max, sof[6 + 3 * c + 1] & 15);
            }
            std::uint64_t blocks = 0;
            for (int c = 0; c < components; ++c) {
                const std::uint64_t h = std::max(1, sof[6 + 3 * c + 1] >> 4);
                const std::uint64_t v = std::max(1, sof[6 + 3 * c + 1] & 15);
                // Each component's size is scaled by its sampling over the largest, then rounded
                // up to 8x8 blocks. For 4:2:0 at 1000 x 800, Y gives 125 x 100 and each chroma 63
                // x 50 blocks: 18800 blocks x 128 bytes = 2406400.
                blocks += round_up(round_up(width * h, static_cast<std::uint64_t>(h_max)), 8) *
                          round_up(round_up(height * v, static_cast<std::uint64_t>(v_max)), 8);
            }
            return blocks * 64 * 2;
        }
        if (marker == 0xDA || marker == 0xD9) return 0;  // data before any frame
        // The marker's 2 bytes plus its length, which counts its own 2 bytes, land on the next
        // marker.
        at += 2 + length;
    }
    return 0;
}

}  // namespace

std::uint64_t decoding_memory_need(const std::string& path) {
    // Any exception while opening or reading ends in 0, leaving the decoding itself to report the
    // problem.
    try {
        const auto file = random_access_file::open(path);
        std::uint8_t head[8] = {};
        if (file->size() < sizeof head) return 0;
        file->read(0, sizeof head, head);
        static const std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (std::memcmp(head, png_signature, 8) == 0) return png_need(*file);
        // The JPEG test is SOI (FF D8) followed by the first marker's FF.
        if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return jpeg_need(*file);
    } catch (const std::exception&) {
        // Unreadable: the decoding says so.
    }
    return 0;
}

}  // namespace tovelandrix::host

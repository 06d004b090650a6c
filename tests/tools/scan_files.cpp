/*
 * Helpers that build and read test scan files: read_pgm parses a binary PGM into a gray_picture,
 * thresholded turns it into 0/255 pixels, and bilevel_tiff_bytes packs such a picture into one-bit
 * TIFF bytes. tool_path searches PATH for an executable, and run_tool runs it through
 * run_program_at, failing the test when it is absent or exits nonzero.
 */
#include "scan_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "program_run.h"

namespace timing_adjust_tests {

gray_picture read_pgm(const std::string& path) {
    const std::string bytes = read_file(path);
    // Starts after the two-byte magic. For "P5\n4 2\n255\n" the loop reads width 4, height 2 and
    // maximum 255.
    std::size_t at = 2;
    int fields[3] = {0, 0, 0};
    for (int& field : fields) {
        while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) field = field * 10 + (bytes[at++] - '0');
    }
    // Moves past the '\n' after "255", so the pixel bytes start at the next index.
    ++at;  // the one white-space character before the pixels
    gray_picture p;
    p.width = fields[0];
    p.height = fields[1];
    const std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    EXPECT_EQ(bytes.compare(0, 2, "P5"), 0) << path;
    EXPECT_EQ(fields[2], 255) << path;
    // These are non-fatal checks, so a short file still returns. Its width and height are kept,
    // but the pixels stay empty.
    EXPECT_EQ(bytes.size() - at, n) << path;
    if (bytes.size() - at >= n) p.pixels.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
    return p;
}

gray_picture thresholded(const gray_picture& picture, int threshold) {
    gray_picture b = picture;
    // With threshold 130, the value 129 becomes 0 and 130 becomes 255.
    for (std::uint8_t& v : b.pixels) v = v < threshold ? 0 : 255;
    return b;
}

std::string bilevel_tiff_bytes(const gray_picture& b, long strip_bytes_delta) {
    const std::uint32_t w = static_cast<std::uint32_t>(b.width), h = static_cast<std::uint32_t>(b.height);
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes.
    const std::uint32_t row_bytes = (w + 7) / 8;
    std::string out("II*\0", 4);
    const auto u16 = [&out](std::uint32_t v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>((v >> 8) & 0xFF); };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const std::uint16_t entries = 12;
    // The 8-byte header, the 2-byte entry count, 12 entries of 12 bytes and the 4-byte
    // next-directory offset give 158. The two 8-byte rationals follow, so data starts at 174.
    const std::uint32_t resolution_at = 8 + 2 + entries * 12 + 4;
    const std::uint32_t data_at = resolution_at + 16;
    u32(8);
    u16(entries);
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        u16(tag); u16(type); u32(1);
        // A SHORT value fills the first half of the 4-byte value field and is padded with zeros.
        if (type == 3) { u16(value); u16(0); } else { u32(value); }
    };
    entry(256, 4, w);
    entry(257, 4, h);
    entry(258, 3, 1);  // 1 bit
    entry(259, 3, 1);  // no compression
    entry(262, 3, 0);  // min-is-white
    entry(273, 4, data_at);
    entry(277, 3, 1);
    entry(278, 4, h);
    entry(279, 4, static_cast<std::uint32_t>(static_cast<long>(row_bytes * h) + strip_bytes_delta));
    entry(282, 5, resolution_at);
    entry(283, 5, resolution_at + 8);
    entry(296, 3, 2);  // inches
    u32(0);
    u32(600); u32(1);
    u32(600); u32(1);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::string row(row_bytes, '\0');
        for (std::uint32_t x = 0; x < w; ++x) {
            // Pixel value 0 sets the bit, which is 1 for black under min-is-white. For x = 9 this
            // is row[1] |= 0x40.
            if (b.pixels[std::size_t{y} * w + x] == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out += row;
    }
    return out;
}

std::string tool_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

void run_tool(const std::string& name, const std::vector<std::string>& args) {
    const std::string path = tool_path(name);
    // A fatal assertion here returns only from run_tool, and the calling test keeps running.
    ASSERT_FALSE(path.empty()) << name << " is not installed";
    const program_result r = run_program_at(path, args);
    ASSERT_EQ(r.exit_status, 0) << name << ": " << r.err;
}

}  // namespace timing_adjust_tests

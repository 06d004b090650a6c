// Bilevel scans as a scanner in black-and-white mode gives them: the gray
// levels are stretched so that toner is black and paper white, then each
// pixel is set by a threshold at the midpoint, or by Floyd-Steinberg error
// diffusion.
//
// The diffusion runs serpentine (rows alternately left to right and right
// to left), and a pixel the stretch makes solid black or white stays so and
// passes no error on. Plain left-to-right diffusion moves every edge towards the start
// of the scan: a solid area's noise builds up error that is let out as dots
// at the next edge, and error carried into a solid area is never printed.
// Without that, the share of white pixels along an edge follows the gray
// level across it and so keeps the edge where the gray scan has it.
#ifndef TOVELANDRIX_HOST_SYNTH_BILEVEL_H
#define TOVELANDRIX_HOST_SYNTH_BILEVEL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovelandrix::host {

enum class bilevel_mode { none, threshold, diffuse };

// One bit a pixel, rows padded to whole bytes, most significant bit first;
// a set bit is white (paper).
struct bilevel_image {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bits;
    const std::uint8_t* row(int y) const { return bits.data() + static_cast<std::size_t>(y) * stride; }
};

// rows(y) gives row y of width gray pixels; toner and paper are the gray
// levels of the two (toner darker than paper).
template <typename Rows>
bilevel_image make_bilevel(int width, int height, Rows rows, int toner, int paper, bilevel_mode mode);

// The level a pixel of gray value v has once toner is 0 and paper 255.
inline int stretched_level(int v, int toner, int paper) {
    const int span = paper > toner ? paper - toner : 1;
    const int s = ((v - toner) * 255 + span / 2) / span;
    return s < 0 ? 0 : (s > 255 ? 255 : s);
}

template <typename Rows>
bilevel_image make_bilevel(int width, int height, Rows rows, int toner, int paper, bilevel_mode mode) {
    bilevel_image out;
    out.width = width;
    out.height = height;
    out.stride = (static_cast<std::size_t>(width) + 7) / 8;
    out.bits.assign(out.stride * static_cast<std::size_t>(height), 0);
    // Errors carried to this row and the next, with a pixel of room each side.
    std::vector<float> here(static_cast<std::size_t>(width) + 2, 0.0f);
    std::vector<float> next(here.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rows(y);
        std::uint8_t* bits = out.bits.data() + static_cast<std::size_t>(y) * out.stride;
        std::fill(next.begin(), next.end(), 0.0f);
        // Odd rows of a diffusion run right to left; ahead is the way the row runs.
        const bool backwards = mode == bilevel_mode::diffuse && (y & 1) != 0;
        const std::ptrdiff_t ahead = backwards ? -1 : 1;
        for (int i = 0; i < width; ++i) {
            const int x = backwards ? width - 1 - i : i;
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(x) + 1;  // x in the error rows
            const int level = stretched_level(in[x], toner, paper);
            const float wanted = static_cast<float>(level) + here[static_cast<std::size_t>(at)];
            const bool solid = level == 0 || level == 255;
            const bool white = mode == bilevel_mode::diffuse && !solid ? wanted >= 128.0f : level >= 128;
            if (white) bits[x >> 3] = static_cast<std::uint8_t>(bits[x >> 3] | (0x80 >> (x & 7)));
            if (mode == bilevel_mode::diffuse && !solid) {
                const float err = (wanted - (white ? 255.0f : 0.0f)) / 16.0f;
                here[static_cast<std::size_t>(at + ahead)] += err * 7.0f;
                next[static_cast<std::size_t>(at - ahead)] += err * 3.0f;
                next[static_cast<std::size_t>(at)] += err * 5.0f;
                next[static_cast<std::size_t>(at + ahead)] += err;
            }
        }
        here.swap(next);
    }
    return out;
}

}  // namespace tovelandrix::host

#endif

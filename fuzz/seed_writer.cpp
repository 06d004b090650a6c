// Writes the seed corpora of the fuzz targets: the example charts and DP
// comparisons the library is defined on, and the answer sequences of whole
// successful and failing analyses.
//
// Usage: utl_fuzz_seeds [--whole-scans] DIR
//   creates DIR/calculations, DIR/analyses and, where the chart synthesizer
//   is built, DIR/scan_file (with full-size scans when asked).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzz_layouts.h"
#if UTL_FUZZ_HAVE_SYNTH
#include "scan_seeds.h"
#endif
#include "utl_lib_adjust.h"

namespace {

using namespace tovelandrix;
using namespace tovelandrix::fuzz;

// Builds a seed as bytes in the order the targets read them; found, not_found and steps write the
// kind byte and values that fuzzed_scanner decodes.
class seed {
public:
    template <typename T>
    seed& put(const T& value) {
        // Padding bytes would be indeterminate in the file, so records with padding are refused at
        // compile time.
        static_assert(std::has_unique_object_representations_v<T>, "no padding bytes in a seed");
        // Copies the native byte order, which is the order fuzz_input::take reads back.
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof value);
        return *this;
    }
    // A facade answer: found at a position in tenths of a pixel.
    seed& found(std::uint32_t pos_tenths) { return put<std::uint8_t>(0).put(pos_tenths); }
    // A facade answer: no edge.
    seed& not_found(std::uint32_t code) { return put<std::uint8_t>(1).put(code); }
    // Kind 0 is the case of fill_onestep_data that reads three 16-bit steps: sub scale, timing,
    // center.
    seed& steps(std::uint16_t sub, std::uint16_t timing, std::uint16_t center) {
        return put<std::uint8_t>(0).put(sub).put(timing).put(center);
    }
    // Any stream failure ends the program with status 1.
    void write(const std::filesystem::path& file) const {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            std::exit(1);
        }
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Elements not listed stay zero from the memset; no list may be longer than its array, since
// std::copy does not check.
_utl_lib_adjust_edge_info chart(std::initializer_list<unsigned short> v_top, std::initializer_list<unsigned short> v_bottom,
                                std::initializer_list<unsigned short> h_front, std::initializer_list<unsigned short> h_rear,
                                unsigned int destination) {
    _utl_lib_adjust_edge_info info;
    std::memset(&info, 0, sizeof info);
    std::copy(v_top.begin(), v_top.end(), info.v_top);
    std::copy(v_bottom.begin(), v_bottom.end(), info.v_bottom);
    std::copy(h_front.begin(), h_front.end(), info.h_front);
    std::copy(h_rear.begin(), h_rear.end(), info.h_rear);
    info.destination = destination;
    return info;
}

// Repeats top and bottom across three entries, gives one front and one rear value, and uses
// destination 0.
_utl_lib_adjust_edge_info dp_chart(unsigned short top, unsigned short bottom, unsigned short front, unsigned short rear) {
    return chart({top, top, top}, {bottom, bottom, bottom}, {front}, {rear}, 0);
}

void write_calculation_seeds(const std::filesystem::path& dir) {
    const _utl_lib_adjust_edge_info a3 = chart({472, 472, 472, 236, 236, 236}, {9448, 9448, 9448, 9685, 9685, 9685},
                                               {6542, 6542, 6779, 6779, 6779}, {472, 472, 236, 236, 236}, 0);
    const _utl_lib_adjust_edge_info tabloid = chart({472, 472, 472, 236, 236, 236}, {9727, 9727, 9727, 9964, 9964, 9964},
                                                    {6128, 6128, 6364, 6364, 6364}, {473, 473, 236, 236, 236}, 1);
    // Every calculation seed starts the engine result from all zeros.
    const _utl_lib_adjust_engine_result zero_result{};
    struct calc_seed {
        const char* name;
        _utl_lib_adjust_edge_info reference, target;
        formula_arguments formulas;
        dp_arguments dp;
    };
    // The dp fields are sub_scale_step, timing_step, center_step, steps_answered, calc_enable;
    // steps_answered 1 sets bit 0, so every seed scripts its steps, and "extremes" passes
    // calc_enable 255.
    const calc_seed seeds[] = {
        {"nominal-a3", a3, a3, {472, 7015, 9921, 6070, 8976, 590}, {1000, 4233, 4233, 1, 1}},
        {"nominal-11x17", tabloid, tabloid, {472, 6600, 10200, 5655, 9255, 590}, {1000, 4233, 4233, 1, 1}},
        {"dp-shorter-target", dp_chart(200, 4700, 6500, 500), dp_chart(210, 4701, 6520, 520),
         {472, 7015, 9921, 6070, 8976, 590}, {1000, 4233, 4233, 1, 1}},
        {"dp-step-2500", dp_chart(207, 4707, 6460, 540), dp_chart(173, 4664, 6491, 472),
         {472, 7015, 9921, 6070, 8976, 590}, {2500, 5000, 5000, 1, 1}},
        {"dp-zero-steps", dp_chart(200, 4700, 6500, 500), dp_chart(200, 4700, 6500, 500),
         {0, 0, 0, 0, 0, 9094}, {0, 0, 0, 0, 1}},
        {"extremes", chart({65535, 0, 65535, 0, 65535, 0}, {0, 65535, 0, 65535, 0, 65535}, {65535, 0, 65535, 0, 65535},
                           {0, 65535, 0, 65535, 0}, 0xFFFFFFFFu),
         dp_chart(0, 0, 65535, 0), {65535, 65535, 65535, 65535, 65535, 5905}, {65535, 1, 1, 1, 255}},
    };
    for (const calc_seed& s : seeds) {
        // Same order as the target's reads; convert {0, 12} is row 0 entry 12, accepted by the
        // engine table and refused by the DP table.
        seed().put(s.reference).put(s.target).put(s.formulas).put(s.dp).put(convert_arguments{0, 12}).put(zero_result)
            .write(dir / s.name);
    }
}

void write_analysis_seeds(const std::filesystem::path& dir) {
    _utl_lib_adjust_edge_info zero;
    std::memset(&zero, 0, sizeof zero);
    _utl_lib_calib_posi_attr window;
    std::memset(&window, 0, sizeof window);
    // Row 0 entry 12 of the engine table, the same window as the calculation seeds' conversion.
    utl_lib_adjust_engine_timing().edge_param_convert(&window, 0, 12);

    // Image-data probes, then a whole engine analysis, a whole DP analysis
    // and the one-step data, every probe answered as a nominal chart would.
    const auto whole = [&](std::uint8_t full_chart, std::uint32_t destination_tenths, std::uint32_t dp_destination,
                           std::uint32_t dp_top_spread) {
        seed s;
        // The fields are dp_destination, near_a 6543, near_b 6127, full_chart, calc_enable 1 and
        // spare 0.
        s.put(analyses_header{dp_destination, 6543, 6127, full_chart, 1, 0}).put(zero).put(zero);
        s.put(window).put<std::uint32_t>(0);
        s.found(63355).found(0).not_found(7).found(63360);
        // A full chart takes 24 probe answers, a reduced one 7; after destination_tenths they rise
        // by 10 from 4730 (i = 1), 4740 and so on.
        const unsigned probes = full_chart == 1 ? 24 : 7;
        s.found(destination_tenths);
        for (unsigned i = 1; i < probes; ++i) s.found(4720 + 10 * i);
        // The third answer sets the spread: 3 gives 2030, 36 gives 2360.
        s.found(2000).found(2010).found(2000 + 10 * dp_top_spread);
        s.found(47000).found(47010).found(47005).found(5000).found(65000);
        return s.steps(2500, 4233, 4233);
    };
    whole(1, 65420, 0, 3).write(dir / "engine-full-a3");
    whole(1, 61280, 1, 3).write(dir / "engine-full-11x17");
    whole(0, 65420, 1, 36).write(dir / "engine-reduced-dp-spread");

    // dp_destination 257 and calc_enable 0, position 0xFFFFFFFF; the scanner ORs 1 into each code,
    // so not_found(2) is read as code 3.
    seed failing;
    failing.put(analyses_header{257, 0, 0, 1, 0, 0}).put(zero).put(zero).put(window).put<std::uint32_t>(0xFFFFFFFFu);
    failing.not_found(0xFFFFFFFFu).not_found(1).not_found(2).not_found(3);
    failing.found(63355).found(0).found(4720).not_found(9);
    failing.found(0).not_found(5);
    // Kind 1 of fill_onestep_data fails without filling the record.
    failing.put<std::uint8_t>(1);
    failing.write(dir / "failures");

    seed throwing;
    throwing.put(analyses_header{1, 65535, 65535, 1, 1, 0}).put(zero).put(zero).put(window).put<std::uint32_t>(5);
    // Byte 3 makes find_edge take its throwing case, since 3 % 4 is 3.
    throwing.put<std::uint8_t>(3).found(63355).put<std::uint8_t>(3).found(0).put<std::uint8_t>(3);
    // Read by fill_onestep_data, 2 % 3 selects the throw; read by find_edge, 2 % 4 answers found
    // with the position left alone.
    throwing.put<std::uint8_t>(2);
    throwing.write(dir / "exceptions");
}

}  // namespace

// Accepts exactly DIR, or --whole-scans then DIR; anything else is usage status 2.
int main(int argc, char** argv) {
    const bool whole_scans = argc == 3 && std::string(argv[1]) == "--whole-scans";
    if (argc != 2 && !whole_scans) {
        std::fprintf(stderr, "usage: %s [--whole-scans] DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[argc - 1];
    std::filesystem::create_directories(root / "calculations");
    std::filesystem::create_directories(root / "analyses");
    write_calculation_seeds(root / "calculations");
    write_analysis_seeds(root / "analyses");
#if UTL_FUZZ_HAVE_SYNTH
    // Scan-file seeds need the chart synthesizer, so they are written only when it is built.
    std::filesystem::create_directories(root / "scan_file");
    tovelandrix::fuzz::write_scan_seeds(root / "scan_file", whole_scans);
#else
    (void)whole_scans;
#endif
    return 0;
}

/*
 * Builds the seeded record sets the differential driver feeds to the library. Every record starts
 * from zeroed(), and its 22 positions are addressed as one flat index through position().
 * nominal_engine_chart gives the base that the extreme and near-nominal sets change,
 * random_records draws every field, and dp_cases pairs DP charts in a pattern chosen by n % 8. The
 * generator is called once per statement in a fixed order, so one seed gives the same sets on
 * every compiler and target.
 */
#include "record_sets.h"

#include <cstring>

namespace tovelandrix::differential {
namespace {

// Around 0, around 10, either side of the signed 16-bit boundary and at the top of the unsigned
// range.
constexpr unsigned short extremes[] = {0, 1, 2, 9, 10, 11, 32766, 32767, 32768, 32769, 65534, 65535};
// 0 and 1, values around the 8-bit boundary, the top bit alone and all bits set.
constexpr unsigned int destinations[] = {0, 1, 2, 255, 256, 257, 0x80000000u, 0xFFFFFFFFu};
// Step sizes dp_cases picks from, including 0, 1 and 65535.
constexpr unsigned short awkward_steps[] = {2500, 1000, 4233, 5000, 10000, 1,     2,   3,    7,
                                            65535, 0,   333,  12345, 34463, 2499, 2501, 25000};

_utl_lib_adjust_edge_info zeroed() {
    _utl_lib_adjust_edge_info info;
    // memset also clears padding, so bytes outside the named fields are the same in every copy.
    std::memset(&info, 0, sizeof info);
    return info;
}

// Saturates a jittered value into the 16-bit range: 500 - 2500 gives 0, and 65000 + 3000 gives
// 65535.
unsigned short clamp16(std::int32_t v) {
    if (v < 0) return 0;
    if (v > 65535) return 65535;
    return static_cast<unsigned short>(v);
}

// A DP chart near the positions of the DP charts the machine prints.
_utl_lib_adjust_edge_info near_nominal_dp_chart(prng& rng, std::int32_t jitter) {
    _utl_lib_adjust_edge_info info = zeroed();
    // One offset is shared by a group, and each of its three positions moves by up to 3 more; with
    // jitter 0 the tops fall in 197..203.
    const std::int32_t top = 200 + rng.between(-jitter, jitter);
    const std::int32_t bottom = 4700 + rng.between(-jitter, jitter);
    for (int i = 0; i < 3; ++i) {
        info.v_top[i] = clamp16(top + rng.between(-3, 3));
        info.v_bottom[i] = clamp16(bottom + rng.between(-3, 3));
    }
    // Only the first front and rear positions are set; h_front[1..4] and h_rear[1..4] stay 0.
    info.h_front[0] = clamp16(6500 + rng.between(-jitter, jitter));
    info.h_rear[0] = clamp16(500 + rng.between(-jitter, jitter));
    // Fields the DP calculation never reads, filled so that reading them would show.
    for (int i = 3; i < 6; ++i) info.v_top[i] = info.v_bottom[i] = rng.u16();
    info.destination = rng.pick(destinations);
    return info;
}

}  // namespace

// Indices 0..5 are v_top, 6..11 v_bottom, 12..16 h_front and 17..21 h_rear, so 14 is h_front[2].
// Callers keep index below position_count.
unsigned short& position(_utl_lib_adjust_edge_info& info, unsigned index) {
    if (index < 6) return info.v_top[index];
    if (index < 12) return info.v_bottom[index - 6];
    if (index < 17) return info.h_front[index - 12];
    return info.h_rear[index - 17];
}

_utl_lib_adjust_edge_info nominal_engine_chart(unsigned int destination) {
    _utl_lib_adjust_edge_info info = zeroed();
    const unsigned short v_top[6] = {472, 472, 472, 236, 236, 236};
    const unsigned short v_bottom_a3[6] = {9448, 9448, 9448, 9685, 9685, 9685};
    const unsigned short v_bottom_11x17[6] = {9727, 9727, 9727, 9964, 9964, 9964};
    const unsigned short h_front_a3[5] = {6542, 6542, 6779, 6779, 6779};
    const unsigned short h_front_11x17[5] = {6128, 6128, 6364, 6364, 6364};
    const unsigned short h_rear_a3[5] = {472, 472, 236, 236, 236};
    const unsigned short h_rear_11x17[5] = {473, 473, 236, 236, 236};
    // Any destination other than 0 takes the second set of tables.
    const bool a3 = destination == 0;
    std::memcpy(info.v_top, v_top, sizeof v_top);
    std::memcpy(info.v_bottom, a3 ? v_bottom_a3 : v_bottom_11x17, sizeof info.v_bottom);
    std::memcpy(info.h_front, a3 ? h_front_a3 : h_front_11x17, sizeof info.h_front);
    std::memcpy(info.h_rear, a3 ? h_rear_a3 : h_rear_11x17, sizeof info.h_rear);
    info.destination = destination;
    return info;
}

// Three parts: 2 destinations × 22 positions × 12 extremes give 528 single changes to a nominal
// chart, then 8 destinations × 12 extremes give 96 charts with all positions equal, then `mixes`
// random mixes.
std::vector<_utl_lib_adjust_edge_info> extreme_engine_records(prng& rng, unsigned mixes) {
    std::vector<_utl_lib_adjust_edge_info> out;
    for (unsigned int destination : {0u, 1u}) {
        for (unsigned field = 0; field < position_count; ++field) {
            for (unsigned short value : extremes) {
                _utl_lib_adjust_edge_info info = nominal_engine_chart(destination);
                position(info, field) = value;
                out.push_back(info);
            }
        }
    }
    for (unsigned int destination : destinations) {
        for (unsigned short value : extremes) {
            _utl_lib_adjust_edge_info info = zeroed();
            for (unsigned field = 0; field < position_count; ++field) position(info, field) = value;
            info.destination = destination;
            out.push_back(info);
        }
    }
    for (unsigned n = 0; n < mixes; ++n) {
        _utl_lib_adjust_edge_info info = zeroed();
        for (unsigned field = 0; field < position_count; ++field) position(info, field) = rng.pick(extremes);
        info.destination = rng.pick(destinations);
        out.push_back(info);
    }
    return out;
}

std::vector<_utl_lib_adjust_edge_info> near_nominal_engine_records(prng& rng, unsigned count) {
    constexpr std::int32_t jitters[] = {1, 2, 5, 40, 300, 3000};
    std::vector<_utl_lib_adjust_edge_info> out;
    out.reserve(count);
    for (unsigned n = 0; n < count; ++n) {
        // One destination draw, then one jitter draw, then 22 offset draws per record.
        const unsigned int destination = rng.one_in(2) ? 0u : 1u;
        _utl_lib_adjust_edge_info info = nominal_engine_chart(destination);
        const std::int32_t jitter = rng.pick(jitters);
        for (unsigned field = 0; field < position_count; ++field) {
            unsigned short& p = position(info, field);
            // Each position moves independently by up to ±jitter and is clamped to 16 bits.
            p = clamp16(static_cast<std::int32_t>(p) + rng.between(-jitter, jitter));
        }
        out.push_back(info);
    }
    return out;
}

std::vector<_utl_lib_adjust_edge_info> random_records(prng& rng, unsigned count) {
    std::vector<_utl_lib_adjust_edge_info> out;
    out.reserve(count);
    for (unsigned n = 0; n < count; ++n) {
        _utl_lib_adjust_edge_info info = zeroed();
        for (unsigned field = 0; field < position_count; ++field) position(info, field) = rng.u16();
        // Half the time a listed destination, otherwise any 32-bit value.
        info.destination = rng.one_in(2) ? rng.pick(destinations) : rng.u32();
        out.push_back(info);
    }
    return out;
}

std::vector<dp_case> dp_cases(prng& rng, unsigned count) {
    std::vector<dp_case> out;
    out.reserve(count);
    constexpr std::int32_t jitters[] = {0, 1, 10, 60, 500};
    for (unsigned n = 0; n < count; ++n) {
        dp_case c{};
        // Cases 0, 1 and 2 each take one n in eight; the other five take the default branch.
        switch (n % 8) {
            case 0:  // both charts random
                c.reference = zeroed();
                c.target = zeroed();
                for (unsigned field = 0; field < position_count; ++field) {
                    position(c.reference, field) = rng.u16();
                    position(c.target, field) = rng.u16();
                }
                break;
            case 1:  // extremes against a nominal chart
                // Jitter 0 leaves only the ±3 spread within each group.
                c.reference = near_nominal_dp_chart(rng, 0);
                c.target = near_nominal_dp_chart(rng, 0);
                for (unsigned k = 0; k < 3; ++k) {
                    // One generator call per statement: the order in which a
                    // call's arguments are evaluated differs between compilers.
                    _utl_lib_adjust_edge_info& chart = rng.one_in(2) ? c.reference : c.target;
                    // The three draws may hit the same chart and field more than once.
                    const unsigned field = rng.below(position_count);
                    position(chart, field) = rng.pick(extremes);
                }
                break;
            case 2:  // identical charts
                c.reference = near_nominal_dp_chart(rng, 60);
                // The target is a copy, so the pair is identical in every field.
                c.target = c.reference;
                break;
            default:
                c.reference = near_nominal_dp_chart(rng, rng.pick(jitters));
                c.target = near_nominal_dp_chart(rng, rng.pick(jitters));
                break;
        }
        // One case in 16 leaves the one-step record unanswered.
        c.steps_answered = !rng.one_in(16);
        // One draw decides for all three steps whether they are uniform 16-bit values or picked
        // from awkward_steps.
        const bool random_steps = rng.one_in(4);
        c.sub_scale_step = random_steps ? rng.u16() : rng.pick(awkward_steps);
        c.timing_step = random_steps ? rng.u16() : rng.pick(awkward_steps);
        c.center_step = random_steps ? rng.u16() : rng.pick(awkward_steps);
        // 1 is picked five times in eight; 0, 2 and 255 once each.
        const unsigned char enables[] = {1, 1, 1, 1, 1, 0, 2, 255};
        c.calc_enable = rng.pick(enables);
        out.push_back(c);
    }
    return out;
}

}  // namespace tovelandrix::differential

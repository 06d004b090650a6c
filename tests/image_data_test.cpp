// The four probes on the scanner facade.
#include <gtest/gtest.h>

#include <cstring>

#include "scripted_scanner.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using host::scripted_answer;
using host::scripted_scanner;

_utl_lib_calib_posi_attr sample_window() {
    _utl_lib_calib_posi_attr attr;
    // Zeroing first means padding and unset fields compare equal in the byte-wise memcmp checks.
    std::memset(&attr, 0, sizeof attr);
    attr.start_x = 59061;
    attr.start_y = 5911;
    attr.width = 1110;
    attr.height = 32;
    const unsigned char ctl[5] = {0, 0, 0, 120, 40};
    std::memcpy(attr.ctl, ctl, sizeof ctl);
    attr.reserved[1] = 7;  // passed on untouched like every other byte
    return attr;
}

class ImageData : public ::testing::Test {
protected:
    scripted_scanner scanner;
    host::scoped_scanner_backend guard{scanner};
    utl_lib_adjust_image_data probe;
};

// Each of the four probes must hand this exact window to the facade, reserved byte included.
TEST_F(ImageData, HandsTheWindowToTheFacadeByteForByte) {
    scanner.set_default_answer({0, 10u});
    unsigned int pos = 0;
    const _utl_lib_calib_posi_attr attr = sample_window();
    probe.get_calib_posi_data(attr, &pos);
    probe.check_original_set_dir(attr);
    probe.page_check(attr);
    unsigned int dest = 5;
    probe.check_destination(attr, &pos, &dest, 6543, 6127);
    ASSERT_EQ(scanner.probes().size(), 4u);
    for (const auto& w : scanner.probes()) EXPECT_EQ(std::memcmp(&w, &attr, sizeof attr), 0);
}

struct position_case {
    unsigned int facade_code;
    unsigned int tenths;
    unsigned int pixels;
};

class GetCalibPosiData : public ImageData, public ::testing::WithParamInterface<position_case> {};

// The position is the answered tenths divided by 10, truncated: 63355 gives 6335 and 19 gives 1.
// The facade's code is returned unchanged, even 0xFFFFFFFF.
TEST_P(GetCalibPosiData, ReturnsTheFacadeCodeAndPixels) {
    const position_case c = GetParam();
    scanner.set_default_answer({c.facade_code, c.tenths});
    unsigned int pos = 12345;
    EXPECT_EQ(probe.get_calib_posi_data(sample_window(), &pos), c.facade_code);
    EXPECT_EQ(pos, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetCalibPosiData,
                         ::testing::Values(position_case{0, 63355, 6335}, position_case{0, 19, 1},
                                           position_case{0, 0, 0}, position_case{0, 4294967295u, 429496729},
                                           // divided by 10 even when the facade failed
                                           position_case{7, 1234, 123}, position_case{0xFFFFFFFFu, 9, 0}));

TEST_F(ImageData, GetCalibPosiDataDividesWhatTheFacadeLeftAfterAFailure) {
    scanner.set_default_answer({3, std::nullopt});  // facade leaves pos alone
    unsigned int pos = 501;
    EXPECT_EQ(probe.get_calib_posi_data(sample_window(), &pos), 3u);
    // The facade did not write, so the caller's 501 is divided instead, giving 50.
    EXPECT_EQ(pos, 50u);
}

struct destination_case {
    unsigned int facade_code;
    unsigned int tenths;
    unsigned int result;
    unsigned int dest;  // expected, starting from 77
    unsigned int pos;
};

class CheckDestination : public ImageData, public ::testing::WithParamInterface<destination_case> {};

// With 6543 and 6127, the midpoint is (6543 + 6127) / 2 = 6335. A position above it gives dest 0,
// and anything else gives 1.
TEST_P(CheckDestination, ChoosesThePaperByTheMidpoint) {
    const destination_case c = GetParam();
    scanner.set_default_answer({c.facade_code, c.tenths});
    unsigned int pos = 0;
    unsigned int dest = 77;
    EXPECT_EQ(probe.check_destination(sample_window(), &pos, &dest, 6543, 6127), c.result);
    EXPECT_EQ(dest, c.dest);
    EXPECT_EQ(pos, c.pos);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckDestination,
                         ::testing::Values(destination_case{0, 63359, 0, 1, 6335},  // at the midpoint: 11 x 17 in
                                           destination_case{0, 63360, 0, 0, 6336},  // beyond it: 297 x 420 mm
                                           destination_case{0, 0, 0, 1, 0},
                                           destination_case{0, 655350, 0, 0, 65535},
                                           destination_case{1, 63360, 255, 77, 6336},  // failure: dest untouched
                                           destination_case{0x80000000u, 5, 255, 77, 0}));

TEST_F(ImageData, CheckDestinationUsesTheMidpointOfItsArguments) {
    scanner.set_default_answer({0, 1000});  // 100 px
    unsigned int pos = 0;
    unsigned int dest = 9;
    // (100 + 101) / 2 truncates to 100, so 100 px is not above it and dest is 1. Against (99 +
    // 100) / 2 = 99, the same 100 px gives 0.
    EXPECT_EQ(probe.check_destination(sample_window(), &pos, &dest, 100, 101), 0u);  // midpoint 100
    EXPECT_EQ(dest, 1u);
    EXPECT_EQ(probe.check_destination(sample_window(), &pos, &dest, 99, 100), 0u);  // midpoint 99
    EXPECT_EQ(dest, 0u);
    // 65535 + 65535 does not wrap.
    EXPECT_EQ(probe.check_destination(sample_window(), &pos, &dest, 65535, 65535), 0u);
    EXPECT_EQ(dest, 1u);
}

TEST_F(ImageData, PresenceChecksMapAnyFailureToTheirOwnCode) {
    // Both presence checks ignore the answered position. Any non-zero facade code becomes 42 for
    // the set-direction check and 43 for the page check.
    for (unsigned int facade_code : {0u, 1u, 42u, 43u, 255u, 0xFFFFFFFFu}) {
        scanner.set_default_answer({facade_code, 99990u});
        EXPECT_EQ(probe.check_original_set_dir(sample_window()), facade_code == 0 ? 0u : 42u);
        EXPECT_EQ(probe.page_check(sample_window()), facade_code == 0 ? 0u : 43u);
    }
}

TEST_F(ImageData, FacadeExceptionsPassThrough) {
    scanner.throw_on_call(0);
    unsigned int pos = 0;
    EXPECT_THROW(probe.get_calib_posi_data(sample_window(), &pos), host::scripted_scanner_error);
}

TEST(ImageDataWithoutBackend, AnUnansweredFacadeIsAFailure) {
    utl_lib_adjust_image_data probe;
    // No backend is installed here, yet the probe returns the set-direction failure code rather
    // than success.
    ASSERT_EQ(host::current_scanner_backend(), nullptr);
    EXPECT_EQ(probe.check_original_set_dir(sample_window()), UTL_LIB_ADJUST_ERR_SET_DIR);
}

}  // namespace
}  // namespace tovelandrix

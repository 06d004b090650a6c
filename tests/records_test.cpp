// The classes carry no state and the records cross the boundary unchanged.
#include <gtest/gtest.h>

#include <type_traits>

#include "dvc_scn_facade.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

template <typename T>
constexpr bool stateless_class = std::is_empty<T>::value && !std::is_polymorphic<T>::value;

static_assert(stateless_class<utl_lib_adjust_engine_timing>);
static_assert(stateless_class<utl_lib_adjust_dp_timing>);
static_assert(stateless_class<utl_lib_adjust_calc_impl>);
static_assert(stateless_class<utl_lib_adjust_image_data>);
// The facade records are their own types, not aliases of the library's.
static_assert(!std::is_same<DVC_SCN_CALIB_POSI_ATTR_, _utl_lib_calib_posi_attr>::value);

TEST(Records, ReturnCodesHaveTheirFixedValues) {
    const std::pair<unsigned int, unsigned int> codes[] = {
        {UTL_LIB_ADJUST_OK, 0u},           {UTL_LIB_ADJUST_ERR_H_REAR, 8u},
        {UTL_LIB_ADJUST_ERR_H_FRONT, 9u},  {UTL_LIB_ADJUST_ERR_V_TOP, 10u},
        {UTL_LIB_ADJUST_ERR_V_BOTTOM, 11u}, {UTL_LIB_ADJUST_ERR_DIFFER, 18u},
        {UTL_LIB_ADJUST_ERR_SET_DIR, 42u}, {UTL_LIB_ADJUST_ERR_PAGE, 43u},
        {UTL_LIB_ADJUST_ERR_DESTINATION, 255u},
    };
    for (const auto& [code, value] : codes) EXPECT_EQ(code, value);
}

}  // namespace
}  // namespace tovelandrix

// The table of the tests' modules.
#ifndef TESTS_MODULE_TEST_MODULE_H
#define TESTS_MODULE_TEST_MODULE_H

#include <stdexcept>
#include <string>

#include "module_status.h"

namespace module_tests {

struct named_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct derived_failure : named_failure {
    using named_failure::named_failure;
};

// What the module's work throws.
enum class thrown { nothing, named, derived, out_of_memory, other, interrupted };

struct test_module_api {
    const char* build_tag;
    int place;  // 1: built to lie beside the program, 2: in its module folder
    // Runs work that throws what, with named_failure the failure it names.
    tovelandrix::host::module_status (*run)(thrown what, std::string* error);
};

constexpr const char* test_module_entry = "tovelandrix_test_module_api";

}  // namespace module_tests

#endif

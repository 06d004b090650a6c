/*
 * Builds a shared module for the loader tests whose run throws whichever exception its argument
 * picks, inside run_in_module, and whose exported C function hands back a constant table of build
 * tag, place and run. Macros set the tag, the place and whether the entry exists, giving each
 * variant the tests load.
 */
#include <new>

#include "loadable_module.h"
#include "test_module.h"

#ifndef TEST_MODULE_TAG
// Unless a build overrides it, the tag is the host's own, so the module is accepted.
#define TEST_MODULE_TAG tovelandrix::host::module_build_tag
#endif

namespace module_tests {
namespace {

tovelandrix::host::module_status run(thrown what, std::string* error) {
    return tovelandrix::host::run_in_module<named_failure>(error, [what] {
        switch (what) {
            case thrown::nothing:
                return;
            case thrown::named:
                throw named_failure("scan.pdf: damaged");
            case thrown::derived:
                throw derived_failure("scan.pdf: cut short");
            case thrown::out_of_memory:
                throw std::bad_alloc();
            case thrown::other:
                throw std::logic_error("not expected");
            case thrown::interrupted:
                throw tovelandrix::host::module_interrupted{};
        }
    });
}

// A namespace-scope constexpr object has static storage, so the pointer returned below stays valid
// while the module is loaded.
constexpr test_module_api api{TEST_MODULE_TAG, TEST_MODULE_PLACE, run};

}  // namespace
}  // namespace module_tests

#ifndef TEST_MODULE_NO_ENTRY
// extern "C" keeps the symbol unmangled so it matches test_module_entry; default visibility
// exports it.
extern "C" __attribute__((visibility("default"))) const module_tests::test_module_api* tovelandrix_test_module_api() {
    return &module_tests::api;
}
#endif

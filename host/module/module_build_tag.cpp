/*
 * Keeps the MODULE_BUILD_TAG text as a string; compiling without that macro stops the build.
 */
#include "loadable_module.h"

#ifndef MODULE_BUILD_TAG
#error "MODULE_BUILD_TAG must name the build"
#endif

namespace tovelandrix::host {

const char module_build_tag[] = MODULE_BUILD_TAG;

}  // namespace tovelandrix::host

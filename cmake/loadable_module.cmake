# add_loadable_module(TARGET FOLDER folder [SOURCES source...] [LIBRARIES library...] [NO_INSTALL])
#
# A module a program opens with tovelandrix::host::loadable_module: TARGET.so
# in FOLDER (relative to the prefix), in the build tree as when installed.
# Only its entry point is exported; the static libraries inside stay
# private, and every symbol it needs must be linked in. It carries the
# build tag of utl_host_module, which the program checks. An object
# library among LIBRARIES brings its objects. NO_INSTALL: a module for the
# tests only.
function(add_loadable_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_INSTALL" "FOLDER" "SOURCES;LIBRARIES")
  if(NOT arg_FOLDER)
    message(FATAL_ERROR "add_loadable_module(${target}) needs a FOLDER")
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE utl_host_module ${arg_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${arg_FOLDER})
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL LINKER:--no-undefined)
  if(NOT arg_NO_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION ${arg_FOLDER} COMPONENT Runtime)
  endif()
endfunction()

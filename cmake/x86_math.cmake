# On 32-bit x86 the library is compiled with SSE arithmetic (src/CMakeLists.txt)
# so that single- and double-precision steps round exactly as on every other
# controller CPU. UTL_ALLOW_X87_MATH takes those flags away again and asks for
# x87 arithmetic, whose excess precision changes results (300 pixels become 126
# tenths of a millimetre instead of 127). It exists only so that the cross
# check can be seen failing; never ship such a build.
if(UTL_ALLOW_X87_MATH)
  get_target_property(_utl_lib_options utllibtimingadjustment COMPILE_OPTIONS)
  if(_utl_lib_options)
    list(REMOVE_ITEM _utl_lib_options -msse2 -mfpmath=sse)
  else()
    set(_utl_lib_options)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86|amd64|AMD64"))
    list(APPEND _utl_lib_options -mfpmath=387)
  endif()
  set_property(TARGET utllibtimingadjustment PROPERTY COMPILE_OPTIONS "${_utl_lib_options}")
  message(WARNING "UTL_ALLOW_X87_MATH is on: the library is built with x87 arithmetic and its results are wrong")
endif()

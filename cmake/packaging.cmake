# Installation: header, library with its SONAME links, CMake package, pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS utllibtimingadjustment
  EXPORT utllibtimingadjustmentTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development COMPONENT Runtime
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# The platform declarations the library is built against.
install(FILES platform/dvc_scn_facade.h platform/emw_gen_trc.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/utllibtimingadjustment/platform COMPONENT Development)

set(UTL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/utllibtimingadjustment)
install(EXPORT utllibtimingadjustmentTargets
  NAMESPACE utllibtimingadjustment::
  DESTINATION ${UTL_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(cmake/utllibtimingadjustmentConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/utllibtimingadjustmentConfig.cmake
  INSTALL_DESTINATION ${UTL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/utllibtimingadjustmentConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/utllibtimingadjustmentConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/utllibtimingadjustmentConfigVersion.cmake
  DESTINATION ${UTL_CMAKE_DIR} COMPONENT Development)

# Relocatable: the prefix is found from where the .pc file lies.
file(RELATIVE_PATH UTL_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" UTL_PC_TO_PREFIX "${UTL_PC_TO_PREFIX}")
configure_file(cmake/utllibtimingadjustment.pc.in ${CMAKE_CURRENT_BINARY_DIR}/utllibtimingadjustment.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/utllibtimingadjustment.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

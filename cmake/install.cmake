include(CMakePackageConfigHelpers)

install(TARGETS quarvel EXPORT QuarvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/quarvel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(QUARVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quarvel)
install(EXPORT QuarvelTargets NAMESPACE Quarvel:: DESTINATION ${QUARVEL_CMAKE_DIR})
configure_package_config_file(cmake/QuarvelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuarvelConfig.cmake INSTALL_DESTINATION ${QUARVEL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuarvelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuarvelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/QuarvelConfigVersion.cmake
        DESTINATION ${QUARVEL_CMAKE_DIR})

# The prefix is found from where the .pc file lies, so that the tree can be
# installed with any --prefix and moved.
file(RELATIVE_PATH QUARVEL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" QUARVEL_PC_TO_PREFIX "${QUARVEL_PC_TO_PREFIX}")
configure_file(cmake/quarvel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quarvel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quarvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

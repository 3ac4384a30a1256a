# Install rules, named after the flavour (cmake/flavour.cmake), so that the
# SDL 1.2, SDL 2 and SDL3 builds install into one prefix without sharing a
# file: the library, its header, its pkg-config module, its CMake package and
# its copy of the licence each go under the flavour's own name.
include(CMakePackageConfigHelpers)

install(TARGETS quarvel EXPORT ${QUARVEL_PACKAGE}Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${QUARVEL_INSTALL_INCLUDEDIR})
install(FILES ${QUARVEL_HEADER_DIR}/quarvel.h DESTINATION ${QUARVEL_INSTALL_INCLUDEDIR})
if(QUARVEL_SDL STREQUAL "1")
  set(QUARVEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
else()
  set(QUARVEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUARVEL_PACKAGE})
endif()
install(FILES LICENSE DESTINATION ${QUARVEL_INSTALL_DOCDIR})

set(QUARVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${QUARVEL_PACKAGE})
install(EXPORT ${QUARVEL_PACKAGE}Targets NAMESPACE Quarvel:: DESTINATION ${QUARVEL_CMAKE_DIR})
if(QUARVEL_SHARED)
  set(QUARVEL_STATIC OFF)
else()
  set(QUARVEL_STATIC ON)
endif()
configure_package_config_file(cmake/QuarvelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/${QUARVEL_PACKAGE}Config.cmake INSTALL_DESTINATION ${QUARVEL_CMAKE_DIR})
# A request is taken as the SONAME rule says (cmake/flavour.cmake): from the
# version this flavour's SONAME began with up to this one.
configure_file(cmake/QuarvelConfigVersion.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/${QUARVEL_PACKAGE}ConfigVersion.cmake @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUARVEL_PACKAGE}Config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/${QUARVEL_PACKAGE}ConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/quarvel_find_sdl.cmake
        DESTINATION ${QUARVEL_CMAKE_DIR})

# The prefix is found from where the .pc file lies, so that the tree can be
# installed with any --prefix and moved.
file(RELATIVE_PATH QUARVEL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" QUARVEL_PC_TO_PREFIX "${QUARVEL_PC_TO_PREFIX}")
if(QUARVEL_SDL STREQUAL "3")
  set(QUARVEL_PC_DESCRIPTION "SDL_IOStream (SDL3)")
else()
  set(QUARVEL_PC_DESCRIPTION "SDL_RWops")
endif()
# A static library's users link what it needs: the C++ runtime, which a C
# program's link leaves out (pkg-config --static --libs); and they define
# QVL_STATIC, which tells the header there is no DLL to import from.
set(QUARVEL_PC_LIBS_PRIVATE "")
if(NOT QUARVEL_SHARED)
  list(TRANSFORM QUARVEL_CXX_RUNTIME PREPEND -l OUTPUT_VARIABLE quarvel_runtime)
  string(REPLACE ";" " " quarvel_runtime "${quarvel_runtime}")
  string(APPEND QUARVEL_PC_CFLAGS " -DQVL_STATIC")
  set(QUARVEL_PC_LIBS_PRIVATE "Libs.private: ${quarvel_runtime}")
endif()
configure_file(cmake/quarvel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${QUARVEL_LIBRARY_NAME}.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUARVEL_LIBRARY_NAME}.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

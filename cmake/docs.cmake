# The API reference: a docs target that runs Doxygen over the public header
# (docs/Doxyfile.in), warnings as errors, into HTML and man(3) pages. Built
# with the library at top level where Doxygen is installed (QUARVEL_BUILD_DOCS). The man
# pages name the functions, which every flavour shares, so one flavour of a
# prefix installs them: SDL 1.2's unless told otherwise.
# A missing Doxygen leaves the reference out with a message, never a failed
# configure, as a missing GoogleTest leaves out the tests.
option(QUARVEL_BUILD_DOCS "Build the API reference (needs Doxygen)" ${QUARVEL_TOP_LEVEL})
if(NOT QUARVEL_BUILD_DOCS)
  return()
endif()
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Quarvel: no API reference, Doxygen was not found (QUARVEL_BUILD_DOCS=OFF says so quietly)")
  return()
endif()
if(QUARVEL_SDL STREQUAL "1")
  set(QUARVEL_INSTALL_MAN3_DEFAULT ON)
else()
  set(QUARVEL_INSTALL_MAN3_DEFAULT OFF)
endif()
option(QUARVEL_INSTALL_MAN3 "Install the functions' man(3) pages (one flavour of a prefix should)"
  ${QUARVEL_INSTALL_MAN3_DEFAULT})

set(QUARVEL_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
set(QUARVEL_DOCS_DEFINES "")
if(QUARVEL_SDL STREQUAL "3")
  set(QUARVEL_DOCS_DEFINES QVL_SDL3)
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
add_custom_command(OUTPUT ${QUARVEL_DOCS_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${QUARVEL_DOCS_DIR}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  DEPENDS ${PROJECT_BINARY_DIR}/Doxyfile ${QUARVEL_HEADER_DIR}/quarvel.h
  COMMENT "API reference (HTML and man pages) from quarvel.h"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${QUARVEL_DOCS_DIR}/html/index.html)
if(QUARVEL_INSTALL AND QUARVEL_INSTALL_MAN3)
  install(DIRECTORY ${QUARVEL_DOCS_DIR}/man/man3/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endif()

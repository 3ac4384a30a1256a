# The API reference: a docs target that runs Doxygen over the public header
# (docs/Doxyfile.in), warnings as errors, into HTML, and makes a man(3) page
# per function and quarvel(3) (cmake/man_pages.cmake). Built with the library
# at top level where Doxygen is installed (QUARVEL_BUILD_DOCS). Each man
# page shows every flavour's declaration of its function, so one flavour of a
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
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${QUARVEL_DOCS_DIR}/html
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  DEPENDS ${PROJECT_BINARY_DIR}/Doxyfile ${QUARVEL_HEADER_DIR}/quarvel.h
  COMMENT "API reference (HTML) from quarvel.h"
  VERBATIM)
# The man pages come from the header of the sources, which holds every
# flavour's part, whichever flavour this build is; the folder is made anew,
# so that a function gone from the header leaves no page behind.
set(QUARVEL_MAN3_DIR ${QUARVEL_DOCS_DIR}/man/man3)
add_custom_command(OUTPUT ${QUARVEL_DOCS_DIR}/man/stamp
  COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/quarvel.h
    -DOUTPUT=${QUARVEL_MAN3_DIR} -DVERSION=${PROJECT_VERSION}
    -P ${PROJECT_SOURCE_DIR}/cmake/man_pages.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${QUARVEL_DOCS_DIR}/man/stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/include/quarvel.h ${PROJECT_SOURCE_DIR}/cmake/man_pages.cmake
  COMMENT "man(3) pages from quarvel.h"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${QUARVEL_DOCS_DIR}/html/index.html ${QUARVEL_DOCS_DIR}/man/stamp)
if(QUARVEL_INSTALL AND QUARVEL_INSTALL_MAN3)
  install(DIRECTORY ${QUARVEL_MAN3_DIR}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endif()

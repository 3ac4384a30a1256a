# Which SDL the library is built for, and the names that keep the three builds
# (flavours) apart when they are installed into one prefix side by side:
#
#   QUARVEL_SDL  library (SONAME)         header                      pkg-config    CMake package: target
#   1 (SDL 1.2)  libquarvel.so.0          include/quarvel.h           quarvel       Quarvel: Quarvel::quarvel
#   2 (SDL 2)    libquarvel-sdl2.so.0     include/quarvel-sdl2/...    quarvel-sdl2  QuarvelSDL2: Quarvel::quarvel-sdl2
#   3 (SDL3)     libquarvel-sdl3.so.0     include/quarvel-sdl3/...    quarvel-sdl3  QuarvelSDL3: Quarvel::quarvel-sdl3
#
# SDL 1.2 and SDL 2 take the caller's SDL_RWops and call its own slots, so
# those builds use SDL's headers only and link no SDL library. The SDL3 build
# takes an SDL_IOStream, used through SDL3's functions: it links libSDL3, found
# as SDL3's CMake package or else through pkg-config (sdl3). Sets:
#   QUARVEL_SDL_MODULE       SDL's pkg-config module (sdl, sdl2, sdl3)
#   QUARVEL_LIBRARY_NAME     the library's file, pkg-config and target name
#   QUARVEL_PACKAGE          the CMake package
#   QUARVEL_HEADER_DIR       where the build's quarvel.h is
#   QUARVEL_INSTALL_INCLUDEDIR  where quarvel.h is installed
#   QUARVEL_PC_CFLAGS        what the pkg-config module adds to -I${includedir}:
#                            for SDL3, its parent too, for <quarvel-sdl3/quarvel.h>
#   QUARVEL_SDL_INCLUDE_DIRS SDL's headers, for the library's users
#   QUARVEL_SDL_LIBRARY      an imported target linking SDL, for the programs
#                            that make SDL streams (tests, examples)
#   QUARVEL_STREAM_SOURCES   the library's stream target (and SDL3's storage target)
set(QUARVEL_SDL 1 CACHE STRING "SDL interface to build for: 1 (SDL 1.2), 2 (SDL 2) or 3 (SDL3)")
set_property(CACHE QUARVEL_SDL PROPERTY STRINGS 1 2 3)
if(QUARVEL_SDL STREQUAL "1")
  set(QUARVEL_SDL_MODULE sdl)
  set(QUARVEL_LIBRARY_NAME quarvel)
  set(QUARVEL_PACKAGE Quarvel)
elseif(QUARVEL_SDL STREQUAL "2" OR QUARVEL_SDL STREQUAL "3")
  set(QUARVEL_SDL_MODULE sdl${QUARVEL_SDL})
  set(QUARVEL_LIBRARY_NAME quarvel-sdl${QUARVEL_SDL})
  set(QUARVEL_PACKAGE QuarvelSDL${QUARVEL_SDL})
else()
  message(FATAL_ERROR "QUARVEL_SDL must be 1, 2 or 3, not '${QUARVEL_SDL}'")
endif()

if(QUARVEL_SDL STREQUAL "3")
  find_package(SDL3 3.2 CONFIG QUIET COMPONENTS SDL3-shared)
  if(TARGET SDL3::SDL3-shared)
    set(QUARVEL_SDL_LIBRARY SDL3::SDL3-shared)
  else()
    pkg_check_modules(SDL_LIB REQUIRED IMPORTED_TARGET GLOBAL sdl3>=3.2)
    set(QUARVEL_SDL_LIBRARY PkgConfig::SDL_LIB)
  endif()
  set(QUARVEL_SDL_INCLUDE_DIRS "")
  set(QUARVEL_STREAM_SOURCES src/store/iostream_target.cpp src/store/storage_target.cpp)
  # The header selects its SDL3 part by QVL_SDL3, which the copy built and
  # installed for SDL3 defines before include/quarvel.h's text.
  set(QUARVEL_HEADER_DIR ${PROJECT_BINARY_DIR}/include/${QUARVEL_LIBRARY_NAME})
  file(READ ${PROJECT_SOURCE_DIR}/include/quarvel.h QUARVEL_HEADER_TEXT)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quarvel_sdl3.h.in ${QUARVEL_HEADER_DIR}/quarvel.h @ONLY)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/include/quarvel.h)
else()
  pkg_check_modules(SDL_LIB REQUIRED IMPORTED_TARGET GLOBAL ${QUARVEL_SDL_MODULE})
  set(QUARVEL_SDL_LIBRARY PkgConfig::SDL_LIB)
  set(QUARVEL_SDL_INCLUDE_DIRS ${SDL_LIB_INCLUDE_DIRS})
  set(QUARVEL_STREAM_SOURCES src/store/rwops_target.cpp)
  set(QUARVEL_HEADER_DIR ${PROJECT_SOURCE_DIR}/include)
endif()

if(QUARVEL_SDL STREQUAL "1")
  set(QUARVEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(QUARVEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/${QUARVEL_LIBRARY_NAME})
endif()
# SDL3 programs name their libraries' headers by folder
# (<quarvel-sdl3/quarvel.h>, as <SDL3_image/SDL_image.h>): the SDL3 build's
# users get the folder above the header's too, in the build tree, through the
# CMake target and through pkg-config.
set(QUARVEL_PC_CFLAGS "")
if(QUARVEL_SDL STREQUAL "3")
  set(QUARVEL_PC_CFLAGS " -I\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()

# The quarvel tool is the same program whichever flavour builds it: one
# flavour installs it, SDL 1.2's unless told otherwise.
if(QUARVEL_SDL STREQUAL "1")
  option(QUARVEL_INSTALL_TOOL "Install the quarvel tool (one flavour of a prefix should)" ON)
else()
  option(QUARVEL_INSTALL_TOOL "Install the quarvel tool (one flavour of a prefix should)" OFF)
endif()

# Each operating-system difference: one file per system and concern in src/os.
if(WIN32)
  set(QUARVEL_OS_SOURCES src/os/append_windows.cpp src/os/c_numbers_windows.cpp
    src/os/error_text_windows.cpp)
else()
  set(QUARVEL_OS_SOURCES src/os/append_posix.cpp src/os/c_numbers_posix.cpp
    src/os/error_text_posix.cpp)
endif()

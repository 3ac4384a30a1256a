# Which SDL the library is built for, and the names that keep the three builds
# (flavours) apart when they are installed into one prefix side by side:
#
#   QUARVEL_SDL  library (SONAME)         header                      pkg-config    CMake package: target
#   1 (SDL 1.2)  libquarvel.so.0          include/quarvel.h           quarvel       Quarvel: Quarvel::quarvel
#   2 (SDL 2)    libquarvel-sdl2.so.0     include/quarvel-sdl2/...    quarvel-sdl2  QuarvelSDL2: Quarvel::quarvel-sdl2
#   3 (SDL3)     libquarvel-sdl3.so.1     include/quarvel-sdl3/...    quarvel-sdl3  QuarvelSDL3: Quarvel::quarvel-sdl3
#
# Each flavour's SONAME number (QUARVEL_SOVERSION) is its own: it rises with a
# release after which a program built against that flavour's previous release
# could fail, and QUARVEL_ABI_SINCE is the version it rose with, the oldest a
# program may have been built against and still run (the CMake package's
# version check, cmake/QuarvelConfigVersion.cmake.in). SDL3's went to 1 with
# 0.3.0, which changed its results from int to bool.
#
# SDL 1.2 and SDL 2 take the caller's SDL_RWops and call its own slots, so
# those builds use SDL's headers only and link no SDL library. The SDL3 build
# takes an SDL_IOStream, used through SDL3's functions: it links libSDL3.
# SDL is found as a CMake target first, pkg-config only after
# (cmake/quarvel_find_sdl.cmake).
#
# The flavour is never a guess: QUARVEL_SDL when it is given (a cache entry or
# a parent's variable); else SDL 1.2 at top level; else, inside another
# project, the SDL that project already found (SDL3::SDL3, SDL2::SDL2, SDL 1.2
# from find_package(SDL), or any of them through pkg_check_modules under the
# prefix SDL3, SDL2 or SDL), and a failed
# configure when it has none or several. The configure prints the choice.
# Sets:
#   QUARVEL_SDL_NAME         SDL's name in messages (SDL 1.2, SDL 2, SDL3)
#   QUARVEL_SDL_MODULE       SDL's pkg-config module (sdl, sdl2, sdl3)
#   QUARVEL_LIBRARY_NAME     the library's file, pkg-config and target name
#   QUARVEL_SOVERSION        the SONAME's number (and the Windows DLL's)
#   QUARVEL_ABI_SINCE        the first version with that SONAME
#   QUARVEL_PACKAGE          the CMake package
#   QUARVEL_HEADER_DIR       where the build's quarvel.h is
#   QUARVEL_INSTALL_INCLUDEDIR  where quarvel.h is installed
#   QUARVEL_SDL_LIBRARY      a target bringing SDL's headers and library: the
#                            library's for SDL3, the users' and the programs'
#                            that make SDL streams (tests, examples)
#   QUARVEL_PC_CFLAGS        what the pkg-config module adds to -I${includedir}:
#                            for SDL3, its parent too, for <quarvel-sdl3/quarvel.h>
#   QUARVEL_STREAM_SOURCES   the library's stream target (and SDL3's storage target)
set(quarvel_choose "-DQUARVEL_SDL=1|2|3 (SDL 1.2, SDL 2, SDL3)")
if(QUARVEL_TOP_LEVEL OR DEFINED CACHE{QUARVEL_SDL})
  if(DEFINED CACHE{QUARVEL_SDL})
    set(quarvel_why "QUARVEL_SDL=${QUARVEL_SDL}")
  else()
    set(quarvel_why "the default; -DQUARVEL_SDL=2 or 3 builds for SDL 2 or SDL3")
  endif()
  set(QUARVEL_SDL 1 CACHE STRING "SDL interface to build for: 1 (SDL 1.2), 2 (SDL 2) or 3 (SDL3)")
  set_property(CACHE QUARVEL_SDL PROPERTY STRINGS 1 2 3)
elseif(DEFINED QUARVEL_SDL)
  set(quarvel_why "QUARVEL_SDL=${QUARVEL_SDL} from ${CMAKE_PROJECT_NAME}")
else()
  set(quarvel_found "")
  if(TARGET SDL3::SDL3 OR TARGET SDL3::SDL3-shared OR TARGET SDL3::SDL3-static)
    list(APPEND quarvel_found "3:SDL3::SDL3")
  elseif(TARGET PkgConfig::SDL3 OR SDL3_FOUND)
    # pkg_check_modules(SDL3 ... sdl3): its target, or its variables alone.
    list(APPEND quarvel_found "3:SDL3 through pkg-config")
  endif()
  if(TARGET SDL2::SDL2 OR TARGET SDL2::SDL2-static)
    list(APPEND quarvel_found "2:SDL2::SDL2")
  elseif(TARGET PkgConfig::SDL2 OR SDL2_FOUND)
    list(APPEND quarvel_found "2:SDL2 through pkg-config")
  endif()
  # SDL 1.2: FindSDL's target, or its variables (or pkg-config's, named SDL)
  # with a 1.x version.
  if(TARGET SDL::SDL OR (SDL_FOUND AND "${SDL_VERSION_STRING}${SDL_VERSION}" MATCHES "^1[.]"))
    list(APPEND quarvel_found "1:SDL::SDL")
  endif()
  list(LENGTH quarvel_found quarvel_count)
  if(quarvel_count EQUAL 0)
    message(FATAL_ERROR "Quarvel: which SDL? ${CMAKE_PROJECT_NAME} has no SDL target (SDL3::SDL3, "
      "SDL2::SDL2, or SDL::SDL of find_package(SDL) for SDL 1.2) where it adds Quarvel: "
      "find SDL first, or choose with ${quarvel_choose}")
  elseif(quarvel_count GREATER 1)
    string(REGEX REPLACE "(^|;)[123]:" "\\1" quarvel_found "${quarvel_found}")
    string(REPLACE ";" ", " quarvel_found "${quarvel_found}")
    message(FATAL_ERROR "Quarvel: which SDL? ${CMAKE_PROJECT_NAME} has targets of several "
      "(${quarvel_found}): choose with ${quarvel_choose}")
  endif()
  string(SUBSTRING "${quarvel_found}" 0 1 QUARVEL_SDL)
  string(SUBSTRING "${quarvel_found}" 2 -1 quarvel_why)
  set(quarvel_why "${CMAKE_PROJECT_NAME} has ${quarvel_why}; -DQUARVEL_SDL=1|2|3 chooses another")
endif()

if(QUARVEL_SDL STREQUAL "1")
  set(QUARVEL_SDL_MODULE sdl)
  set(QUARVEL_LIBRARY_NAME quarvel)
  set(QUARVEL_PACKAGE Quarvel)
  set(QUARVEL_SDL_NAME "SDL 1.2")
  set(QUARVEL_SOVERSION 0)
  set(QUARVEL_ABI_SINCE 0.1.0)
elseif(QUARVEL_SDL STREQUAL "2" OR QUARVEL_SDL STREQUAL "3")
  set(QUARVEL_SDL_MODULE sdl${QUARVEL_SDL})
  set(QUARVEL_LIBRARY_NAME quarvel-sdl${QUARVEL_SDL})
  set(QUARVEL_PACKAGE QuarvelSDL${QUARVEL_SDL})
  if(QUARVEL_SDL STREQUAL "2")
    set(QUARVEL_SDL_NAME "SDL 2")
    set(QUARVEL_SOVERSION 0)
    set(QUARVEL_ABI_SINCE 0.1.0)
  else()
    set(QUARVEL_SDL_NAME "SDL3")
    set(QUARVEL_SOVERSION 1)
    set(QUARVEL_ABI_SINCE 0.3.0)
  endif()
else()
  message(FATAL_ERROR "QUARVEL_SDL must be 1, 2 or 3, not '${QUARVEL_SDL}'")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/quarvel_find_sdl.cmake)
quarvel_find_sdl(${QUARVEL_SDL} QUARVEL_SDL_LIBRARY)
if(NOT QUARVEL_SDL_LIBRARY)
  message(FATAL_ERROR "Quarvel: the ${QUARVEL_SDL_NAME} flavour (${quarvel_why}) needs ${QUARVEL_SDL_NAME} "
    "for development, found neither as a CMake target or package nor through pkg-config "
    "(${QUARVEL_SDL_MODULE}): install it, point CMAKE_PREFIX_PATH at it, or choose with ${quarvel_choose}")
endif()
message(STATUS "Quarvel: ${QUARVEL_SDL_NAME} flavour, lib${QUARVEL_LIBRARY_NAME} (${quarvel_why}); "
  "SDL from ${QUARVEL_SDL_LIBRARY}")

# Each build's quarvel.h is include/quarvel.h's text after the version's
# macros, written here from the project's version alone; the SDL3 build's
# also defines QVL_SDL3 first, which selects its part of the text.
if(QUARVEL_SDL STREQUAL "3")
  set(QUARVEL_STREAM_SOURCES src/store/iostream_target.cpp src/store/storage_target.cpp)
  set(QUARVEL_HEADER_SELECTS " and the line that selects SDL3")
  set(quarvel_last_part "/** Micro version of the header this program was compiled against. */
#define QVL_MICRO_VERSION ${PROJECT_VERSION_PATCH}
/** Defined in the SDL3 flavour's header: selects its part of the text below. */
#define QVL_SDL3 1")
else()
  set(QUARVEL_STREAM_SOURCES src/store/rwops_target.cpp)
  set(QUARVEL_HEADER_SELECTS "")
  set(quarvel_last_part "/** Patch level of the header this program was compiled against. */
#define QVL_PATCHLEVEL ${PROJECT_VERSION_PATCH}")
endif()
set(QUARVEL_HEADER_DEFINES "/** Major version of the header this program was compiled against. */
#define QVL_MAJOR_VERSION ${PROJECT_VERSION_MAJOR}
/** Minor version of the header this program was compiled against. */
#define QVL_MINOR_VERSION ${PROJECT_VERSION_MINOR}
${quarvel_last_part}")
if(QUARVEL_SDL STREQUAL "1")
  set(QUARVEL_HEADER_DIR ${PROJECT_BINARY_DIR}/include)
else()
  set(QUARVEL_HEADER_DIR ${PROJECT_BINARY_DIR}/include/${QUARVEL_LIBRARY_NAME})
endif()
file(READ ${PROJECT_SOURCE_DIR}/include/quarvel.h QUARVEL_HEADER_TEXT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quarvel.h.in ${QUARVEL_HEADER_DIR}/quarvel.h @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/include/quarvel.h)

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
    src/os/file_system_windows.cpp)
else()
  set(QUARVEL_OS_SOURCES src/os/append_posix.cpp src/os/c_numbers_posix.cpp
    src/os/error_text_posix.cpp src/os/file_system_posix.cpp)
endif()

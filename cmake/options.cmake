# What is built besides the library, and how the library is built. A project
# that adds Quarvel (add_subdirectory, FetchContent) gets the library alone:
# every part below defaults to ON only when Quarvel is the top-level project
# (QUARVEL_TOP_LEVEL), and the fuzzers (QUARVEL_FUZZ) never do. A part whose
# framework is missing is left out with a message, never a failed configure.
# Sets QUARVEL_LIBRARY_TYPE (SHARED or STATIC) and QUARVEL_CXX_RUNTIME, and
# QUARVEL_TESTS and QUARVEL_BENCHMARKS: whether those parts are built.

# Static or shared: QUARVEL_SHARED, by default BUILD_SHARED_LIBS, else static
# over an SDL3 that is static alone (a shared library cannot take in its code,
# built without -fPIC, and would hold an SDL3 apart from the program's), else
# shared.
if(DEFINED BUILD_SHARED_LIBS)
  set(quarvel_shared_default ${BUILD_SHARED_LIBS})
elseif(QUARVEL_SDL STREQUAL "3" AND TARGET SDL3::SDL3-static AND NOT TARGET SDL3::SDL3-shared)
  set(quarvel_shared_default OFF)
else()
  set(quarvel_shared_default ON)
endif()
option(QUARVEL_SHARED "Build libquarvel as a shared library (OFF: static)" ${quarvel_shared_default})
# QUARVEL_CXX_RUNTIME: what a static library's users link for it, the C++
# runtime less what the C compiler links anyway (stdc++ and m with GCC).
set(QUARVEL_CXX_RUNTIME "")
if(QUARVEL_SHARED)
  set(QUARVEL_LIBRARY_TYPE SHARED)
else()
  set(QUARVEL_LIBRARY_TYPE STATIC)
  set(QUARVEL_CXX_RUNTIME ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
  if(CMAKE_C_IMPLICIT_LINK_LIBRARIES)
    list(REMOVE_ITEM QUARVEL_CXX_RUNTIME ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
  endif()
  list(REMOVE_DUPLICATES QUARVEL_CXX_RUNTIME)
endif()
# Asked for shared over a static SDL3 all the same.
if(QUARVEL_SHARED AND QUARVEL_SDL STREQUAL "3" AND TARGET SDL3::SDL3-static
   AND NOT TARGET SDL3::SDL3-shared)
  message(WARNING "Quarvel: a shared libquarvel-sdl3 on a static SDL3 has an SDL3 of its own "
    "and needs SDL3 built with -fPIC: build Quarvel static (QUARVEL_SHARED=OFF, the default here)")
endif()

option(QUARVEL_BUILD_TESTS "Build the test suite (needs GoogleTest)" ${QUARVEL_TOP_LEVEL})
option(QUARVEL_BUILD_EXAMPLES "Build the example program" ${QUARVEL_TOP_LEVEL})
option(QUARVEL_BUILD_TOOL "Build the quarvel command-line tool" ${QUARVEL_TOP_LEVEL})
option(QUARVEL_INSTALL "Make the install rules (library, header, tool, pkg-config and CMake package)"
  ${QUARVEL_TOP_LEVEL})
# The benchmarks measure SDL_RWops streams, so the SDL3 build has none.
if(QUARVEL_TOP_LEVEL AND NOT QUARVEL_SDL STREQUAL "3")
  set(quarvel_bench_default ON)
else()
  set(quarvel_bench_default OFF)
endif()
option(QUARVEL_BUILD_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" ${quarvel_bench_default})

set(QUARVEL_TESTS OFF)
if(QUARVEL_BUILD_TESTS)
  find_package(GTest QUIET)
  if(GTest_FOUND OR GTEST_FOUND)
    set(QUARVEL_TESTS ON)
  else()
    message(STATUS "Quarvel: no tests, GoogleTest was not found (QUARVEL_BUILD_TESTS=OFF says so quietly)")
  endif()
endif()

set(QUARVEL_BENCHMARKS OFF)
if(QUARVEL_BUILD_BENCHMARKS AND QUARVEL_SDL STREQUAL "3")
  message(FATAL_ERROR "The benchmarks measure SDL_RWops streams: build them for SDL 1.2 or 2")
elseif(QUARVEL_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    set(QUARVEL_BENCHMARKS ON)
  else()
    message(STATUS
      "Quarvel: no benchmarks, Google Benchmark was not found (QUARVEL_BUILD_BENCHMARKS=OFF says so quietly)")
  endif()
endif()

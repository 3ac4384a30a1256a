# What the games that vendor Quarvel share: GAME_SDL, the SDL the game finds
# before it adds Quarvel (1 for SDL 1.2 through CMake's FindSDL, 2 and 3
# through SDL's own CMake package, 2-pkg-config for SDL 2 through
# pkg_check_modules, 3-static for SDL3's source built static alone, from
# GAME_SDL3_SOURCE, "1;2" for two, none for none), and the program,
# ../install/consumer.c, linked to the flavour's target alone: the target
# brings SDL, whose streams the program makes. Included after project().
set(GAME_SDL 2 CACHE STRING "The SDLs the game finds before it adds Quarvel: 1, 2, 3, a list or none")
set(GAME_SDL3_SOURCE "" CACHE PATH "SDL3's source tree, for GAME_SDL=3-static")
set(game_flavour "")
foreach(sdl IN LISTS GAME_SDL)
  if(sdl STREQUAL "1")
    find_package(SDL REQUIRED)
  elseif(sdl STREQUAL "2")
    find_package(SDL2 CONFIG REQUIRED)
  elseif(sdl STREQUAL "2-pkg-config")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
    set(sdl 2)
  elseif(sdl STREQUAL "3")
    find_package(SDL3 CONFIG REQUIRED)
  elseif(sdl STREQUAL "3-static")
    # As a game vendors SDL3: its library static only, and no subsystem the
    # program does not use.
    set(SDL_STATIC ON)
    set(SDL_SHARED OFF)
    foreach(part VIDEO AUDIO GPU RENDER CAMERA JOYSTICK HAPTIC HIDAPI SENSOR POWER DIALOG TESTS EXAMPLES)
      set(SDL_${part} OFF)
    endforeach()
    set(SDL_UNIX_CONSOLE_BUILD ON)
    add_subdirectory(${GAME_SDL3_SOURCE} SDL3 EXCLUDE_FROM_ALL)
    set(sdl 3)
  endif()
  list(APPEND game_flavour ${sdl})
endforeach()

# The flavour's CMake package and target, named after the game's SDL or the
# one it chose with QUARVEL_SDL.
set(flavour ${game_flavour})
if(DEFINED QUARVEL_SDL)
  set(flavour ${QUARVEL_SDL})
endif()
if(flavour STREQUAL "1")
  set(GAME_QUARVEL_PACKAGE Quarvel)
  set(GAME_QUARVEL_TARGET Quarvel::quarvel)
else()
  set(GAME_QUARVEL_PACKAGE QuarvelSDL${flavour})
  set(GAME_QUARVEL_TARGET Quarvel::quarvel-sdl${flavour})
endif()

# game_program(TARGET): the game's program, linked to TARGET.
set(GAME_PROGRAM ${CMAKE_CURRENT_LIST_DIR}/../install/consumer.c)
function(game_program target)
  add_executable(game ${GAME_PROGRAM})
  target_link_libraries(game PRIVATE ${target})
  install(TARGETS game RUNTIME DESTINATION bin)
endfunction()

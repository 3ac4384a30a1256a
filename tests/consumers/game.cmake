# What the two games that vendor Quarvel share: GAME_SDL, the SDL the game
# finds before it adds Quarvel (1 for SDL 1.2 through CMake's FindSDL, 2 and 3
# through SDL's own CMake package, "1;2" for two, none for none), and the
# program, ../install/consumer.c, linked to the flavour's target alone: the
# target brings SDL, whose streams the program makes. Included after project().
set(GAME_SDL 2 CACHE STRING "The SDLs the game finds before it adds Quarvel: 1, 2, 3, a list or none")
foreach(sdl IN LISTS GAME_SDL)
  if(sdl STREQUAL "1")
    find_package(SDL REQUIRED)
  elseif(sdl STREQUAL "2")
    find_package(SDL2 CONFIG REQUIRED)
  elseif(sdl STREQUAL "3")
    find_package(SDL3 CONFIG REQUIRED)
  endif()
endforeach()

# The flavour's CMake package and target, named after the game's SDL or the
# one it chose with QUARVEL_SDL.
set(flavour ${GAME_SDL})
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

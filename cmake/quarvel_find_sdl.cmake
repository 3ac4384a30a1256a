# quarvel_find_sdl(MAJOR RESULT): sets RESULT to a target that brings SDL of
# that interface (1 for SDL 1.2, 2, 3 for SDL3): its headers and its library.
# CMake's targets come first: the project's own (a parent's find_package,
# add_subdirectory of SDL, or pkg_check_modules(SDL2 IMPORTED_TARGET sdl2) and
# so on), else SDL's CMake package (SDL2Config, SDL3Config,
# shared or static); pkg-config only after them; SDL 1.2, which has no CMake
# package, through pkg-config and then CMake's FindSDL. RESULT is empty when
# none has it. Used by the build (cmake/flavour.cmake) and by the installed
# CMake package, which installs this file beside its config.
function(quarvel_find_sdl major result)
  set(sdl "")
  if(major STREQUAL "3")
    if(NOT TARGET SDL3::SDL3 AND NOT TARGET PkgConfig::SDL3)
      find_package(SDL3 3.2 CONFIG QUIET)
    endif()
    # SDL3's package and its own build both name the library SDL3::SDL3,
    # shared where there is a shared one; a project's pkg_check_modules(SDL3
    # IMPORTED_TARGET sdl3) names it PkgConfig::SDL3.
    foreach(target SDL3::SDL3 PkgConfig::SDL3)
      if(NOT sdl AND TARGET ${target})
        set(sdl ${target})
      endif()
    endforeach()
    set(module "sdl3>=3.2")
  elseif(major STREQUAL "2")
    if(NOT TARGET SDL2::SDL2 AND NOT TARGET SDL2::SDL2-static AND NOT TARGET PkgConfig::SDL2)
      find_package(SDL2 CONFIG QUIET)
    endif()
    foreach(target SDL2::SDL2 SDL2::SDL2-static PkgConfig::SDL2)
      if(NOT sdl AND TARGET ${target})
        set(sdl ${target})
      endif()
    endforeach()
    set(module sdl2)
  else()
    if(TARGET SDL::SDL)
      set(sdl SDL::SDL)
    endif()
    set(module sdl)
  endif()

  if(NOT sdl)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(QUARVEL_SDL${major} QUIET IMPORTED_TARGET ${module})
      if(TARGET PkgConfig::QUARVEL_SDL${major})
        set(sdl PkgConfig::QUARVEL_SDL${major})
      endif()
    endif()
  endif()

  if(NOT sdl AND major STREQUAL "1")
    find_package(SDL QUIET)
    if(TARGET SDL::SDL)
      set(sdl SDL::SDL)
    elseif(SDL_FOUND)
      # FindSDL before CMake 3.19 gives variables only.
      if(NOT TARGET Quarvel::SDL)
        add_library(Quarvel::SDL INTERFACE IMPORTED)
        set_target_properties(Quarvel::SDL PROPERTIES
          INTERFACE_INCLUDE_DIRECTORIES "${SDL_INCLUDE_DIR}" INTERFACE_LINK_LIBRARIES "${SDL_LIBRARY}")
      endif()
      set(sdl Quarvel::SDL)
    endif()
  endif()
  set(${result} "${sdl}" PARENT_SCOPE)
endfunction()

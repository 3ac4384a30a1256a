/*
 * The tests are written with SDL 1.2 and SDL 2's stream names (SDL_RWops,
 * SDL_RWFromMem, SDL_RWclose, RW_SEEK_SET, QVL_LoadRW, ...). In the SDL3 build
 * they stand for SDL3's through SDL's own table of old names, and QVL_LoadRW
 * for QVL_LoadIO with the caller keeping the stream, so that the same tests
 * run on every flavour. C and C++. Include after quarvel.h.
 */
#ifndef QUARVEL_TESTS_SDL_NAMES_H
#define QUARVEL_TESTS_SDL_NAMES_H

#include "quarvel.h"

#ifdef QVL_SDL3
#ifndef SDL_ENABLE_OLD_NAMES
#define SDL_ENABLE_OLD_NAMES
#endif
#include <SDL3/SDL_oldnames.h>

#define QVL_LoadRW(src) QVL_LoadIO((src), false)
#endif

#endif

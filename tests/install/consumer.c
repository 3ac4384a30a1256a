/*
 * Built against an installed tree: opens a memory stream, stores and reads,
 * and prints which flavour it ran and its version. The same source for every
 * flavour: SDL_RWops for SDL 1.2 and SDL 2, SDL_IOStream for SDL3 (with its
 * bool results and char texts). QUARVEL_BY_FOLDER names SDL3's header as
 * SDL3 programs do.
 */
#include <stdio.h>
#include <string.h>

#ifdef QUARVEL_BY_FOLDER
#include <quarvel-sdl3/quarvel.h>
#else
#include "quarvel.h"
#endif

int main(void) {
  char block[512];
  QVL_File* file;
  Sint32 value = 0;
#ifdef QVL_SDL3
  const int version = QVL_Version();
  memset(block, 0, sizeof block);
  file = QVL_LoadIO(SDL_IOFromMem(block, sizeof block), true); /* QVL_Free closes it */
#else
  const SDL_version* version = QVL_Linked_Version();
  SDL_RWops* rw;
  memset(block, 0, sizeof block);
  rw = SDL_RWFromMem(block, sizeof block);
  file = QVL_LoadRW(rw);
#endif
#ifdef QVL_SDL3
  if (!file || !QVL_SetInteger(file, "a/b", 42)) return 1;
  if (!QVL_GetInteger(file, "a/b", &value) || value != 42) return 1;
#else
  if (!file || QVL_SetInteger(file, BAD_CAST "a/b", 42) != 0) return 1;
  if (QVL_GetInteger(file, BAD_CAST "a/b", &value) != 0 || value != 42) return 1;
#endif
  QVL_Free(file);
#ifdef QVL_SDL3
  printf("consumer SDL3 %d.%d.%d: %s", SDL_VERSIONNUM_MAJOR(version), SDL_VERSIONNUM_MINOR(version),
         SDL_VERSIONNUM_MICRO(version), block);
#else
  SDL_RWclose(rw);
  printf("consumer SDL %d %d.%d.%d: %s", SDL_MAJOR_VERSION, version->major, version->minor,
         version->patch, block);
#endif
  return 0;
}

/* Built against an installed tree: opens a memory stream, stores and reads. */
#include <stdio.h>
#include <string.h>

#include "quarvel.h"

int main(void) {
  char block[512];
  SDL_RWops* rw;
  QVL_File* file;
  Sint32 value = 0;
  const SDL_version* version = QVL_Linked_Version();

  memset(block, 0, sizeof block);
  rw = SDL_RWFromMem(block, sizeof block);
  file = QVL_LoadRW(rw);
  if (!file || QVL_SetInteger(file, BAD_CAST "a/b", 42) != 0) return 1;
  if (QVL_GetInteger(file, BAD_CAST "a/b", &value) != 0 || value != 42) return 1;
  QVL_Free(file);
  SDL_RWclose(rw);
  printf("consumer %d.%d.%d: %s", version->major, version->minor, version->patch, block);
  return 0;
}

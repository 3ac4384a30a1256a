/*
 * Stores three settings in a file, reads them back, and prints the file.
 * Built for SDL 1.2 and SDL 2 (SDL_RWops) or for SDL3 (SDL_IOStream, handed
 * to the library, which closes it).
 */
#include <stdio.h>

#include "quarvel.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "settings.xml";
#ifdef QVL_SDL3
  SDL_IOStream* rw = SDL_IOFromFile(path, "w+b"); /* "w+b" starts empty; "r+b" keeps a file */
#else
  SDL_RWops* rw = SDL_RWFromFile(path, "w+b"); /* "w+b" starts empty; "r+b" keeps a file */
#endif
  QVL_File* settings;
  Sint32 width = 0;
  double volume = 0;
  xmlChar* name;
  char line[256];
  FILE* file;

  if (!rw) return 1;
#ifdef QVL_SDL3
  settings = QVL_LoadIO(rw, true); /* QVL_Free closes the stream */
#else
  settings = QVL_LoadRW(rw);
#endif
  if (!settings) return 1;

  QVL_SetInteger(settings, BAD_CAST "video/width", 640);
  QVL_SetDouble(settings, BAD_CAST "volume", 0.5);
  QVL_SetString(settings, BAD_CAST "player/name", BAD_CAST "Ann");

  QVL_GetInteger(settings, BAD_CAST "video/width", &width);
  QVL_GetDouble(settings, BAD_CAST "volume", &volume);
  name = QVL_GetString(settings, BAD_CAST "player/name");
  printf("width %d, volume %g, name %s\n\n", (int)width, volume, (const char*)name);
  xmlFree(name); /* texts from QVL_GetString belong to the caller */

  QVL_Free(settings);
#ifndef QVL_SDL3
  SDL_RWclose(rw);
#endif

  file = fopen(path, "rb");
  if (!file) return 1;
  while (fgets(line, sizeof line, file)) fputs(line, stdout);
  fclose(file);
  return 0;
}

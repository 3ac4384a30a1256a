/*
 * Stores three settings in a file, reads them back, and prints the file.
 * Built for SDL 1.2 and SDL 2 (SDL_RWops); the SDL3 build's example is
 * storage.c.
 */
#include <stdio.h>

#include "quarvel.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "settings.xml";
  SDL_RWops* rw = SDL_RWFromFile(path, "w+b"); /* "w+b" starts empty; "r+b" keeps a file */
  QVL_File* settings;
  Sint32 width = 0;
  double volume = 0;
  xmlChar* name;
  char line[256];
  FILE* file;

  if (!rw) return 1;
  settings = QVL_LoadRW(rw);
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
  SDL_RWclose(rw);

  file = fopen(path, "rb");
  if (!file) return 1;
  while (fgets(line, sizeof line, file)) fputs(line, stdout);
  fclose(file);
  return 0;
}

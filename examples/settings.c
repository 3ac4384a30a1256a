/*
 * A settings screen: reads four settings with their defaults (a missing or
 * refused one gives the default, and a read adds nothing to the file),
 * stores them as the player chose, and prints the file.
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
  int fullscreen = 0;
  xmlChar* name;
  char line[256];
  FILE* file;

  if (!rw) return 1;
  settings = QVL_LoadRW(rw);
  if (!settings) return 1;

  /* A stored value that is not well-formed ("abc") gives the default and -1,
     with the reason in QVL_GetError(); a missing one gives the default and 0. */
  if (QVL_ReadInteger(settings, BAD_CAST "video/width", 640, &width) != 0)
    fprintf(stderr, "settings: %s\n", QVL_GetError());
  QVL_ReadDouble(settings, BAD_CAST "audio/volume", 0.5, &volume);
  QVL_ReadBoolean(settings, BAD_CAST "video/fullscreen", 0, &fullscreen);
  name = QVL_ReadString(settings, BAD_CAST "player/name", BAD_CAST "Ann");
  if (!name) return 1;
  printf("width %d, volume %g, name %s, fullscreen %s\n\n", (int)width, volume, (const char*)name,
         fullscreen ? "on" : "off");

  /* What the player chose, each set written to the file as it is made. */
  QVL_SetInteger(settings, BAD_CAST "video/width", width);
  QVL_SetDouble(settings, BAD_CAST "audio/volume", volume);
  QVL_SetBoolean(settings, BAD_CAST "video/fullscreen", !fullscreen);
  QVL_SetString(settings, BAD_CAST "player/name", name);
  xmlFree(name); /* texts from QVL_ReadString belong to the caller */

  QVL_Free(settings);
  SDL_RWclose(rw);

  file = fopen(path, "rb");
  if (!file) return 1;
  while (fgets(line, sizeof line, file)) fputs(line, stdout);
  fclose(file);
  return 0;
}

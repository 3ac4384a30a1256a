/*
 * A C program as 0.3's were written, built with -Wall -Wextra -Werror: the
 * SDL 1.2 and SDL 2 flavours take xmlChar texts (BAD_CAST, as libxml2's own
 * programs write), SDL3's take char. Run on the file named by its argument;
 * the exit status says whether the values read back.
 */
#include <stdio.h>

#include "quarvel.h"

#ifdef QVL_SDL3
#define TEXT(literal) (literal)
#define OK true
#else
#define TEXT(literal) BAD_CAST(literal)
#define OK 0
#endif

int main(int argc, char** argv) {
  QVL_File* file;
  Sint32 width = 0;
  double volume = 0;
  QVL_Answer fullscreen = 0;
  int ok = 1;
  if (argc != 2) return 2;
  file = QVL_Load(argv[1]);
  if (!file) return 1;
  ok = ok && QVL_SetInteger(file, TEXT("video/width"), 1920) == OK;
  ok = ok && QVL_SetBoolean(file, TEXT("video/fullscreen"), 1) == OK;
  ok = ok && QVL_ReadInteger(file, TEXT("video/width"), 640, &width) == OK && width == 1920;
  ok = ok && QVL_ReadDouble(file, TEXT("audio/volume"), 0.5, &volume) == OK && volume == 0.5;
  ok = ok && QVL_ReadBoolean(file, TEXT("video/fullscreen"), 0, &fullscreen) == OK && fullscreen;
  QVL_Free(file);
  if (!ok) fprintf(stderr, "c_wall: a value did not read back\n");
  return ok ? 0 : 1;
}

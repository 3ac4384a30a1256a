/*
 * Compiled as C89 with -Wpedantic -Werror: the header must not need more
 * (C99 for SDL3, whose own headers need it).
 */
#include "quarvel.h"

#ifdef QVL_SDL3
int quarvel_c89_header_check(void) {
  return QVL_Version() == QVL_VERSION && QVL_VERSION_ATLEAST(0, 0, 0);
}
#else
int quarvel_c89_header_check(void) {
  SDL_version compiled;
  const SDL_version* linked = QVL_Linked_Version();
  QVL_VERSION(&compiled);
  return compiled.major == linked->major && compiled.minor == linked->minor;
}
#endif

/* Compiled as C89 with -Wpedantic -Werror: the header must not need more. */
#include "quarvel.h"

int quarvel_c89_header_check(void) {
  SDL_version compiled;
  const SDL_version* linked = QVL_Linked_Version();
  QVL_VERSION(&compiled);
  return compiled.major == linked->major && compiled.minor == linked->minor;
}

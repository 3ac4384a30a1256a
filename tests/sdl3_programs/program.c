/*
 * The SDL3 flavour from C, as SDL3 programs are written: string literals
 * without casts, `if (!call(...))` on bool results, SDL_GetError() for why,
 * SDL_free for texts. Prints "C program: ok" when every call answered as
 * expected.
 */
#include <SDL3/SDL.h>
#include <quarvel-sdl3/quarvel.h>
#include <stdio.h>
#include <string.h>

/* Returns 1 so that `return failed(...)` both prints the reason and gives run its nonzero result,
   which main passes on as the exit status. */
static int failed(const char* what) {
  fprintf(stderr, "%s: %s\n", what, SDL_GetError());
  return 1;
}

static SDL_EnumerationResult SDLCALL count_name(void* userdata, const char* name, bool is_section) {
  (void)name;
  /* Only sections are counted, through the int whose address run passes as userdata; plain values
     leave it alone. */
  if (is_section) ++*(int*)userdata;
  return SDL_ENUM_CONTINUE;
}

static int run(QVL_File* file) {
  Sint32 width = 0;
  double volume = 0;
  char* name;
  int sections = 0;
  int same;

  if (!QVL_SetInteger(file, "video/width", 640)) return failed("QVL_SetInteger");
  if (!QVL_SetDouble(file, "audio/volume", 0.5)) return failed("QVL_SetDouble");
  if (!QVL_SetString(file, "player/name", "Ann")) return failed("QVL_SetString");
  if (!QVL_GetInteger(file, "video/width", &width) || width != 640) return failed("QVL_GetInteger");
  if (!QVL_GetDouble(file, "audio/volume", &volume) || volume != 0.5)
    return failed("QVL_GetDouble");
  name = QVL_GetString(file, "player/name");
  if (!name) return failed("QVL_GetString");
  /* The comparison is kept in a variable so that the text is freed before either return. */
  same = strcmp(name, "Ann") == 0;
  SDL_free(name);
  if (!same) return failed("QVL_GetString's text");
  if (!QVL_Exists(file, "video/width")) return failed("QVL_Exists");
  /* Removing the section takes audio/volume with it, so the listing below finds two sections,
     video and player. */
  if (!QVL_Remove(file, "audio")) return failed("QVL_Remove");
  if (!QVL_EnumerateKeys(file, "", count_name, &sections) || sections != 2)
    return failed("QVL_EnumerateKeys");
  /* Cleared first, so that a message left by an earlier call cannot pass for the refused key's
     own. */
  SDL_ClearError();
  if (QVL_SetString(file, "a//b", "refused") || !*SDL_GetError()) return failed("a refused key");
  return 0;
}

int main(void) {
  /* With true the handle owns the stream: QVL_Free closes it, and so does a failed open. */
  QVL_File* file = QVL_LoadIO(SDL_IOFromDynamicMem(), true);
  int result;
  if (!file) return failed("QVL_LoadIO");
  result = run(file);
  QVL_Free(file);
  if (result == 0) printf("C program: ok\n");
  return result;
}

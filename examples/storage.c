/*
 * An SDL3 program keeping its settings in the user's storage: opens it with
 * SDL_OpenUserStorage, stores three settings, reads them back and prints
 * them. Every call that can fail is checked; SDL_GetError() says why one did.
 */
#include <SDL3/SDL.h>
#include <quarvel-sdl3/quarvel.h>
#include <stdio.h>

/* Says which call failed and why; false, for the caller to return. */
static bool report(const char* call) {
  fprintf(stderr, "%s failed: %s\n", call, SDL_GetError());
  return false;
}

/* The library waits for nothing: a storage that is not ready yet (a cloud
   save still syncing) is the program's to wait for, here for five seconds. */
static bool wait_until_ready(SDL_Storage* storage) {
  const Uint64 start = SDL_GetTicks();
  while (!SDL_StorageReady(storage)) {
    if (SDL_GetTicks() - start > 5000) return SDL_SetError("the storage never became ready");
    SDL_Delay(10);
  }
  return true;
}

static bool use_settings(SDL_Storage* storage) {
  QVL_File* settings;
  Sint32 width = 0;
  double volume = 0;
  char* name;
  bool ok;

  settings = QVL_LoadStorage(storage, "settings.xml"); /* missing: an empty one */
  if (!settings) return report("QVL_LoadStorage");
  /* Each set writes the whole document and renames it into place. */
  ok = (QVL_SetInteger(settings, "video/width", 640) || report("QVL_SetInteger")) &&
       (QVL_SetDouble(settings, "volume", 0.5) || report("QVL_SetDouble")) &&
       (QVL_SetString(settings, "player/name", "Ann") || report("QVL_SetString")) &&
       (QVL_GetInteger(settings, "video/width", &width) || report("QVL_GetInteger")) &&
       (QVL_GetDouble(settings, "volume", &volume) || report("QVL_GetDouble"));
  if (ok) {
    name = QVL_GetString(settings, "player/name");
    if (name) {
      printf("width %d, volume %g, name %s\n", (int)width, volume, name);
      SDL_free(name); /* texts from QVL_GetString belong to the caller */
    } else {
      ok = report("QVL_GetString");
    }
  }
  QVL_Free(settings); /* before the storage is closed */
  return ok;
}

int main(void) {
  SDL_Storage* storage;
  bool ok;

  if (!SDL_Init(0)) {
    report("SDL_Init");
    return 1;
  }
  storage = SDL_OpenUserStorage("Quarvel", "Example", 0);
  if (!storage) {
    report("SDL_OpenUserStorage");
    SDL_Quit();
    return 1;
  }
  ok = (wait_until_ready(storage) || report("SDL_StorageReady")) && use_settings(storage);
  /* Closing commits the writes on some platforms. */
  if (!SDL_CloseStorage(storage)) ok = report("SDL_CloseStorage");
  SDL_Quit();
  return ok ? 0 : 1;
}

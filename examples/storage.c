/*
 * An SDL3 program keeping its settings in the user's storage: opens it with
 * SDL_OpenUserStorage, reads four settings with their defaults as a settings
 * screen does (a read adds nothing to the file), prints them and stores them
 * as the player chose. Every call that can fail is checked; SDL_GetError()
 * says why one did.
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
  bool fullscreen = false;
  char* name;
  bool ok;

  settings = QVL_LoadStorage(storage, "settings.xml"); /* missing: an empty one */
  if (!settings) return report("QVL_LoadStorage");
  /* A missing value gives the default and true; a stored one that is not
     well-formed ("abc") gives the default and false, SDL_GetError() saying
     which key held what. Either way the program goes on with the value. */
  if (!QVL_ReadInteger(settings, "video/width", 640, &width)) report("QVL_ReadInteger");
  if (!QVL_ReadDouble(settings, "audio/volume", 0.5, &volume)) report("QVL_ReadDouble");
  if (!QVL_ReadBoolean(settings, "video/fullscreen", false, &fullscreen)) report("QVL_ReadBoolean");
  name = QVL_ReadString(settings, "player/name", "Ann");
  ok = name || report("QVL_ReadString");
  if (ok) {
    printf("width %d, volume %g, name %s, fullscreen %s\n", (int)width, volume, name,
           fullscreen ? "on" : "off");
    /* Each set writes the whole document and renames it into place. */
    ok = (QVL_SetInteger(settings, "video/width", width) || report("QVL_SetInteger")) &&
         (QVL_SetDouble(settings, "audio/volume", volume) || report("QVL_SetDouble")) &&
         (QVL_SetBoolean(settings, "video/fullscreen", fullscreen) || report("QVL_SetBoolean")) &&
         (QVL_SetString(settings, "player/name", name) || report("QVL_SetString"));
    SDL_free(name); /* texts from QVL_ReadString belong to the caller */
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

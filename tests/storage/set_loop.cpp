// quarvel_storage_set_loop FOLDER PATH FIRST: holds one QVL_LoadStorage
// handle on PATH in SDL_OpenFileStorage(FOLDER), prints "ready", then sets the
// integer "n" to FIRST, FIRST + 1, ... printing each value once its set has
// returned true, until it is killed (or after a million sets). Exits 2 when
// the open fails and 3 when a set does, saying why on standard error.
#include <SDL3/SDL.h>
#include <quarvel-sdl3/quarvel.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quarvel_storage_set_loop FOLDER PATH FIRST\n");
    return 1;
  }
  SDL_Storage* storage = SDL_OpenFileStorage(argv[1]);
  QVL_File* file = storage ? QVL_LoadStorage(storage, argv[2]) : nullptr;
  if (!file) {
    std::fprintf(stderr, "open: %s\n", SDL_GetError());
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const long first = std::strtol(argv[3], nullptr, 10);
  for (long value = first; value < first + 1000000; ++value) {
    if (!QVL_SetInteger(file, "n", static_cast<Sint32>(value))) {
      std::fprintf(stderr, "set %ld: %s\n", value, SDL_GetError());
      return 3;
    }
    std::printf("%ld\n", value);
    std::fflush(stdout);
  }
  QVL_Free(file);
  SDL_CloseStorage(storage);
  return 0;
}

// quarvel_storage_set_loop FOLDER PATH FIRST ACKS: holds one QVL_LoadStorage
// handle on PATH in SDL_OpenFileStorage(FOLDER), tells "ready", then sets the
// integer "n" to FIRST, FIRST + 1, ... telling each value once its set has
// returned true, until it is killed, or for at most 30 seconds. It tells by
// lines appended to the file ACKS, flushed one by one, which a killed process
// cannot lose (a pipe's reading end behaves differently under Wine); a
// failure is told there as a line saying why, with exit status 2 or 3.
#include <SDL3/SDL.h>
#include <quarvel-sdl3/quarvel.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void tell(std::FILE* acks, const std::string& line) {
  std::fputs((line + "\n").c_str(), acks);
  std::fflush(acks);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  std::FILE* acks = std::fopen(argv[4], "ab");
  if (!acks) return 1;
  SDL_Storage* storage = SDL_OpenFileStorage(argv[1]);
  QVL_File* file = storage ? QVL_LoadStorage(storage, argv[2]) : nullptr;
  if (!file) {
    tell(acks, std::string("open failed: ") + SDL_GetError());
    return 2;
  }
  tell(acks, "ready");
  const long first = std::strtol(argv[3], nullptr, 10);
  const Uint64 start = SDL_GetTicks();
  for (long value = first; value < first + 1000000 && SDL_GetTicks() - start < 30000; ++value) {
    if (!QVL_SetInteger(file, "n", static_cast<Sint32>(value))) {
      tell(acks, "set failed: " + std::to_string(value) + ": " + SDL_GetError());
      return 3;
    }
    tell(acks, std::to_string(value));
  }
  QVL_Free(file);
  SDL_CloseStorage(storage);
  std::fclose(acks);
  return 0;
}

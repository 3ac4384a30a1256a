// The SDL3 flavour from C++, as SDL3 programs are written: string literals
// and std::string texts without casts, bool results, SDL_GetError() for why,
// SDL_free for texts. Prints "C++ program: ok" when every call answered as
// expected.
#include <SDL3/SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quarvel.h"

namespace {

// Lets a unique_ptr free the handle on every way out of main; unique_ptr does not call it for
// NULL.
struct Closer {
  void operator()(QVL_File* file) const { QVL_Free(file); }
};
// The text comes from SDL's allocator, so the default delete would be the wrong way to release it.
struct TextFree {
  void operator()(char* text) const { SDL_free(text); }
};

// Returns false, the failing result of run, which main turns into exit status 1.
bool failed(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
  return false;
}

SDL_EnumerationResult SDLCALL collect(void* userdata, const char* name, bool is_section) {
  // The slash marks a section, so one list of strings checks names, kinds and order together.
  static_cast<std::vector<std::string>*>(userdata)->push_back(std::string(name) +
                                                              (is_section ? "/" : ""));
  return SDL_ENUM_CONTINUE;
}

bool run(QVL_File* file) {
  const std::string key = "player/name";
  const std::string value = "Ann";
  if (!QVL_SetString(file, key.c_str(), value.c_str())) return failed("QVL_SetString");
  if (!QVL_SetInteger(file, "video/width", 640)) return failed("QVL_SetInteger");
  if (!QVL_SetDouble(file, "volume", 0.5)) return failed("QVL_SetDouble");
  Sint32 width = 0;
  double volume = 0;
  if (!QVL_GetInteger(file, "video/width", &width) || width != 640) return failed("QVL_GetInteger");
  if (!QVL_GetDouble(file, "volume", &volume) || volume != 0.5) return failed("QVL_GetDouble");
  const std::unique_ptr<char, TextFree> name(QVL_GetString(file, key.c_str()));
  // NULL is tested first, since comparing a null char pointer with a std::string is undefined.
  if (!name || name.get() != value) return failed("QVL_GetString");
  if (!QVL_Exists(file, "video")) return failed("QVL_Exists");
  std::vector<std::string> names;
  // "volume" was set last but is expected first: the root's plain value is listed ahead of the
  // sections.
  if (!QVL_EnumerateKeys(file, "", collect, &names) ||
      names != std::vector<std::string>{"volume", "player/", "video/"})
    return failed("QVL_EnumerateKeys");
  if (!QVL_Remove(file, "volume")) return failed("QVL_Remove");
  SDL_ClearError();
  // The call must fail and also leave a message, which can only be its own after the clearing
  // above.
  if (QVL_GetInteger(file, "p:q", &width) || !*SDL_GetError()) return failed("a refused key");
  return true;
}

}  // namespace

int main() {
  // The handle takes the stream over, and run only borrows the pointer, so the handle outlives
  // each use.
  const std::unique_ptr<QVL_File, Closer> file(QVL_LoadIO(SDL_IOFromDynamicMem(), true));
  if (!file) {
    failed("QVL_LoadIO");
    return 1;
  }
  if (!run(file.get())) return 1;
  std::printf("C++ program: ok\n");
  return 0;
}

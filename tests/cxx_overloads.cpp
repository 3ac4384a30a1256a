// A C++ program as games are written, built with -Werror: every function that
// takes a text is called with string literals and std::string's c_str(), in
// every flavour (the SDL 1.2 and SDL 2 flavours through the header's inline
// overloads), with a NULL key still meaning the exported function, and a
// value handed back by the library passed on as it is. Run on the file named
// by its argument; the exit status says whether the values read back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quarvel.h"

#ifdef QVL_SDL3
using Flag = bool;
constexpr QVL_Result kOk = true;
constexpr QVL_EnumerateAnswer kGoOn = SDL_ENUM_CONTINUE;
void release(char* text) { SDL_free(text); }
#else
using Flag = int;
constexpr QVL_Result kOk = 0;
constexpr QVL_EnumerateAnswer kGoOn = 0;
void release(xmlChar* text) { xmlFree(text); }
#endif

namespace {

bool check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "cxx_overloads: %s\n", what);
  return ok;
}

QVL_EnumerateAnswer QVL_CALL count(void* userdata, QVL_Text, QVL_Answer) {
  ++*static_cast<int*>(userdata);
  return kGoOn;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::remove(argv[1]);  // each run starts from a missing file
  QVL_File* file = QVL_Load(argv[1]);
  if (!file) return 1;
  const std::string key = "player/name";
  bool ok = true;
  ok &= check(QVL_SetString(file, key.c_str(), "Ann") == kOk, "set");
  ok &= check(QVL_SetInteger(file, "video/width", 1920) == kOk, "integer");
  ok &= check(QVL_SetDouble(file, "volume", 0.5) == kOk, "double");
  ok &= check(QVL_SetBoolean(file, "video/vsync", true) == kOk, "bool");
  ok &= check(QVL_SetInteger64(file, "seed", 1LL << 40) == kOk, "int64");
  // A text the library handed out goes back with a literal beside it.
  auto name = QVL_GetString(file, key.c_str());
  ok &= check(name && QVL_SetString(file, "copy", name) == kOk, "copy");
  auto copied = QVL_ReadString(file, "copy", "nobody");
  auto missing = QVL_ReadString(file, "nothing", name);
  ok &= check(copied && missing && std::string(reinterpret_cast<const char*>(copied)) == "Ann" &&
                  std::string(reinterpret_cast<const char*>(missing)) == "Ann",
              "string reads");
  release(missing);
  release(copied);
  release(name);
  Sint32 width = 0;
  Sint64 seed = 0;
  double volume = 0;
  Flag vsync = false;
  ok &= check(QVL_GetInteger(file, "video/width", &width) == kOk && width == 1920, "get");
  ok &= check(QVL_GetDouble(file, "volume", &volume) == kOk && volume == 0.5, "get double");
  ok &= check(QVL_ReadInteger(file, "video/height", 480, &width) == kOk && width == 480, "read");
  ok &= check(QVL_ReadDouble(file, "volume", 1.0, &volume) == kOk && volume == 0.5, "double");
  ok &= check(QVL_ReadInteger64(file, "seed", 0, &seed) == kOk && seed == (1LL << 40), "int64");
  ok &= check(QVL_ReadBoolean(file, "video/vsync", false, &vsync) == kOk && vsync, "bool");
  ok &= check(QVL_Exists(file, "video/width") == 1 && QVL_Exists(file, nullptr) != 1, "exists");
  ok &= check(QVL_Remove(file, NULL) != kOk && QVL_ReadString(file, nullptr, "d") == nullptr &&
                  QVL_SetString(file, "k", nullptr) != kOk,
              "NULL");
  int names = 0;
  ok &= check(QVL_EnumerateKeys(file, "video", count, &names) == kOk && names == 2, "enumerate");
  ok &= check(QVL_Remove(file, "copy") == kOk && QVL_Exists(file, "copy") == 0, "remove");
  QVL_Free(file);
  return ok ? 0 : 1;
}

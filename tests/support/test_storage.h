// An SDL3 storage container of the tests' own: SDL_OpenStorage over an
// SDL_StorageInterface keeping files in memory, any of whose calls can be
// made to fail, one at a time or all of them. Nothing it does while the
// library calls it allocates (files live in slots reserved up front), so that
// the out-of-memory sweep counts only the library's allocations. SDL3 only.
#ifndef QUARVEL_TESTS_TEST_STORAGE_H
#define QUARVEL_TESTS_TEST_STORAGE_H

#include <SDL3/SDL_storage.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class TestStorage {
 public:
  // The interface's calls the library makes.
  enum Call : std::size_t { ready, info, list, read, write, rename, remove, space, kCalls };
  static const char* nameOf(Call call);

  TestStorage();
  TestStorage(const TestStorage&) = delete;
  TestStorage& operator=(const TestStorage&) = delete;
  ~TestStorage();

  SDL_Storage* storage() { return storage_; }

  // A file's bytes, nullopt when there is none.
  std::optional<std::string> file(const std::string& path) const;
  void setFile(const std::string& path, const std::string& content);
  // Every file's path, sorted.
  std::vector<std::string> paths() const;

  // Faults. failNumber[c]: the call of kind c with that number (from 0, as in
  // calls) fails; -1 for none. failAll[c]: every call of kind c fails. A
  // failing ready answers false, a failing space answers one byte.
  std::array<long, kCalls> failNumber;
  std::array<bool, kCalls> failAll{};
  bool partialWrites = false;  // a failing write leaves half the bytes behind
  Uint64 spaceLeft = SDL_MAX_UINT64;

  // How many calls of each kind the storage has had.
  std::array<long, kCalls> calls{};

  // Takes every fault off.
  void lift();

 private:
  struct Slot {
    bool used = false;
    std::string path;
    std::string content;
  };

  static TestStorage& self(void* userdata);
  // Counts a call of kind call; true when it is to fail, with SDL's error
  // text set to say so.
  bool fails(Call call);
  Slot* find(const char* path);
  const Slot* find(const std::string& path) const;

  static bool SDLCALL closeStorage(void* userdata);
  static bool SDLCALL isReady(void* userdata);
  static bool SDLCALL enumerate(void* userdata, const char* path,
                                SDL_EnumerateDirectoryCallback callback, void* callbackUserdata);
  static bool SDLCALL pathInfo(void* userdata, const char* path, SDL_PathInfo* info);
  static bool SDLCALL readFile(void* userdata, const char* path, void* destination, Uint64 length);
  static bool SDLCALL writeFile(void* userdata, const char* path, const void* source,
                                Uint64 length);
  static bool SDLCALL removePath(void* userdata, const char* path);
  static bool SDLCALL renamePath(void* userdata, const char* oldPath, const char* newPath);
  static Uint64 SDLCALL spaceRemaining(void* userdata);

  std::vector<Slot> slots_;
  SDL_Storage* storage_ = nullptr;
};

#endif

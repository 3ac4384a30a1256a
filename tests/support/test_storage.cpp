/*
 * An SDL3 storage kept in memory, which counts the calls SDL makes on it and fails chosen ones.
 * The constructor hands SDL a table of static callbacks with the object as userdata, and each
 * callback gets back to the object through self. Apart from closing, every callback asks fails
 * first, which counts the call and decides whether it is refused, and only then touches the slots.
 * setFile, file and paths reach the same slots directly, so a test can prepare and inspect files
 * without moving the counts.
 */
#include "test_storage.h"

#include <SDL3/SDL_error.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Room enough that no file of the tests makes a slot allocate.
constexpr std::size_t kSlots = 8;
constexpr std::size_t kPathRoom = 256;
constexpr std::size_t kContentRoom = 1 << 16;

// The folder part of a path: up to its last '/', "" for the top.
std::size_t folderLength(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash;
}

}  // namespace

const char* TestStorage::nameOf(Call call) {
  // Indexed by Call, so the names must stay in the order of its enumerators.
  static const char* const names[kCalls] = {"ready", "info",   "list",   "read",
                                            "write", "rename", "remove", "space"};
  return names[call];
}

TestStorage::TestStorage() : slots_(kSlots) {
  failNumber.fill(-1);
  // Done once up front: later assignments to path and content reuse these buffers as long as they
  // fit, so a save allocates nothing here while an out-of-memory sweep is counting.
  for (Slot& slot : slots_) {
    slot.path.reserve(kPathRoom);
    slot.content.reserve(kContentRoom);
  }
  SDL_StorageInterface interface;
  SDL_INIT_INTERFACE(&interface);
  interface.close = closeStorage;
  interface.ready = isReady;
  interface.enumerate = enumerate;
  interface.info = pathInfo;
  interface.read_file = readFile;
  interface.write_file = writeFile;
  interface.remove = removePath;
  interface.rename = renamePath;
  interface.space_remaining = spaceRemaining;
  // SDL copies the interface, so the local may go out of scope, but it keeps this as userdata: the
  // object must stay at its address until the storage is closed.
  storage_ = SDL_OpenStorage(&interface, this);
  if (!storage_) throw std::bad_alloc();
}

TestStorage::~TestStorage() { SDL_CloseStorage(storage_); }

// The call counts and the files stay as they are; only the faults are withdrawn.
void TestStorage::lift() {
  failNumber.fill(-1);
  failAll.fill(false);
  partialWrites = false;
  spaceLeft = SDL_MAX_UINT64;
}

std::optional<std::string> TestStorage::file(const std::string& path) const {
  const Slot* slot = find(path);
  if (!slot) return std::nullopt;
  return slot->content;
}

void TestStorage::setFile(const std::string& path, const std::string& content) {
  // The c_str() picks the overload that returns a slot that can be changed.
  Slot* slot = find(path.c_str());
  if (!slot) {
    slot = &*std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.used; });
    slot->used = true;
    slot->path = path;
  }
  slot->content = content;
}

std::vector<std::string> TestStorage::paths() const {
  std::vector<std::string> all;
  for (const Slot& slot : slots_) {
    if (slot.used) all.push_back(slot.path);
  }
  // Slots are reused after removals, so their order says nothing about the names.
  std::sort(all.begin(), all.end());
  return all;
}

TestStorage& TestStorage::self(void* userdata) { return *static_cast<TestStorage*>(userdata); }

bool TestStorage::fails(Call call) {
  // The number is the count before this call. With 5 calls made and failNumber at 7, two more
  // succeed and the third is refused.
  const long number = calls[call]++;
  if (!failAll[call] && number != failNumber[call]) return false;
  SDL_SetError("the test storage refused its %s call", nameOf(call));
  return true;
}

TestStorage::Slot* TestStorage::find(const char* path) {
  for (Slot& slot : slots_) {
    if (slot.used && slot.path == path) return &slot;
  }
  return nullptr;
}

const TestStorage::Slot* TestStorage::find(const std::string& path) const {
  for (const Slot& slot : slots_) {
    if (slot.used && slot.path == path) return &slot;
  }
  return nullptr;
}

bool SDLCALL TestStorage::closeStorage(void*) { return true; }

bool SDLCALL TestStorage::isReady(void* userdata) { return !self(userdata).fails(ready); }

bool SDLCALL TestStorage::enumerate(void* userdata, const char* path,
                                    SDL_EnumerateDirectoryCallback callback,
                                    void* callbackUserdata) {
  TestStorage& storage = self(userdata);
  if (storage.fails(list)) return false;
  const std::size_t length = std::strlen(path);
  for (const Slot& slot : storage.slots_) {
    // Only files directly in the folder match: for "saves", "saves/a/b" has a folder part of 7
    // characters, not 5, and is passed over. A folder without files lists nothing and still
    // succeeds.
    if (!slot.used || folderLength(slot.path) != length || slot.path.compare(0, length, path) != 0)
      continue;
    // Steps over the '/' too, which a file at the top does not have.
    const char* name = slot.path.c_str() + length + (length ? 1 : 0);
    switch (callback(callbackUserdata, path, name)) {
      case SDL_ENUM_CONTINUE:
        break;
      case SDL_ENUM_SUCCESS:
        return true;
      case SDL_ENUM_FAILURE:
        return false;
    }
  }
  return true;
}

bool SDLCALL TestStorage::pathInfo(void* userdata, const char* path, SDL_PathInfo* info) {
  TestStorage& storage = self(userdata);
  // Qualified because the parameter info hides the enumerator.
  if (storage.fails(TestStorage::info)) return false;
  const Slot* slot = storage.find(path);
  if (!slot) return SDL_SetError("no such file in the test storage");
  SDL_zerop(info);
  info->type = SDL_PATHTYPE_FILE;
  info->size = slot->content.size();
  return true;
}

bool SDLCALL TestStorage::readFile(void* userdata, const char* path, void* destination,
                                   Uint64 length) {
  TestStorage& storage = self(userdata);
  if (storage.fails(read)) return false;
  const Slot* slot = storage.find(path);
  if (!slot) return SDL_SetError("no such file in the test storage");
  // The whole file or nothing: a shorter or longer request is an error.
  if (slot->content.size() != length) return SDL_SetError("not the file's length");
  std::memcpy(destination, slot->content.data(), slot->content.size());
  return true;
}

bool SDLCALL TestStorage::writeFile(void* userdata, const char* path, const void* source,
                                    Uint64 length) {
  TestStorage& storage = self(userdata);
  const bool failing = storage.fails(write);
  // With partialWrites a refused write goes on, stores the first half (50 of 101 bytes), creating
  // the file if need be, and still reports failure.
  if (failing && !storage.partialWrites) return false;
  Slot* slot = storage.find(path);
  if (!slot) {
    const auto free = std::find_if(storage.slots_.begin(), storage.slots_.end(),
                                   [](const Slot& s) { return !s.used; });
    if (free == storage.slots_.end()) return SDL_SetError("the test storage is full");
    slot = &*free;
    slot->used = true;
    slot->path = path;
  }
  const auto size = static_cast<std::size_t>(failing ? length / 2 : length);
  slot->content.assign(static_cast<const char*>(source), size);
  return !failing;
}

bool SDLCALL TestStorage::removePath(void* userdata, const char* path) {
  TestStorage& storage = self(userdata);
  if (storage.fails(remove)) return false;
  Slot* slot = storage.find(path);
  if (!slot) return SDL_SetError("no such file in the test storage");
  // The strings keep their buffers for the slot's next file.
  slot->used = false;
  return true;
}

bool SDLCALL TestStorage::renamePath(void* userdata, const char* oldPath, const char* newPath) {
  TestStorage& storage = self(userdata);
  if (storage.fails(rename)) return false;
  Slot* from = storage.find(oldPath);
  if (!from) return SDL_SetError("no such file in the test storage");
  // The file at the target is dropped first, so that no two used slots share a path and find stays
  // unambiguous.
  if (Slot* to = storage.find(newPath)) to->used = false;
  from->path = newPath;
  return true;
}

Uint64 SDLCALL TestStorage::spaceRemaining(void* userdata) {
  TestStorage& storage = self(userdata);
  // The call returns a size and not a bool, so a refusal shows as a single byte left.
  return storage.fails(space) ? 1 : storage.spaceLeft;
}

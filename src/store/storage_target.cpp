#include "store/storage_target.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_stdinc.h>

#include <cstring>
#include <utility>

#include "errors/failure.h"
#include "store/content_end.h"

namespace quarvel {

namespace {

// What SDL_EnumerateStorageDirectory's callback looks for.
struct Search {
  const char* name;
  bool found;
};

SDL_EnumerationResult SDLCALL matchName(void* userdata, const char*, const char* name) {
  auto& search = *static_cast<Search*>(userdata);
  if (std::strcmp(name, search.name) != 0) return SDL_ENUM_CONTINUE;
  search.found = true;
  return SDL_ENUM_SUCCESS;
}

}  // namespace

StorageTarget::StorageTarget(SDL_Storage* storage, std::string path)
    : storage_(storage), path_(std::move(path)) {
  const std::size_t slash = path_.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : path_.substr(0, slash);
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temporary_ = (folder_.empty() ? "" : folder_ + "/") + "." + name_ + ".quarvel-new";
}

bool StorageTarget::ready() const {
  if (SDL_StorageReady(storage_)) return true;
  fail("%s: the storage is not ready (SDL_StorageReady is false)", path_.c_str());
  return false;
}

bool StorageTarget::listed(bool& found) const {
  Search search{name_.c_str(), false};
  if (!SDL_EnumerateStorageDirectory(storage_, folder_.c_str(), matchName, &search)) {
    fail("%s: cannot tell whether it is there: SDL_EnumerateStorageDirectory of its folder: %s",
         path_.c_str(), SDL_GetError());
    return false;
  }
  found = search.found;
  return true;
}

bool StorageTarget::read(std::string& content) {
  content.clear();
  if (name_.empty()) {
    fail("%s: names a folder, not a file", path_.c_str());
    return false;
  }
  if (!ready()) return false;
  SDL_PathInfo info;
  if (!SDL_GetStoragePathInfo(storage_, path_.c_str(), &info)) {
    // Storages fail alike for a missing file and for one they cannot reach:
    // only a file that its folder does not list is missing. Anything else
    // may hold someone's values, and the open fails rather than start empty.
    char cause[256];
    SDL_strlcpy(cause, SDL_GetError(), sizeof cause);
    bool found = true;
    if (!listed(found)) return false;
    if (!found) return true;
    fail("%s: SDL_GetStoragePathInfo: %s", path_.c_str(), cause);
    return false;
  }
  if (info.type != SDL_PATHTYPE_FILE) {
    fail("%s: not a file", path_.c_str());
    return false;
  }
  if (info.size > content.max_size()) {
    fail("%s: too large to read (%llu bytes)", path_.c_str(),
         static_cast<unsigned long long>(info.size));
    return false;
  }
  if (info.size == 0) return true;
  content.resize(static_cast<std::size_t>(info.size));
  if (!SDL_ReadStorageFile(storage_, path_.c_str(), content.data(), info.size)) {
    fail("%s: SDL_ReadStorageFile: %s", path_.c_str(), SDL_GetError());
    return false;
  }
  cutAtTerminator(content);
  return true;
}

bool StorageTarget::beginSave(std::string& newer, bool& changed) {
  (void)newer;
  changed = false;
  return ready();
}

bool StorageTarget::refresh(std::string& newer, bool& changed) {
  changed = read(newer);
  return changed;
}

SaveResult StorageTarget::write(std::string& text) {
  // SDL answers 0 both for a full storage and for one that does not tell;
  // the write finds out about the first.
  const Uint64 space = SDL_GetStorageSpaceRemaining(storage_);
  if (space != 0 && space < text.size()) {
    fail("%s: the storage has %llu bytes left, the document takes %llu", path_.c_str(),
         static_cast<unsigned long long>(space), static_cast<unsigned long long>(text.size()));
    return SaveResult::failed;
  }
  if (!SDL_WriteStorageFile(storage_, temporary_.c_str(), text.data(), text.size())) {
    fail("%s: SDL_WriteStorageFile: %s", temporary_.c_str(), SDL_GetError());
    discardTemporary();
    return SaveResult::failed;
  }
  if (!SDL_RenameStoragePath(storage_, temporary_.c_str(), path_.c_str())) {
    fail("%s: SDL_RenameStoragePath from %s: %s", path_.c_str(), temporary_.c_str(),
         SDL_GetError());
    discardTemporary();
    return SaveResult::failed;
  }
  return SaveResult::saved;
}

void StorageTarget::discardTemporary() const {
  // The save has failed already, and its reason is noted: a temporary file
  // that cannot be removed is written over by the next save.
  SDL_RemoveStoragePath(storage_, temporary_.c_str());
}

}  // namespace quarvel

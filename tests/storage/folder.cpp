/*
 * Gives a test its own randomly named folder under the test temporary directory and deletes it,
 * contents included, on destruction. Relative names are appended straight to path_, which
 * therefore has to keep its final slash. A folder or file that cannot be made is reported as a
 * test failure without stopping the test, while a failed read gives nullopt.
 */
#include "folder.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

SDL_EnumerationResult SDLCALL collect(void* userdata, const char*, const char* name) {
  static_cast<std::vector<std::string>*>(userdata)->push_back(name);
  return SDL_ENUM_CONTINUE;
}

void removeTree(const std::string& path) {
  SDL_PathInfo info;
  if (!SDL_GetPathInfo(path.c_str(), &info)) return;
  if (info.type == SDL_PATHTYPE_DIRECTORY) {
    // The names are gathered before anything is deleted, so the folder does not change while it is
    // being listed.
    std::vector<std::string> names;
    SDL_EnumerateDirectory(path.c_str(), collect, &names);
    for (const std::string& name : names) removeTree(path + "/" + name);
  }
  // SDL removes a directory only when it is empty, hence the children first.
  SDL_RemovePath(path.c_str());
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::random_device random;
  path_ = testing::TempDir() + "quarvel_storage_" + std::to_string(random()) + "/";
  if (!SDL_CreateDirectory(path_.c_str())) ADD_FAILURE() << path_ << ": " << SDL_GetError();
}

// Drops the final slash, as removeTree puts its own before each name.
ScratchFolder::~ScratchFolder() { removeTree(path_.substr(0, path_.size() - 1)); }

std::optional<std::string> ScratchFolder::read(const std::string& name) const {
  std::size_t size = 0;
  void* data = SDL_LoadFile((path_ + name).c_str(), &size);
  if (!data) return std::nullopt;
  std::string bytes(static_cast<const char*>(data), size);
  SDL_free(data);
  return bytes;
}

void ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  if (!SDL_SaveFile((path_ + name).c_str(), bytes.data(), bytes.size()))
    ADD_FAILURE() << name << ": " << SDL_GetError();
}

void ScratchFolder::makeFolder(const std::string& name) const {
  if (!SDL_CreateDirectory((path_ + name).c_str())) ADD_FAILURE() << name << ": " << SDL_GetError();
}

std::vector<std::string> ScratchFolder::entries(const std::string& name) const {
  std::vector<std::string> names;
  SDL_EnumerateDirectory((path_ + name).c_str(), collect, &names);
  // SDL promises no listing order; sorting lets tests compare whole vectors.
  std::sort(names.begin(), names.end());
  return names;
}

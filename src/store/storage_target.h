// A configuration kept in a file of an SDL3 storage container (SDL_Storage),
// replaced on every save by a temporary file written beside it and renamed
// over it, so that a crash leaves the old or the new document where the
// storage renames atomically. A container belongs to one program: no lock and
// no merge. The caller's storage must outlive the target.
#ifndef QUARVEL_STORE_STORAGE_TARGET_H
#define QUARVEL_STORE_STORAGE_TARGET_H

#include <SDL3/SDL_storage.h>

#include <string>

#include "store/target.h"

namespace quarvel {

class StorageTarget : public Target {
 public:
  // path is the file's path in storage, '/' between folders.
  StorageTarget(SDL_Storage* storage, std::string path);

  // The whole file up to its first NUL (zero code unit in UTF-16); a missing
  // file reads as empty. False when the storage is not ready, path names no
  // file, or a call of the storage fails.
  bool read(std::string& content) override;

  // The path in storage, which every failure text names, a parse error's
  // included.
  const std::string& name() const override { return path_; }

  // Nothing is written until the first set.
  bool savesAtOpen() const override { return false; }

  // False while the storage is not ready: a save waits for nothing.
  bool beginSave(std::string& newer, bool& changed) override;

  // Reads the file again; a storage keeps no version to compare, so any
  // content found counts as changed.
  bool refresh(std::string& newer, bool& changed) override;

  // Writes text to the temporary file and renames it over the file; on a
  // failure removes the temporary file, leaving the file as it was.
  SaveResult write(std::string& text) override;

 private:
  // Whether the file's folder lists it; false, with a reason, when the folder
  // cannot be listed.
  bool listed(bool& found) const;
  bool ready() const;
  // Removes what a failed save left of the temporary file.
  void discardTemporary() const;

  SDL_Storage* storage_;
  std::string path_;
  std::string folder_;     // path_ up to its last '/', "" for the top
  std::string name_;       // path_ after its last '/'
  std::string temporary_;  // in folder_
};

}  // namespace quarvel

#endif

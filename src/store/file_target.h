// A configuration kept in a file of its own, replaced atomically on every
// save under a lock, so that a crash never tears it and several writers each
// keep their values.
#ifndef QUARVEL_STORE_FILE_TARGET_H
#define QUARVEL_STORE_FILE_TARGET_H

#include <memory>
#include <string>

#include "os/file_system.h"
#include "store/file_replace.h"
#include "store/target.h"

namespace quarvel {

class FileTarget : public Target {
 public:
  // name is the file as the program named it, for texts; path the same file
  // named absolutely, for every call (see make). files makes every system
  // call; it outlives the target.
  FileTarget(std::string name, std::string path, const FileSystem& files)
      : files_(files), name_(std::move(name)), path_(std::move(path)), lock_(files) {}

  // The target of the file name: a relative name is resolved against the
  // working folder once, here, so that a program that changes its folder
  // later still saves to the file it opened. Null, noting why, when the
  // working folder cannot be told.
  static std::unique_ptr<FileTarget> make(const std::string& name, const FileSystem& files);

  // The whole file up to its first NUL (zero code unit in UTF-16); a missing
  // file reads as empty. False for anything but a regular file, or a read
  // error.
  bool read(std::string& content) override;

  // Nothing is written until the first set.
  bool savesAtOpen() const override { return false; }

  // Locks the file, clears what crashed saves left (once a handle), and reads
  // it again when another writer changed it since this target last read or
  // wrote it. A file that is gone, or holds nothing before its first NUL,
  // holds no other writer's document: nothing is reported then, so that the
  // handle writes its whole document, not only its unsaved values.
  bool beginSave(std::string& newer, bool& changed) override;

  // Replaces the file by text: a temporary file, flushed, renamed over it.
  SaveResult write(std::string& text) override;

  void endSave(bool saved) noexcept override;

  bool merges() const override { return true; }

  const std::string& name() const override { return name_; }

 private:
  const FileSystem& files_;
  std::string name_;      // as the program named it
  std::string path_;      // absolute, as at the open
  std::string replaced_;  // the file a save replaces (where a link leads)
  FileInfo locked_;       // that file, as the save in progress found it
  FileStamp stamp_;       // the version last read or written here
  bool cleaned_ = false;  // whether a save cleared crashed saves' files
  FileLock lock_;
};

}  // namespace quarvel

#endif

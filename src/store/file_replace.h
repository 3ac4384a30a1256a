// The settings file on the disk: reading it whole, locking it against other
// writers, and replacing it atomically and durably. The same on every system:
// each system call goes through a FileSystem (file_system.h). Every function
// takes name, the file as the program named it, for the reasons it notes.
#ifndef QUARVEL_STORE_FILE_REPLACE_H
#define QUARVEL_STORE_FILE_REPLACE_H

#include <chrono>
#include <string>

#include "os/file_system.h"

namespace quarvel {

// How long a save waits for another writer's lock before it fails: a holder
// that is stopped (a debugger, a suspended machine) must not stop every
// other writer for ever.
constexpr std::chrono::milliseconds kLockWait{2000};

enum class FileRead {
  read,        // content holds the whole file
  missing,     // there is no file of that name
  notRegular,  // a directory, FIFO, device or the like; nothing was read
  failed,      // it could not be opened or read
};

// Reads the regular file at path whole, without blocking on a FIFO or device;
// stamp describes what was read. A name that is missing is no error.
FileRead readWholeFile(const FileSystem& files, const std::string& path, const std::string& name,
                       std::string& content, FileStamp& stamp);

// An exclusive advisory lock on a settings file, which the system releases
// when its holder dies, so that a crash never leaves the file locked.
class FileLock {
 public:
  explicit FileLock(const FileSystem& files) : files_(files) {}
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(true); }

  // Locks the file a save of path replaces: path itself, or the file a
  // symbolic link at path leads to (replaced tells which). Waits at most
  // kLockWait for another holder; makes the file empty when it is missing.
  // info describes the file (as made, when made). False when that fails, or
  // the file is not regular or is read-only; nothing is held then.
  bool acquire(const std::string& path, const std::string& name, std::string& replaced,
               FileInfo& info);

  // Unlocks. When acquire made the file and keep is false, the empty file is
  // removed again (while still locked), so that a failed first save leaves
  // nothing behind.
  void release(bool keep) noexcept;

  // Whether the locked file is one acquire made.
  bool made() const { return made_; }

  // Takes over file, a save's new file that the same lock guards now (it is
  // locked already and has just been renamed to the locked name): the file
  // replaced is closed, and file is held until release.
  void adopt(FileHandle file) noexcept;

 private:
  // One attempt at path: open (made when missing), lock within deadline.
  // Done when the lock is held.
  CallResult lockOnce(const std::string& path, const std::string& name,
                      std::chrono::steady_clock::time_point deadline);
  // Whether the name path still refers to the locked file; info is the
  // file's.
  enum class Named { yes, moved, failed };
  Named stillNamed(const std::string& path, const std::string& name, FileInfo& info);

  const FileSystem& files_;
  FileHandle handle_ = kNoFile;
  bool made_ = false;
  std::string path_;  // the file locked
};

// True when the directory holding path takes new files: a directory with a
// write permission bit.
bool directoryTakesFiles(const FileSystem& files, const std::string& path, const std::string& name);

// Writes text to a new temporary file beside path, gives it permissions
// (unless keepNew), flushes it to the disk, renames it over path and flushes
// the directory. stamp is set to the new file's. Called with lock held on
// path; where the lock is held on the file itself, the new file is locked
// before the rename shows it, and lock holds it from then on. False when any
// of it failed: before the rename, path is as it was and no temporary file
// remains; after it (the directory's flush, renamed set), path holds text.
bool replaceFile(const FileSystem& files, FileLock& lock, const std::string& path,
                 const std::string& name, const std::string& text, bool keepNew,
                 unsigned permissions, FileStamp& stamp, bool& renamed);

// Removes the temporary files that saves of path killed before their rename
// left: regular files of exactly the names a save makes. Called with the lock
// held, when no other save of path is running. False when the directory could
// not be listed or a file not removed: a later save tries again.
bool removeStaleTemporaries(const FileSystem& files, const std::string& path);

}  // namespace quarvel

#endif

// The operating system's side of a settings file: reading it whole, locking it
// against other writers, and replacing it atomically and durably. Everything
// that differs between systems for files is here and in file_replace.cpp.
#ifndef QUARVEL_OS_FILE_REPLACE_H
#define QUARVEL_OS_FILE_REPLACE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel {

// What identifies one version of a file: another writer's replacement or
// change gives a different stamp.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds (status change)

  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

enum class FileRead {
  read,        // content holds the whole file
  missing,     // there is no file of that name
  notRegular,  // a directory, FIFO, device or the like; nothing was read
  failed,      // it could not be opened or read
};

// Reads the regular file at path whole, without blocking on a FIFO or device;
// stamp describes what was read. A name that is missing is no error.
FileRead readWholeFile(const std::string& path, std::string& content, FileStamp& stamp);

// The stamp of the file at path now (exists false when there is none).
FileStamp stampOf(const std::string& path);

// The file a save replaces: path itself, or the file a symbolic link at path
// names, so that the link stays. False when path is a link to nothing.
bool replacedPath(const std::string& path, std::string& resolved);

// True when the file at path (if any) and its directory accept changes. A file
// or directory without any write permission bit counts as read-only even for
// a user the system would let through.
bool canReplace(const std::string& path);

// An exclusive advisory lock on the file at path, which the system releases
// when its holder dies, so that a crash never leaves the file locked. Other
// processes' locks on the same name wait for it.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Waits for the lock on the file named path, making it empty when missing,
  // until the name still refers to the file locked. False when that fails.
  bool acquire(const std::string& path);

  // Unlocks. When acquire made the file and keep is false, the empty file is
  // removed again (while still locked), so that a failed first save leaves
  // nothing behind.
  void release(bool keep) noexcept;

 private:
  std::intptr_t descriptor_ = -1;  // a descriptor, or a Windows handle
  bool created_ = false;
  std::string path_;
};

// Writes text to a new temporary file beside path, flushes it to the disk,
// gives it the permission bits of the file it replaces (or 0666 less the
// umask for a new one), renames it over path and flushes the directory.
// stamp is set to the new file's. On failure path is as it was and no
// temporary file remains. Called with the lock held.
bool replaceFile(const std::string& path, const std::string& text, FileStamp& stamp);

// Removes the temporary files a save killed before its rename left beside
// path. Called with the lock held, when no other save of path is running.
void removeStaleTemporaries(const std::string& path);

}  // namespace quarvel

#endif

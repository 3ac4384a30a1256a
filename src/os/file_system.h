// Every system call the settings-file code makes, behind one interface: one
// implementation per system (file_system_posix.cpp, file_system_windows.cpp),
// and in tests one that fails any call, so that each failure path is reached.
// The file code itself (store/file_replace.cpp) is the same on every system.
#ifndef QUARVEL_OS_FILE_SYSTEM_H
#define QUARVEL_OS_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel {

// What identifies one version of a file: another writer's replacement or
// change gives a different stamp.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds (status change; creation on Windows)

  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
  // The same file, whatever became of its content.
  bool sameFile(const FileStamp& other) const;
};

enum class FileType { regular, directory, link, other };

// What a status call tells of a file.
struct FileInfo {
  FileType type = FileType::other;
  FileStamp stamp;
  unsigned permissions = 0;  // the permission bits (07777); 0 where there are none
  // Any write permission bit (on Windows: no read-only attribute). Without
  // one, a file or directory counts as read-only even for the superuser.
  bool writable = false;
};

// How a call ended, as far as the file code tells endings apart.
struct CallResult {
  enum Kind {
    done,
    missing,     // no such file, or no such directory on the way to it
    exists,      // a file of that name is there already
    busy,        // another holder has the lock
    link,        // the name is a symbolic link, which the call does not follow
    notRegular,  // a directory, FIFO or device where a file was wanted
    denied,      // no permission, or a read-only file system
    failed,      // anything else
  };
  Kind kind = done;
  int error = 0;  // the system's number for it: errno, or GetLastError on Windows

  bool ok() const { return kind == done; }
};

// A descriptor, or a Windows handle.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

struct DirectoryEntry {
  std::string name;
  FileType type = FileType::other;  // of the entry itself, links not followed
};

// Each call is one system call, or the least the system needs for it. None
// keeps state of its own: one instance serves every thread.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The characters that end the directory part of a name.
  virtual const char* separators() const = 0;

  // path made absolute against the working folder as it is now, without
  // looking at the file: links and ".." are left for each later call to
  // follow. An absolute path, or an empty one, is given back as it is.
  virtual CallResult absolute(const std::string& path, std::string& absolute) const = 0;

  // Whether a save's lock is held on the file it replaces (POSIX: the name
  // may then have moved to another file by the time the lock is granted) or
  // on a file of its own beside it (Windows, which replaces no file held
  // open).
  virtual bool locksTheFileItself() const = 0;

  // Opens an existing file for reading, never blocking (a FIFO without a
  // writer is found out, not waited on).
  virtual CallResult openToRead(const std::string& path, FileHandle& file) const = 0;

  // Opens the file whose lock guards path to lock it: for reading and writing,
  // so that a file the caller may not write is refused here, without
  // following a symbolic link (link), never blocking. With create, makes it
  // (exists when it is there); without, missing when it is not.
  virtual CallResult openToLock(const std::string& path, bool create, FileHandle& file) const = 0;

  // Takes the exclusive lock on an open file without waiting: busy while
  // another holds it. Closing the file releases it; so does its holder's end.
  virtual CallResult tryLock(FileHandle file) const = 0;

  virtual CallResult status(FileHandle file, FileInfo& info) const = 0;
  // Of the file at path, links followed.
  virtual CallResult statusOf(const std::string& path, FileInfo& info) const = 0;

  // At most size bytes; got is 0 at the end of the file.
  virtual CallResult read(FileHandle file, char* buffer, std::size_t size,
                          std::size_t& got) const = 0;

  // The file a symbolic link at path leads to, all links followed.
  virtual CallResult resolveLink(const std::string& path, std::string& target) const = 0;

  // Makes a new file for writing, with the permissions new files get (0666
  // less the umask); exists when the name is taken.
  virtual CallResult createNew(const std::string& path, FileHandle& file) const = 0;

  // Writes some of the bytes: written tells how many.
  virtual CallResult write(FileHandle file, const char* data, std::size_t size,
                           std::size_t& written) const = 0;

  virtual CallResult setPermissions(FileHandle file, unsigned permissions) const = 0;

  // Puts the file's data on the disk.
  virtual CallResult flush(FileHandle file) const = 0;

  // Replaces to by from, atomically.
  virtual CallResult rename(const std::string& from, const std::string& to) const = 0;

  // Puts the directory's entries (a rename in it) on the disk.
  virtual CallResult flushDirectory(const std::string& directory) const = 0;

  // Removes a name; never a directory.
  virtual CallResult remove(const std::string& path) const = 0;

  // The entries of directory whose names start with prefix.
  virtual CallResult list(const std::string& directory, const std::string& prefix,
                          std::vector<DirectoryEntry>& entries) const = 0;

  virtual void close(FileHandle file) const noexcept = 0;
  // Closes a file that tryLock locked, releasing the lock at once.
  virtual void closeLocked(FileHandle file) const noexcept = 0;

  // Notes why the call in progress fails: "object: call: the system's text".
  virtual void noteFailure(const std::string& object, const char* call,
                           const CallResult& result) const noexcept = 0;
};

// This system's implementation.
const FileSystem& systemFileSystem();

}  // namespace quarvel

#endif

// The settings-file system calls on POSIX: descriptors, flock on the file
// itself, rename and fsync of the directory.
//
// Why flock and not fcntl's record locks: a record lock belongs to the pair
// of process and file, so that closing any descriptor of the file in the
// process (a reader's, another handle's) drops it, and two handles of one
// process never exclude each other; sqlite's os_unix.c and leveldb's
// env_posix.cc each keep a table of the process's locked files to work
// around that, which is state this library does not keep. An flock belongs
// to the open file itself: each handle's save excludes every other, a reader
// closing its descriptor drops nothing, and the lock goes with the descriptor
// when a save hands its new file's descriptor over to the lock
// (file_replace.cpp). What is given up: flock on a network file system is
// only as good as the system's emulation of it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "errors/failure.h"
#include "os/error_text.h"
#include "os/file_system.h"

namespace quarvel {

namespace {

// Sorts an errno value into the endings the file code tells apart and keeps the number, so that
// noteFailure can still pass it on. Zero gives done, which list relies on when a directory ends
// without an error.
CallResult resultOf(int error) {
  switch (error) {
    case 0:
      return {};
    case ENOENT:
      return {CallResult::missing, error};
    case EEXIST:
      return {CallResult::exists, error};
    case EWOULDBLOCK:
      return {CallResult::busy, error};
    // With O_NOFOLLOW, open reports a symbolic link as the last part of the path this way.
    case ELOOP:
      return {CallResult::link, error};
    case EISDIR:
    case ENXIO:  // a FIFO without a reader, opened for writing
      return {CallResult::notRegular, error};
    case EACCES:
    case EPERM:
    case EROFS:
      return {CallResult::denied, error};
    default:
      return {CallResult::failed, error};
  }
}

// The result of a call that returns -1 and sets errno on failure.
CallResult checked(long returned) { return returned < 0 ? resultOf(errno) : CallResult{}; }

FileHandle handleOf(int fd) { return static_cast<FileHandle>(fd); }
int fdOf(FileHandle handle) { return static_cast<int>(handle); }

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec; one inherited there would
    // hold the flock after this process closed its own. The mode counts only with O_CREAT.
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Must directly follow the open, while errno is still that call's. On failure file keeps its old
// value.
CallResult opened(int fd, FileHandle& file) {
  if (fd < 0) return resultOf(errno);
  file = handleOf(fd);
  return {};
}

std::int64_t nanoseconds(const struct timespec& time) {
  // The cast comes before the multiplication, so that a 32-bit time_t cannot overflow: 1 s and
  // 500000000 ns give 1500000000.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISLNK(mode)) return FileType::link;
  return FileType::other;
}

void fill(const struct stat& status, FileInfo& info) {
  info.type = typeOf(status.st_mode);
  // Drops the type bits but keeps set-user-ID, set-group-ID and sticky: 0100644 becomes 0644.
  info.permissions = static_cast<unsigned>(status.st_mode & 07777);
  // One write bit of owner, group or others is enough: 0644 & 0222 is 0200, so writable; 0444
  // gives 0.
  info.writable = (status.st_mode & 0222) != 0;
  info.stamp.exists = true;
  info.stamp.device = static_cast<std::uint64_t>(status.st_dev);
  info.stamp.inode = static_cast<std::uint64_t>(status.st_ino);
  info.stamp.size = static_cast<std::int64_t>(status.st_size);
  info.stamp.modified = nanoseconds(status.st_mtim);
  info.stamp.changed = nanoseconds(status.st_ctim);
}

struct DirectoryClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

FileType entryType(DIR* dir, const struct dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return FileType::regular;
    case DT_DIR:
      return FileType::directory;
    case DT_LNK:
      return FileType::link;
    case DT_UNKNOWN:
      break;
    default:
      return FileType::other;
  }
  // Some file systems do not tell the type in the entry.
  struct stat status;
  // Looks at the link itself, as d_type does. An entry that has vanished since it was read counts
  // as other, not as an error of the listing.
  if (::fstatat(::dirfd(dir), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
    return FileType::other;
  return typeOf(status.st_mode);
}

class PosixFileSystem : public FileSystem {
 public:
  const char* separators() const override { return "/"; }

  CallResult absolute(const std::string& path, std::string& absolute) const override {
    if (path.empty() || path[0] == '/') {
      absolute = path;
      return {};
    }
    std::unique_ptr<char, decltype(&::free)> folder(::getcwd(nullptr, 0), ::free);
    if (!folder) return resultOf(errno);
    absolute = folder.get();
    if (absolute.back() != '/') absolute += '/';
    absolute += path;
    return {};
  }

  bool locksTheFileItself() const override { return true; }

  CallResult openToRead(const std::string& path, FileHandle& file) const override {
    // Symbolic links are followed here, unlike in openToLock. A FIFO opens at once, so the caller
    // has to check the type through status.
    return opened(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK), file);
  }

  CallResult openToLock(const std::string& path, bool create, FileHandle& file) const override {
    // Never blocking: a FIFO put in the file's place opens at once, and is
    // then found not to be a regular file.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT | O_EXCL : 0);
    // O_EXCL makes a successful create mean that this call made the file, never that it opened one
    // already there.
    return opened(openRetrying(path.c_str(), flags, 0666), file);
  }

  CallResult tryLock(FileHandle file) const override {
    int locked;
    do {
      // flock belongs to the open file, not the process, so two separate opens exclude each other
      // even between threads of one program. LOCK_NB leaves any waiting to the caller.
      locked = ::flock(fdOf(file), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return checked(locked);
  }

  CallResult status(FileHandle file, FileInfo& info) const override {
    struct stat status;
    // Describes the open file, even after its name has come to refer to another one; statusOf
    // follows the name instead.
    if (::fstat(fdOf(file), &status) != 0) return resultOf(errno);
    fill(status, info);
    return {};
  }

  CallResult statusOf(const std::string& path, FileInfo& info) const override {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return resultOf(errno);
    fill(status, info);
    return {};
  }

  CallResult read(FileHandle file, char* buffer, std::size_t size,
                  std::size_t& got) const override {
    ssize_t count;
    do {
      count = ::read(fdOf(file), buffer, size);
    } while (count < 0 && errno == EINTR);
    // A failed read also sets got to 0, so only the result tells it from the end of the file.
    got = count > 0 ? static_cast<std::size_t>(count) : 0;
    return checked(count);
  }

  CallResult resolveLink(const std::string& path, std::string& target) const override {
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter. A
    // link whose target does not exist gives missing.
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), ::free);
    if (!resolved) return resultOf(errno);
    target = resolved.get();
    return {};
  }

  CallResult createNew(const std::string& path, FileHandle& file) const override {
    // 0666 is narrowed by the process's umask, as for any new file.
    return opened(openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666), file);
  }

  CallResult write(FileHandle file, const char* data, std::size_t size,
                   std::size_t& written) const override {
    ssize_t count;
    do {
      count = ::write(fdOf(file), data, size);
    } while (count < 0 && errno == EINTR);
    // A short write is still done: if 60 of 100 bytes went out, the caller must write the other
    // 40.
    written = count > 0 ? static_cast<std::size_t>(count) : 0;
    return checked(count);
  }

  CallResult setPermissions(FileHandle file, unsigned permissions) const override {
    // Unlike the mode given at creation, these bits are not narrowed by the umask.
    return checked(::fchmod(fdOf(file), static_cast<mode_t>(permissions)));
  }

  CallResult flush(FileHandle file) const override { return checked(::fsync(fdOf(file))); }

  CallResult rename(const std::string& from, const std::string& to) const override {
    // Both names must be on one file system; otherwise the call fails and nothing is moved.
    return checked(::rename(from.c_str(), to.c_str()));
  }

  CallResult flushDirectory(const std::string& directory) const override {
    const int fd = openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return resultOf(errno);
    // The result is taken before close, which could overwrite errno.
    const CallResult flushed = checked(::fsync(fd));
    ::close(fd);
    return flushed;
  }

  CallResult remove(const std::string& path) const override {
    return checked(::unlink(path.c_str()));
  }

  CallResult list(const std::string& directory, const std::string& prefix,
                  std::vector<DirectoryEntry>& entries) const override {
    entries.clear();
    std::unique_ptr<DIR, DirectoryClose> dir(::opendir(directory.c_str()));
    if (!dir) return resultOf(errno);
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero before each call.
    errno = 0;
    while (const struct dirent* entry = ::readdir(dir.get())) {
      if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
        entries.push_back({entry->d_name, entryType(dir.get(), *entry)});
      // entryType or the allocation may have set errno, which would otherwise look like a readdir
      // error at the end.
      errno = 0;
    }
    // After an error midway, entries holds the names found so far.
    return resultOf(errno);
  }

  void close(FileHandle file) const noexcept override { ::close(fdOf(file)); }
  // The lock goes with the descriptor's last close.
  void closeLocked(FileHandle file) const noexcept override { ::close(fdOf(file)); }

  void noteFailure(const std::string& object, const char* call,
                   const CallResult& result) const noexcept override {
    failSystem(object.c_str(), call, result.error);
  }
};

}  // namespace

const FileSystem& systemFileSystem() {
  // Made on the first call, which the language guarantees happens once even with several threads.
  static const PosixFileSystem files;
  return files;
}

}  // namespace quarvel

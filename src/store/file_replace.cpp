/*
 * Reads a file together with a stamp of its identity, and replaces it so that a reader opening the
 * path finds either the old content or the new. replaceFile writes a temporary file in the same
 * directory, flushes it and renames it over the path. It takes no lock itself: a writer that must
 * exclude others holds a FileLock around its reading and replacing. Since rename would replace a
 * symbolic link and not its target, replacedPath has to resolve the path first.
 */
#include "file_replace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>

namespace quarvel {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; it is no longer closed here.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

FileStamp stampFrom(const struct stat& info) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::int64_t>(info.st_size);
  stamp.modified =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changed =
      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return stamp;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. After a false
// result the file may be partly written, and replaceFile unlinks it.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// "a.xml" gives ".", "/a.xml" gives "/" and "conf/a.xml" gives "conf".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files of a save of path start with this: hidden, and named for
// the file they replace, so that a later save finds what a crash left.
std::string temporaryPrefix(const std::string& path) { return "." + baseOf(path) + ".quarvel-"; }

struct DirectoryClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// access succeeds for root whatever the write bits say, so canReplace tests the bits as well to
// respect a file marked read-only.
bool hasWriteBits(const struct stat& info) { return (info.st_mode & 0222) != 0; }

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified == other.modified && changed == other.changed;
}

FileRead readWholeFile(const std::string& path, std::string& content, FileStamp& stamp) {
  content.clear();
  stamp = FileStamp{};
  // Non-blocking, so that a FIFO without a writer is found out, not waited on.
  Descriptor fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!fd) return errno == ENOENT ? FileRead::missing : FileRead::failed;
  struct stat info;
  // Type and stamp come from the open descriptor, so they describe the file being read even if the
  // name moves to another. The stamp predates the reading, so a later write can show as a
  // difference from stampOf.
  if (::fstat(fd.get(), &info) != 0) return FileRead::failed;
  if (!S_ISREG(info.st_mode)) return FileRead::notRegular;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FileRead::failed;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  stamp = stampFrom(info);
  return FileRead::read;
}

FileStamp stampOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return FileStamp{};
  return stampFrom(info);
}

bool replacedPath(const std::string& path, std::string& resolved) {
  struct stat info;
  // A path that does not exist counts as resolved too, so a new file can be created there; a link
  // whose target is missing fails in realpath.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    resolved = path;
    return true;
  }
  std::unique_ptr<char, decltype(&::free)> target(::realpath(path.c_str(), nullptr), ::free);
  if (!target) return false;
  resolved = target.get();
  return true;
}

bool canReplace(const std::string& path) {
  struct stat info;
  // A missing file is no obstacle, since the rename only needs a writable directory. An existing
  // read-only file is refused although rename alone could succeed.
  if (::stat(path.c_str(), &info) == 0 &&
      (!hasWriteBits(info) || ::access(path.c_str(), W_OK) != 0))
    return false;
  const std::string directory = directoryOf(path);
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && hasWriteBits(info) &&
         ::access(directory.c_str(), W_OK | X_OK) == 0;
}

FileLock::~FileLock() { release(true); }

bool FileLock::acquire(const std::string& path) {
  release(true);
  path_ = path;
  // A writer that replaced the file while this one waited has moved the name
  // to a new file: lock that one instead. Bounded, in case the name keeps
  // changing under a stream of writers.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    bool made = false;
    int fd = openRetrying(path.c_str(), O_RDONLY | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
      fd = openRetrying(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
      made = fd >= 0;
      // Another process created the file between the two opens, so the next attempt opens that
      // one.
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) return false;
    // Closes the descriptor on each early return and before another attempt, which also drops a
    // lock on a file that lost its name.
    Descriptor owned(fd);
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return false;
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) != 0) return false;
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      if (!S_ISREG(held.st_mode)) return false;
      descriptor_ = owned.release();
      created_ = made;
      return true;
    }
  }
  return false;
}

// The destructor and a new acquire pass true and so keep the file; with false, an empty file made
// by acquire is removed again. The unlink comes before close, while the lock still holds off other
// lock users.
void FileLock::release(bool keep) noexcept {
  if (descriptor_ < 0) return;
  if (created_ && !keep) {
    struct stat held;
    struct stat named;
    // Only the empty file this lock made, and only while the name is still it.
    if (::fstat(descriptor_, &held) == 0 && held.st_size == 0 &&
        ::stat(path_.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      ::unlink(path_.c_str());
  }
  ::close(descriptor_);  // releases the lock
  descriptor_ = -1;
  created_ = false;
}

bool replaceFile(const std::string& path, const std::string& text, FileStamp& stamp) {
  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  const std::string directory = directoryOf(path);
  // For "conf/a.xml" the temporary is named like "conf/.a.xml.quarvel-42". It shares the directory
  // because rename cannot cross file systems.
  const std::string prefix = directory + "/" + temporaryPrefix(path);
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = prefix + std::to_string(random() % 1000000000000ull);
    // 0666 is narrowed by the process's umask, as for any new file.
    fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  Descriptor file(fd);
  struct stat written;
  // The replaced file's mode is copied because the temporary is a new file with its own. fsync
  // comes before the rename, or a crash could leave path naming a file whose data never reached
  // the disk.
  const bool ready = writeAll(fd, text.data(), text.size()) &&
                     (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) && ::fsync(fd) == 0 &&
                     ::fstat(fd, &written) == 0;
  if (!ready || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  stamp = stampFrom(written);
  // The rename is durable once the directory that records it is on the disk.
  Descriptor dir(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY));
  // False here comes after the rename: the new content is in place and stamp is set, but its
  // survival of a crash is unconfirmed.
  return dir && ::fsync(dir.get()) == 0;
}

void removeStaleTemporaries(const std::string& path) {
  const std::string directory = directoryOf(path);
  const std::string prefix = temporaryPrefix(path);
  std::unique_ptr<DIR, DirectoryClose> dir(::opendir(directory.c_str()));
  if (!dir) return;
  while (const struct dirent* entry = ::readdir(dir.get())) {
    // The prefix also fits the temporary of a save still running, so no other save of path may be
    // under way.
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

}  // namespace quarvel

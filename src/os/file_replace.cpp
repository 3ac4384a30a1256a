#include "os/file_replace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstring>
#include <memory>
#include <random>

namespace quarvel {

namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files of a save of path start with this: hidden, and named for
// the file they replace, so that a later save finds what a crash left.
std::string temporaryPrefix(const std::string& path) { return "." + baseOf(path) + ".quarvel-"; }

// A name for a new temporary file beside path; a clash is tried again with
// the next one random gives.
std::string temporaryName(const std::string& path, std::mt19937_64& random) {
  return directoryOf(path) + "/" + temporaryPrefix(path) +
         std::to_string(random() % 1000000000000ull);
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified == other.modified && changed == other.changed;
}

#ifdef _WIN32

namespace {

// The UTF-8 name as Windows' wide calls take it; empty for invalid UTF-8.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &out[0], length);
  return out;
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (*this) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() noexcept {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// Every handle shares everything, delete (rename over) included, so that
// readers never block a writer's replacement, nor each other.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::int64_t ticksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) *
         100;
}

bool stampFrom(HANDLE handle, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  stamp.exists = true;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                         info.nFileSizeLow);
  stamp.modified = ticksOf(info.ftLastWriteTime);
  stamp.changed = ticksOf(info.ftCreationTime);
  return true;
}

bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The lock is a byte range far past any settings file's end: a lock on the
// content would make readers' reads fail while a save runs.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& content, FileStamp& stamp) {
  content.clear();
  stamp = FileStamp{};
  const std::wstring name = wide(path);
  if (name.empty()) return FileRead::failed;
  // A file another program holds without sharing fails here at once.
  Handle file(CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (isMissing(error)) return FileRead::missing;
    // Directories open only with backup semantics.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return FileRead::notRegular;
    return FileRead::failed;
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return FileRead::notRegular;
  if (!stampFrom(file.get(), stamp)) return FileRead::failed;
  char buffer[64 * 1024];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      stamp = FileStamp{};
      return FileRead::failed;
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  return FileRead::read;
}

FileStamp stampOf(const std::string& path) {
  FileStamp stamp;
  const std::wstring name = wide(path);
  if (name.empty()) return stamp;
  Handle file(CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (file && !stampFrom(file.get(), stamp)) stamp = FileStamp{};
  return stamp;
}

bool replacedPath(const std::string& path, std::string& resolved) {
  // Links are rare for settings on Windows, and replacing through one needs
  // rights programs seldom have: the name itself is replaced.
  resolved = path;
  return true;
}

bool canReplace(const std::string& path) {
  const std::wstring name = wide(path);
  if (name.empty()) return false;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const DWORD directory = GetFileAttributesW(wide(directoryOf(path)).c_str());
  return directory != INVALID_FILE_ATTRIBUTES && (directory & FILE_ATTRIBUTE_DIRECTORY);
}

FileLock::~FileLock() { release(true); }

namespace {

// Windows replaces no file that anyone holds open, so the lock cannot be held
// on the file itself as on POSIX: it is a hidden file beside it, which stays
// (a lock file removed on release could be removed under a waiting writer).
std::string lockFileOf(const std::string& path) {
  return directoryOf(path) + "/." + baseOf(path) + ".quarvel.lock";
}

}  // namespace

bool FileLock::acquire(const std::string& path) {
  release(true);
  path_ = path;
  const std::wstring name = wide(lockFileOf(path));
  if (name.empty()) return false;
  Handle file(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!file) return false;
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) return false;
  descriptor_ = reinterpret_cast<std::intptr_t>(file.release());
  created_ = false;
  return true;
}

void FileLock::release(bool) noexcept {
  if (descriptor_ == -1) return;
  const HANDLE file = reinterpret_cast<HANDLE>(descriptor_);
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(file, 0, 1, 0, &where);
  CloseHandle(file);
  descriptor_ = -1;
}

bool replaceFile(const std::string& path, const std::string& text, FileStamp& stamp) {
  const std::wstring target = wide(path);
  if (target.empty() || text.size() > MAXDWORD) return false;
  std::mt19937_64 random{std::random_device{}()};
  std::wstring temporary;
  HANDLE made = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = wide(temporaryName(path, random));
    made = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  Handle file(made);
  if (!file) return false;
  DWORD written = 0;
  const bool ready =
      WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size() && FlushFileBuffers(file.get());
  CloseHandle(file.release());
  // Write-through: the move is on the disk when it returns. A reader that has
  // the file open for a moment makes the move fail: it is tried again for up
  // to a second before the save gives up.
  bool moved = false;
  for (int attempt = 0; ready && !moved && attempt < 50; ++attempt) {
    moved = MoveFileExW(temporary.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved) {
      const DWORD error = GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
      Sleep(20);
    }
  }
  if (!moved) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  stamp = stampOf(path);
  return stamp.exists;
}

void removeStaleTemporaries(const std::string& path) {
  const std::string directory = directoryOf(path);
  const std::wstring pattern = wide(directory + "/" + temporaryPrefix(path) + "*");
  if (pattern.empty()) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    DeleteFileW((wide(directory) + L"/" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

#else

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

struct DirectoryClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool hasWriteBits(const struct stat& info) { return (info.st_mode & 0222) != 0; }

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& content, FileStamp& stamp) {
  content.clear();
  stamp = FileStamp{};
  // Non-blocking, so that a FIFO without a writer is found out, not waited on.
  Descriptor fd(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!fd) return errno == ENOENT ? FileRead::missing : FileRead::failed;
  struct stat info;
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
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) return false;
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

void FileLock::release(bool keep) noexcept {
  if (descriptor_ < 0) return;
  const int fd = static_cast<int>(descriptor_);
  if (created_ && !keep) {
    struct stat held;
    struct stat named;
    // Only the empty file this lock made, and only while the name is still it.
    if (::fstat(fd, &held) == 0 && held.st_size == 0 && ::stat(path_.c_str(), &named) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
      ::unlink(path_.c_str());
  }
  ::close(fd);  // releases the lock
  descriptor_ = -1;
  created_ = false;
}

bool replaceFile(const std::string& path, const std::string& text, FileStamp& stamp) {
  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  const std::string directory = directoryOf(path);
  std::mt19937_64 random{std::random_device{}()};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporaryName(path, random);
    // 0666 is narrowed by the process's umask, as for any new file.
    fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  Descriptor file(fd);
  const bool ready = writeAll(fd, text.data(), text.size()) &&
                     (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) && ::fsync(fd) == 0;
  if (!ready || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Taken after the rename, which changes the file's status time: the next
  // save must see this very version as unchanged.
  struct stat written;
  if (::fstat(fd, &written) == 0) stamp = stampFrom(written);
  // The rename is durable once the directory that records it is on the disk.
  Descriptor dir(openRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY));
  return dir && ::fsync(dir.get()) == 0;
}

void removeStaleTemporaries(const std::string& path) {
  const std::string directory = directoryOf(path);
  const std::string prefix = temporaryPrefix(path);
  std::unique_ptr<DIR, DirectoryClose> dir(::opendir(directory.c_str()));
  if (!dir) return;
  while (const struct dirent* entry = ::readdir(dir.get())) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

#endif

}  // namespace quarvel

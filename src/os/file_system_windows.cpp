// The settings-file system calls on Windows: wide names, handles that share
// everything, LockFileEx on a lock file beside the settings file, and
// write-through moves.
#include <windows.h>

#include <string>

#include "errors/failure.h"
#include "os/file_system.h"

namespace quarvel {

namespace {

// Every handle shares everything, delete (rename over) included, so that
// readers never block a writer's replacement, nor each other.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock is a byte range far past any settings file's end: a lock on the
// content would make readers' reads fail while a save runs.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

// A move that fails because a reader has the file open for a moment is tried
// again: this often, this long apart (a second in all).
constexpr int kMoveAttempts = 50;
constexpr DWORD kMovePause = 20;

CallResult resultOf(DWORD error) {
  const int number = static_cast<int>(error);
  switch (error) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return {CallResult::missing, number};
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return {CallResult::exists, number};
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
      return {CallResult::busy, number};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return {CallResult::denied, number};
    default:
      return {CallResult::failed, number};
  }
}

CallResult lastResult() { return resultOf(GetLastError()); }

CallResult checked(BOOL done) { return done ? CallResult{} : lastResult(); }

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

CallResult opened(HANDLE handle, FileHandle& file) {
  if (handle == INVALID_HANDLE_VALUE) return lastResult();
  file = reinterpret_cast<FileHandle>(handle);
  return {};
}

// The UTF-8 name as Windows' wide calls take it; false for invalid UTF-8.
bool wide(const std::string& text, std::wstring& out) {
  out.clear();
  if (text.empty()) return false;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  out.assign(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &out[0], length);
  return true;
}

std::string narrow(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(length - 1));
  return out;
}

CallResult badName() { return {CallResult::failed, ERROR_NO_UNICODE_TRANSLATION}; }

std::int64_t nanosecondsOf(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) *
         100;
}

CallResult fill(HANDLE handle, FileInfo& info) {
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(handle, &found)) return lastResult();
  const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.type = directory                               ? FileType::directory
              : GetFileType(handle) == FILE_TYPE_DISK ? FileType::regular
                                                      : FileType::other;
  info.permissions = 0;
  // Windows lets files be made in a directory whatever its read-only
  // attribute, which Explorer uses for its own ends.
  info.writable = directory || (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  info.stamp.exists = true;
  info.stamp.device = found.dwVolumeSerialNumber;
  info.stamp.inode = (static_cast<std::uint64_t>(found.nFileIndexHigh) << 32) | found.nFileIndexLow;
  info.stamp.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
  info.stamp.modified = nanosecondsOf(found.ftLastWriteTime);
  info.stamp.changed = nanosecondsOf(found.ftCreationTime);
  return {};
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Windows replaces no file that anyone holds open, so the lock cannot be held
// on the file itself as on POSIX: it is a hidden file beside it, which stays
// (a lock file removed on release could be removed under a waiting writer).
std::string lockFileOf(const std::string& path) {
  return directoryOf(path) + "/." + baseOf(path) + ".quarvel.lock";
}

FileType entryType(const WIN32_FIND_DATAW& found) {
  if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileType::link;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileType::directory;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return FileType::other;
  return FileType::regular;
}

class WindowsFileSystem : public FileSystem {
 public:
  const char* separators() const override { return "/\\"; }

  CallResult absolute(const std::string& path, std::string& absolute) const override {
    if (path.empty()) {
      absolute = path;
      return {};
    }
    std::wstring name;
    if (!wide(path, name)) return badName();
    // The size asked first includes the terminator; the name written does not.
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return lastResult();
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return lastResult();
    full.resize(length);
    absolute = narrow(full.c_str());
    return absolute.empty() ? badName() : CallResult{};
  }

  bool locksTheFileItself() const override { return false; }

  CallResult openToRead(const std::string& path, FileHandle& file) const override {
    std::wstring name;
    if (!wide(path, name)) return badName();
    // A file another program holds without sharing fails here at once.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return opened(handle, file);
    const CallResult result = lastResult();
    // Directories open only with backup semantics.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (result.kind != CallResult::missing && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return {CallResult::notRegular, result.error};
    return result;
  }

  CallResult openToLock(const std::string& path, bool, FileHandle& file) const override {
    std::wstring name;
    if (!wide(lockFileOf(path), name)) return badName();
    return opened(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr),
                  file);
  }

  CallResult tryLock(FileHandle file) const override {
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    return checked(LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                              0, 1, 0, &where));
  }

  CallResult status(FileHandle file, FileInfo& info) const override {
    return fill(handleOf(file), info);
  }

  CallResult statusOf(const std::string& path, FileInfo& info) const override {
    std::wstring name;
    if (!wide(path, name)) return badName();
    const HANDLE handle = CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastResult();
    const CallResult result = fill(handle, info);
    CloseHandle(handle);
    return result;
  }

  CallResult read(FileHandle file, char* buffer, std::size_t size,
                  std::size_t& got) const override {
    DWORD count = 0;
    const DWORD most = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    const CallResult result = checked(ReadFile(handleOf(file), buffer, most, &count, nullptr));
    got = result.ok() ? count : 0;
    return result;
  }

  // Links are rare for settings on Windows, and replacing through one needs
  // rights programs seldom have: the name itself is replaced, and no call
  // here reports a link to follow.
  CallResult resolveLink(const std::string& path, std::string& target) const override {
    target = path;
    return {};
  }

  CallResult createNew(const std::string& path, FileHandle& file) const override {
    std::wstring name;
    if (!wide(path, name)) return badName();
    return opened(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr),
                  file);
  }

  CallResult write(FileHandle file, const char* data, std::size_t size,
                   std::size_t& written) const override {
    DWORD count = 0;
    const DWORD most = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    const CallResult result = checked(WriteFile(handleOf(file), data, most, &count, nullptr));
    written = result.ok() ? count : 0;
    return result;
  }

  // Windows keeps no permission bits: the new file has what new files get.
  CallResult setPermissions(FileHandle, unsigned) const override { return {}; }

  CallResult flush(FileHandle file) const override {
    return checked(FlushFileBuffers(handleOf(file)));
  }

  CallResult rename(const std::string& from, const std::string& to) const override {
    std::wstring source;
    std::wstring target;
    if (!wide(from, source) || !wide(to, target)) return badName();
    // Write-through: the move is on the disk when it returns.
    CallResult result;
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
      result = checked(MoveFileExW(source.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
      if (result.ok() || (static_cast<DWORD>(result.error) != ERROR_ACCESS_DENIED &&
                          static_cast<DWORD>(result.error) != ERROR_SHARING_VIOLATION))
        break;
      Sleep(kMovePause);
    }
    return result;
  }

  // The move was made write-through: there is nothing more to flush.
  CallResult flushDirectory(const std::string&) const override { return {}; }

  CallResult remove(const std::string& path) const override {
    std::wstring name;
    if (!wide(path, name)) return badName();
    return checked(DeleteFileW(name.c_str()));
  }

  CallResult list(const std::string& directory, const std::string& prefix,
                  std::vector<DirectoryEntry>& entries) const override {
    entries.clear();
    std::wstring pattern;
    if (!wide(directory + "/" + prefix + "*", pattern)) return badName();
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      const CallResult result = lastResult();
      return result.kind == CallResult::missing ? CallResult{} : result;
    }
    do {
      // The pattern also matches short names and other cases: the caller
      // compares the names themselves.
      entries.push_back({narrow(found.cFileName), entryType(found)});
    } while (FindNextFileW(search, &found));
    const CallResult ended = lastResult();
    FindClose(search);
    return static_cast<DWORD>(ended.error) == ERROR_NO_MORE_FILES ? CallResult{} : ended;
  }

  void close(FileHandle file) const noexcept override { CloseHandle(handleOf(file)); }

  // Closing releases the lock too, but only in time: unlocked first, so that
  // the next writer need not wait for it.
  void closeLocked(FileHandle file) const noexcept override {
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(handleOf(file), 0, 1, 0, &where);
    CloseHandle(handleOf(file));
  }

  // With the system's own text for a Win32 error, in UTF-8.
  void noteFailure(const std::string& object, const char* call,
                   const CallResult& result) const noexcept override {
    wchar_t text[256] = L"";
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(result.error), 0, text, 256, nullptr);
    for (DWORD end = length; end > 0 && (text[end - 1] == L'\r' || text[end - 1] == L'\n' ||
                                         text[end - 1] == L'.' || text[end - 1] == L' ');
         --end)
      text[end - 1] = L'\0';
    try {
      const std::string described = narrow(text);
      if (!described.empty()) {
        fail("%s: %s: %s", object.c_str(), call, described.c_str());
        return;
      }
    } catch (...) {
    }
    fail("%s: %s: error %d", object.c_str(), call, result.error);
  }
};

}  // namespace

const FileSystem& systemFileSystem() {
  static const WindowsFileSystem files;
  return files;
}

}  // namespace quarvel

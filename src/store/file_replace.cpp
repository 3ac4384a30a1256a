#include "store/file_replace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "errors/failure.h"

namespace quarvel {

namespace {

using Clock = std::chrono::steady_clock;

// The longest name one directory entry may have, in bytes, on the file
// systems settings live on (ext4, XFS, Btrfs, tmpfs, APFS; NTFS counts 255
// UTF-16 units, which 255 UTF-8 bytes never exceed).
constexpr std::size_t kNameLimit = 255;
// A temporary file's random part: always this many decimal digits, so that
// the clean-up of crashed saves can tell the library's names from others.
constexpr std::size_t kRandomDigits = 12;
constexpr const char* kTag = ".quarvel-";
// A name too long to be kept whole in its temporary file's name keeps this
// much of its start, whole characters only, and a hash of all of it.
constexpr std::size_t kHashDigits = 16;
constexpr std::size_t kKeptOfLongName =
    kNameLimit - kRandomDigits - 9 /* kTag */ - kHashDigits - 2 /* '.' and '~' */;

std::string directoryOf(const FileSystem& files, const std::string& path) {
  const std::size_t slash = path.find_last_of(files.separators());
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string baseOf(const FileSystem& files, const std::string& path) {
  const std::size_t slash = path.find_last_of(files.separators());
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 64-bit FNV-1a: stable across runs and systems, which the clean-up needs.
std::uint64_t hashOf(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// What every temporary file of a save of the file named base starts with:
// ".base.quarvel-", then kRandomDigits digits. In the file's own directory,
// so that the rename stays on one file system and is atomic; hidden, so that
// a listing of the folder does not show it for the moment it lives; named
// for the file it replaces, so that a later save finds what a killed save
// left; random, so that writers never need to agree on a name, and made with
// O_EXCL, so that a clash is found and tried again. A name that would make it
// too long for one directory entry is cut, and a hash of the whole name
// keeps it this file's alone.
std::string temporaryPrefix(const std::string& base) {
  if (base.size() + 1 + std::strlen(kTag) + kRandomDigits <= kNameLimit) return "." + base + kTag;
  std::size_t kept = std::min(kKeptOfLongName, base.size());
  while (kept > 0 && (static_cast<unsigned char>(base[kept]) & 0xc0) == 0x80) --kept;
  char hash[kHashDigits + 1];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(hashOf(base)));
  return "." + base.substr(0, kept) + "~" + hash + kTag;
}

bool isTemporaryName(const std::string& entry, const std::string& prefix) {
  return entry.size() == prefix.size() + kRandomDigits &&
         entry.compare(0, prefix.size(), prefix) == 0 &&
         std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Seeded once per thread: a system random source costs far more than a save's
// own work. Names need not be secret, only unlikely to clash, and a clash is
// tried again.
std::uint64_t randomNumber() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }()};
  return generator();
}

std::string temporaryName(const FileSystem& files, const std::string& path) {
  char digits[kRandomDigits + 1];
  std::snprintf(digits, sizeof digits, "%012llu",
                static_cast<unsigned long long>(randomNumber() % 1000000000000ull));
  return directoryOf(files, path) + "/" + temporaryPrefix(baseOf(files, path)) + digits;
}

// Closes a file when it goes out of scope.
class OpenFile {
 public:
  OpenFile(const FileSystem& files, FileHandle handle) noexcept : files_(files), handle_(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(); }
  // Hands the file over; it is no longer closed here.
  FileHandle release() noexcept {
    const FileHandle handle = handle_;
    handle_ = kNoFile;
    return handle;
  }
  void close() noexcept {
    if (handle_ != kNoFile) files_.close(handle_);
    handle_ = kNoFile;
  }

 private:
  const FileSystem& files_;
  FileHandle handle_;
};

// Notes why a call on name failed; error 0 is a failure the code itself found.
void noteFailure(const FileSystem& files, const std::string& name, const char* call,
                 const CallResult& result) {
  if (result.error == 0) {
    fail("%s: %s failed", name.c_str(), call);
  } else {
    files.noteFailure(name, call, result);
  }
}

// Notes why opening name for a change failed.
void noteRefusal(const FileSystem& files, const std::string& name, const char* call,
                 const CallResult& result) {
  if (result.kind == CallResult::denied) {
    fail("%s: read-only", name.c_str());
  } else if (result.kind == CallResult::notRegular) {
    fail("%s: not a regular file", name.c_str());
  } else {
    noteFailure(files, name, call, result);
  }
}

CallResult writeAll(const FileSystem& files, FileHandle file, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    std::size_t written = 0;
    const CallResult result = files.write(file, data, left, written);
    if (!result.ok()) return result;
    // A write that takes nothing would never end.
    if (written == 0 || written > left) return {CallResult::failed, 0};
    data += written;
    left -= written;
  }
  return {};
}

// Tries for the lock until deadline: often at first, as most saves are short,
// then every few milliseconds.
CallResult waitForLock(const FileSystem& files, FileHandle file, Clock::time_point deadline) {
  constexpr std::chrono::microseconds kLongestPause{4000};
  std::chrono::microseconds pause{100};
  while (true) {
    const CallResult locked = files.tryLock(file);
    const Clock::time_point now = Clock::now();
    if (locked.kind != CallResult::busy || now >= deadline) return locked;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified == other.modified && changed == other.changed;
}

bool FileStamp::sameFile(const FileStamp& other) const {
  return exists && other.exists && device == other.device && inode == other.inode;
}

FileRead readWholeFile(const FileSystem& files, const std::string& path, const std::string& name,
                       std::string& content, FileStamp& stamp) {
  content.clear();
  stamp = FileStamp{};
  FileHandle handle = kNoFile;
  const CallResult opened = files.openToRead(path, handle);
  if (opened.kind == CallResult::missing) return FileRead::missing;
  if (!opened.ok()) {
    noteRefusal(files, name, "open", opened);
    return opened.kind == CallResult::notRegular ? FileRead::notRegular : FileRead::failed;
  }
  OpenFile file(files, handle);
  FileInfo info;
  const CallResult status = files.status(handle, info);
  if (!status.ok()) {
    noteFailure(files, name, "stat", status);
    return FileRead::failed;
  }
  if (info.type != FileType::regular) {
    fail("%s: not a regular file", name.c_str());
    return FileRead::notRegular;
  }
  content.reserve(static_cast<std::size_t>(std::max<std::int64_t>(info.stamp.size, 0)));
  char buffer[64 * 1024];
  while (true) {
    std::size_t got = 0;
    const CallResult read = files.read(handle, buffer, sizeof buffer, got);
    if (!read.ok()) {
      noteFailure(files, name, "read", read);
      content.clear();
      return FileRead::failed;
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  stamp = info.stamp;
  return FileRead::read;
}

CallResult FileLock::lockOnce(const std::string& path, const std::string& name,
                              Clock::time_point deadline) {
  path_ = path;  // first: nothing may fail once a file is made
  FileHandle handle = kNoFile;
  CallResult opened = files_.openToLock(path, false, handle);
  bool made = false;
  if (opened.kind == CallResult::missing) {
    // Made only where a save may put files: not in a directory without any
    // write permission bit, even for the superuser.
    if (!directoryTakesFiles(files_, path, name)) return {CallResult::denied, 0};
    opened = files_.openToLock(path, true, handle);
    made = opened.ok();
  }
  if (!opened.ok()) {
    if (opened.kind != CallResult::link && opened.kind != CallResult::exists)
      noteRefusal(files_, name, "open", opened);
    return opened;
  }
  OpenFile file(files_, handle);
  const CallResult locked = waitForLock(files_, handle, deadline);
  if (locked.kind == CallResult::busy) {
    fail("%s: locked by another process", name.c_str());
    return locked;
  }
  if (!locked.ok()) {
    noteFailure(files_, name, "lock", locked);
    // No one holds the file this made: it goes, so that a failed first save
    // leaves nothing (another writer that opened it meanwhile finds its name
    // gone and makes it anew).
    file.close();
    if (made) files_.remove(path);
    return locked;
  }
  handle_ = file.release();
  made_ = made;
  return {};
}

FileLock::Named FileLock::stillNamed(const std::string& path, const std::string& name,
                                     FileInfo& info) {
  if (!files_.locksTheFileItself()) {
    // The lock is a file of its own: the settings file is only looked at.
    const CallResult result = files_.statusOf(path, info);
    if (result.kind == CallResult::missing) {
      info = FileInfo{};
      info.type = FileType::regular;
      info.writable = true;
      return Named::yes;
    }
    if (result.ok()) return Named::yes;
    noteFailure(files_, name, "stat", result);
    return Named::failed;
  }
  FileInfo named;
  CallResult result = files_.status(handle_, info);
  if (result.ok()) result = files_.statusOf(path, named);
  if (result.ok()) return named.stamp.sameFile(info.stamp) ? Named::yes : Named::moved;
  if (result.kind == CallResult::missing) return Named::moved;
  noteFailure(files_, name, "stat", result);
  return Named::failed;
}

bool FileLock::acquire(const std::string& path, const std::string& name, std::string& replaced,
                       FileInfo& info) {
  release(true);
  const Clock::time_point deadline = Clock::now() + kLockWait;
  std::string target = path;
  // A writer that replaced the file while this one waited has moved the name
  // to a new file: that one is locked instead. Bounded, in case the name
  // keeps changing under a stream of writers.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const CallResult locked = lockOnce(target, name, deadline);
    if (locked.kind == CallResult::link && target == path) {
      // A link is followed anew each time: the program may point it elsewhere.
      const CallResult resolved = files_.resolveLink(path, target);
      if (!resolved.ok()) {
        noteFailure(files_, name, "realpath", resolved);
        return false;
      }
      continue;
    }
    if (locked.kind == CallResult::exists) continue;  // made by another meanwhile
    if (locked.kind == CallResult::link) noteFailure(files_, name, "open", locked);
    if (!locked.ok()) return false;
    const Named named = stillNamed(target, name, info);
    if (named == Named::moved) {
      release(false);
      continue;
    }
    if (named == Named::yes) {
      if (info.type != FileType::regular) {
        fail("%s: not a regular file", name.c_str());
      } else if (!info.writable) {
        fail("%s: read-only", name.c_str());
      } else if (made_ || directoryTakesFiles(files_, target, name)) {
        replaced = target;
        return true;
      }
    }
    release(false);
    return false;
  }
  fail("%s: replaced too often to lock", name.c_str());
  return false;
}

void FileLock::adopt(FileHandle file) noexcept {
  if (handle_ != kNoFile) files_.closeLocked(handle_);
  handle_ = file;
  // The file the lock made, if it did, is replaced: nothing is to be removed.
  made_ = false;
}

void FileLock::release(bool keep) noexcept {
  if (handle_ == kNoFile) return;
  if (made_ && !keep) {
    FileInfo held;
    FileInfo named;
    // Only the empty file this lock made, and only while the name is still it.
    if (files_.status(handle_, held).ok() && held.stamp.size == 0 &&
        files_.statusOf(path_, named).ok() && named.stamp.sameFile(held.stamp))
      files_.remove(path_);
  }
  files_.closeLocked(handle_);
  handle_ = kNoFile;
  made_ = false;
}

bool directoryTakesFiles(const FileSystem& files, const std::string& path,
                         const std::string& name) {
  FileInfo info;
  const CallResult result = files.statusOf(directoryOf(files, path), info);
  if (!result.ok()) {
    noteFailure(files, name, "stat", result);
    return false;
  }
  if (info.type != FileType::directory || !info.writable) {
    fail("%s: read-only", name.c_str());
    return false;
  }
  return true;
}

bool replaceFile(const FileSystem& files, FileLock& lock, const std::string& path,
                 const std::string& name, const std::string& text, bool keepNew,
                 unsigned permissions, FileStamp& stamp, bool& renamed) {
  renamed = false;
  const std::string directory = directoryOf(files, path);
  std::string temporary;
  FileHandle handle = kNoFile;
  for (int attempt = 0;; ++attempt) {
    temporary = temporaryName(files, path);
    const CallResult made = files.createNew(temporary, handle);
    if (made.ok()) break;
    if (made.kind != CallResult::exists || attempt == 99) {
      noteRefusal(files, name, "open", made);
      return false;
    }
  }
  OpenFile file(files, handle);
  // Where the lock is on the file itself, the file the rename puts under the
  // name must be locked before anyone can open it by that name: unlocked for
  // a moment, another writer would lock it and save while this save still
  // runs, and this handle would take that writer's file for its own. No one
  // else knows the temporary name yet, so the lock is granted at once.
  const bool lockedItself = files.locksTheFileItself();
  const char* call = "lock";
  CallResult result = lockedItself ? files.tryLock(handle) : CallResult{};
  if (result.ok()) {
    call = "write";
    result = writeAll(files, handle, text);
  }
  if (result.ok() && !keepNew) {
    call = "chmod";
    result = files.setPermissions(handle, permissions);
  }
  if (result.ok()) {
    call = "fsync";
    result = files.flush(handle);
  }
  // Windows moves no file that is held open; its lock is a file of its own.
  if (!lockedItself) file.close();
  if (result.ok()) {
    call = "rename";
    result = files.rename(temporary, path);
  }
  if (!result.ok()) {
    noteFailure(files, name, call, result);
    file.close();
    files.remove(temporary);
    return false;
  }
  renamed = true;
  // The stamp is taken after the rename, which changes the file's status
  // time, so that the next save sees this very version as unchanged (without
  // it, the next save reads the file again, which is only slower). It is the
  // status of the file this save wrote: of its own descriptor where that is
  // still open; on Windows of the name, which is sound there because every
  // writer takes the lock file before it renames anything over the name, and
  // this save holds it until it ends.
  FileInfo written;
  if (lockedItself) {
    if (files.status(handle, written).ok()) stamp = written.stamp;
    lock.adopt(file.release());
  } else if (files.statusOf(path, written).ok()) {
    stamp = written.stamp;
  }
  // The rename is durable once the directory that records it is on the disk.
  // sqlite ignores a failed directory flush, since some systems cannot flush
  // a directory; here a set's 0 promises that the value outlives a power
  // loss, and until the directory is on the disk the rename may be undone,
  // so the set fails (the file holds the new document meanwhile, as the
  // header says).
  result = files.flushDirectory(directory);
  if (!result.ok()) {
    noteFailure(files, name, "fsync", result);
    return false;
  }
  return true;
}

bool removeStaleTemporaries(const FileSystem& files, const std::string& path) {
  const std::string directory = directoryOf(files, path);
  const std::string prefix = temporaryPrefix(baseOf(files, path));
  std::vector<DirectoryEntry> entries;
  if (!files.list(directory, prefix, entries).ok()) return false;
  bool removed = true;
  for (const DirectoryEntry& entry : entries) {
    if (entry.type == FileType::regular && isTemporaryName(entry.name, prefix))
      removed = files.remove(directory + "/" + entry.name).ok() && removed;
  }
  return removed;
}

}  // namespace quarvel

/*
 * Stands between the code under test and the real file system. An operation first asks fails(),
 * which counts it, and then either returns an injected error in place of the real call or goes on.
 * The methods are const, so the count and the record of the fault are mutable state they share. A
 * test sets failAt, runs the code, and then reads failed and renamedBeforeFailure to learn what
 * was hit.
 */
#include "faulty_file_system.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

using quarvel::CallResult;
using quarvel::FileHandle;

namespace {

// An input/output error, as a failing disk reports it.
CallResult injected() {
#ifdef _WIN32
  return {CallResult::failed, static_cast<int>(ERROR_GEN_FAILURE)};
#else
  return {CallResult::failed, EIO};
#endif
}

}  // namespace

const char* FaultyFileSystem::nameOf(Call call) {
  switch (call) {
    case Call::none:
      return "none";
    case Call::openToRead:
      return "openToRead";
    case Call::openToLock:
      return "openToLock";
    case Call::tryLock:
      return "tryLock";
    case Call::status:
      return "status";
    case Call::statusOf:
      return "statusOf";
    case Call::read:
      return "read";
    case Call::resolveLink:
      return "resolveLink";
    case Call::createNew:
      return "createNew";
    case Call::write:
      return "write";
    case Call::setPermissions:
      return "setPermissions";
    case Call::flush:
      return "flush";
    case Call::rename:
      return "rename";
    case Call::flushDirectory:
      return "flushDirectory";
    case Call::remove:
      return "remove";
    case Call::list:
      return "list";
  }
  // The switch has no default, so that a compiler can warn about an enumerator without a case; a
  // value outside the enumeration ends up here.
  return "?";
}

bool FaultyFileSystem::fails(Call call) const {
  // Compares the count before raising it: with failAt 2, calls 0 and 1 pass and the third fails,
  // leaving calls at 3. The count has then moved past failAt, so later calls pass again, and a
  // negative failAt never matches.
  if (calls++ != failAt) return false;
  failed = call;
  // A copy, because a rename that succeeds after the fault still sets renamed.
  renamedBeforeFailure = renamed;
  return true;
}

CallResult FaultyFileSystem::openToRead(const std::string& path, FileHandle& file) const {
  // fails() counts as a side effect, so an operation must ask it exactly once, before the real
  // call.
  return fails(Call::openToRead) ? injected() : real_.openToRead(path, file);
}

CallResult FaultyFileSystem::openToLock(const std::string& path, bool create,
                                        FileHandle& file) const {
  return fails(Call::openToLock) ? injected() : real_.openToLock(path, create, file);
}

CallResult FaultyFileSystem::tryLock(FileHandle file) const {
  return fails(Call::tryLock) ? injected() : real_.tryLock(file);
}

CallResult FaultyFileSystem::status(FileHandle file, quarvel::FileInfo& info) const {
  return fails(Call::status) ? injected() : real_.status(file, info);
}

CallResult FaultyFileSystem::statusOf(const std::string& path, quarvel::FileInfo& info) const {
  return fails(Call::statusOf) ? injected() : real_.statusOf(path, info);
}

CallResult FaultyFileSystem::read(FileHandle file, char* buffer, std::size_t size,
                                  std::size_t& got) const {
  return fails(Call::read) ? injected() : real_.read(file, buffer, size, got);
}

CallResult FaultyFileSystem::resolveLink(const std::string& path, std::string& target) const {
  return fails(Call::resolveLink) ? injected() : real_.resolveLink(path, target);
}

CallResult FaultyFileSystem::createNew(const std::string& path, FileHandle& file) const {
  return fails(Call::createNew) ? injected() : real_.createNew(path, file);
}

CallResult FaultyFileSystem::write(FileHandle file, const char* data, std::size_t size,
                                   std::size_t& written) const {
  // When the fault is injected, no byte reaches the file and written keeps the value the caller
  // gave it.
  return fails(Call::write) ? injected() : real_.write(file, data, size, written);
}

CallResult FaultyFileSystem::setPermissions(FileHandle file, unsigned permissions) const {
  return fails(Call::setPermissions) ? injected() : real_.setPermissions(file, permissions);
}

CallResult FaultyFileSystem::flush(FileHandle) const {
  // An unarmed flush reports success through a default CallResult.
  return fails(Call::flush) ? injected() : CallResult{};
}

CallResult FaultyFileSystem::rename(const std::string& from, const std::string& to) const {
  // Returns before the real rename, so the target keeps its old content and renamed does not
  // change.
  if (fails(Call::rename)) return injected();
  const CallResult result = real_.rename(from, to);
  // Stays true once a rename has succeeded, even if a later one fails.
  renamed = renamed || result.ok();
  return result;
}

CallResult FaultyFileSystem::flushDirectory(const std::string&) const {
  return fails(Call::flushDirectory) ? injected() : CallResult{};
}

CallResult FaultyFileSystem::remove(const std::string& path) const {
  // An injected failure leaves the file where it is, so a test can look for it afterwards.
  return fails(Call::remove) ? injected() : real_.remove(path);
}

CallResult FaultyFileSystem::list(const std::string& directory, const std::string& prefix,
                                  std::vector<quarvel::DirectoryEntry>& entries) const {
  return fails(Call::list) ? injected() : real_.list(directory, prefix, entries);
}

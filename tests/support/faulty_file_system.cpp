/*
 * Passes file calls on to the real file system, with the means to make a chosen one fail. Each
 * operation below hands run its kind and a lambda holding the real work; run tells the watcher,
 * lets fails take the call's number, then either returns the injected error or runs the lambda,
 * and tells the watcher the result. The counters and records are mutable because the overridden
 * operations are const. Numbers follow the order in which calls are made, whatever their kind, so
 * a given failAt hits the same step again only if the code under test repeats the same sequence.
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
  // The code is in the numbering of the system built for: a Windows error here, an errno value in
  // the other branch.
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
    case Call::absolute:
      return "absolute";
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
  // Reached only by a value outside the enumerators. With no default label, compilers can warn
  // when a new enumerator lacks a case.
  return "?";
}

// Compares the number before the increment: with failAt 2, the calls numbered 0 and 1 pass, the
// third fails and calls is left at 3. Later calls then pass, so one setting strikes once unless
// the count or failAt is changed.
bool FaultyFileSystem::fails(Call call) const {
  if (calls++ != failAt) return false;
  failed = call;
  // A copy, since a rename that succeeds after the fault still sets renamed and must not alter
  // what was true at the failure.
  renamedBeforeFailure = renamed;
  return true;
}

template <typename Real>
CallResult FaultyFileSystem::run(Call call, Real real) const {
  // Comes before fails, so the watcher still sees this call's own number in calls, and a failAt it
  // sets here can hit this very call.
  if (watch) watch(call, false, CallResult{});
  // On an injected failure real is not run: nothing changes on disk and the caller's output
  // arguments stay as they were.
  const CallResult result = fails(call) ? injected() : real();
  if (watch) watch(call, true, result);
  return result;
}

CallResult FaultyFileSystem::absolute(const std::string& path, std::string& absolute) const {
  return run(Call::absolute, [&] { return real_.absolute(path, absolute); });
}

CallResult FaultyFileSystem::openToRead(const std::string& path, FileHandle& file) const {
  return run(Call::openToRead, [&] { return real_.openToRead(path, file); });
}

CallResult FaultyFileSystem::openToLock(const std::string& path, bool create,
                                        FileHandle& file) const {
  return run(Call::openToLock, [&] { return real_.openToLock(path, create, file); });
}

CallResult FaultyFileSystem::tryLock(FileHandle file) const {
  return run(Call::tryLock, [&] { return real_.tryLock(file); });
}

CallResult FaultyFileSystem::status(FileHandle file, quarvel::FileInfo& info) const {
  return run(Call::status, [&] { return real_.status(file, info); });
}

CallResult FaultyFileSystem::statusOf(const std::string& path, quarvel::FileInfo& info) const {
  return run(Call::statusOf, [&] { return real_.statusOf(path, info); });
}

CallResult FaultyFileSystem::read(FileHandle file, char* buffer, std::size_t size,
                                  std::size_t& got) const {
  return run(Call::read, [&] { return real_.read(file, buffer, size, got); });
}

CallResult FaultyFileSystem::resolveLink(const std::string& path, std::string& target) const {
  return run(Call::resolveLink, [&] { return real_.resolveLink(path, target); });
}

CallResult FaultyFileSystem::createNew(const std::string& path, FileHandle& file) const {
  return run(Call::createNew, [&] { return real_.createNew(path, file); });
}

CallResult FaultyFileSystem::write(FileHandle file, const char* data, std::size_t size,
                                   std::size_t& written) const {
  return run(Call::write, [&] { return real_.write(file, data, size, written); });
}

CallResult FaultyFileSystem::setPermissions(FileHandle file, unsigned permissions) const {
  return run(Call::setPermissions, [&] { return real_.setPermissions(file, permissions); });
}

CallResult FaultyFileSystem::flush(FileHandle) const {
  return run(Call::flush, [] { return CallResult{}; });
}

CallResult FaultyFileSystem::rename(const std::string& from, const std::string& to) const {
  return run(Call::rename, [&] {
    const CallResult result = real_.rename(from, to);
    // Set inside the lambda, so neither an injected nor a real failure counts as a rename; the
    // "or" keeps an earlier success when a later rename fails.
    renamed = renamed || result.ok();
    return result;
  });
}

CallResult FaultyFileSystem::flushDirectory(const std::string&) const {
  return run(Call::flushDirectory, [] { return CallResult{}; });
}

CallResult FaultyFileSystem::remove(const std::string& path) const {
  return run(Call::remove, [&] { return real_.remove(path); });
}

CallResult FaultyFileSystem::list(const std::string& directory, const std::string& prefix,
                                  std::vector<quarvel::DirectoryEntry>& entries) const {
  return run(Call::list, [&] { return real_.list(directory, prefix, entries); });
}

// The system's file calls, counted, any one of which a test can make fail:
// what the fault sweeps give the settings-file code in place of the system.
#ifndef QUARVEL_TESTS_FAULTY_FILE_SYSTEM_H
#define QUARVEL_TESTS_FAULTY_FILE_SYSTEM_H

#include <functional>
#include <string>
#include <vector>

#include "os/file_system.h"

class FaultyFileSystem : public quarvel::FileSystem {
 public:
  // The calls, by what they do.
  enum class Call {
    none,
    absolute,
    openToRead,
    openToLock,
    tryLock,
    status,
    statusOf,
    read,
    resolveLink,
    createNew,
    write,
    setPermissions,
    flush,
    rename,
    flushDirectory,
    remove,
    list,
  };
  static const char* nameOf(Call call);

  // Every call counts one, from 0, except close and the questions without a
  // system call (separators, locksTheFileItself). The failAt-th fails; none
  // when negative.
  mutable long calls = 0;
  long failAt = -1;
  // What the failed call was, and whether a rename had succeeded before it
  // since the counting began: the new document was in place.
  mutable Call failed = Call::none;
  mutable bool renamedBeforeFailure = false;
  mutable bool renamed = false;

  // Told before (after false) and after each counted call, with what it
  // answered then: where a test holds a writer at a chosen step of a save.
  std::function<void(Call call, bool after, const quarvel::CallResult& result)> watch;

  // Counting starts again from 0, with no fault armed.
  void reset() {
    calls = 0;
    failAt = -1;
    failed = Call::none;
    renamedBeforeFailure = false;
    renamed = false;
  }

  const char* separators() const override { return real_.separators(); }
  bool locksTheFileItself() const override { return real_.locksTheFileItself(); }
  quarvel::CallResult absolute(const std::string& path, std::string& absolute) const override;
  quarvel::CallResult openToRead(const std::string& path, quarvel::FileHandle& file) const override;
  quarvel::CallResult openToLock(const std::string& path, bool create,
                                 quarvel::FileHandle& file) const override;
  quarvel::CallResult tryLock(quarvel::FileHandle file) const override;
  quarvel::CallResult status(quarvel::FileHandle file, quarvel::FileInfo& info) const override;
  quarvel::CallResult statusOf(const std::string& path, quarvel::FileInfo& info) const override;
  quarvel::CallResult read(quarvel::FileHandle file, char* buffer, std::size_t size,
                           std::size_t& got) const override;
  quarvel::CallResult resolveLink(const std::string& path, std::string& target) const override;
  quarvel::CallResult createNew(const std::string& path, quarvel::FileHandle& file) const override;
  quarvel::CallResult write(quarvel::FileHandle file, const char* data, std::size_t size,
                            std::size_t& written) const override;
  quarvel::CallResult setPermissions(quarvel::FileHandle file, unsigned permissions) const override;
  // The two flushes are counted and can fail, but are not made: the sweeps
  // look at what failures leave, not at the disk (the durability tests trace
  // the real ones), and thousands of them would cost minutes.
  quarvel::CallResult flush(quarvel::FileHandle file) const override;
  quarvel::CallResult rename(const std::string& from, const std::string& to) const override;
  quarvel::CallResult flushDirectory(const std::string& directory) const override;
  quarvel::CallResult remove(const std::string& path) const override;
  quarvel::CallResult list(const std::string& directory, const std::string& prefix,
                           std::vector<quarvel::DirectoryEntry>& entries) const override;
  void close(quarvel::FileHandle file) const noexcept override { real_.close(file); }
  void closeLocked(quarvel::FileHandle file) const noexcept override { real_.closeLocked(file); }
  void noteFailure(const std::string& object, const char* call,
                   const quarvel::CallResult& result) const noexcept override {
    real_.noteFailure(object, call, result);
  }

 private:
  // True when this call is the one to fail; counts it either way.
  bool fails(Call call) const;
  // The call made through real(), or failed; watched either way.
  template <typename Real>
  quarvel::CallResult run(Call call, Real real) const;

  const quarvel::FileSystem& real_ = quarvel::systemFileSystem();
};

#endif

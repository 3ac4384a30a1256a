// What the settings-file tests share beyond file_suite.h: whole-file reads,
// child processes with their output on a pipe, and the programs they run.
#ifndef QUARVEL_TESTS_FILES_SUPPORT_H
#define QUARVEL_TESTS_FILES_SUPPORT_H

#include <sys/resource.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_suite.h"

namespace files {

using Handle = FilePtr;

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// In a forked child: from now on no file of this process may grow past bytes,
// and a write that would fails with EFBIG (SIGXFSZ ignored), as on a full
// disk; before receives the limit it replaced, to set again. False when the
// limit cannot be set.
bool limitFileSize(rlim_t bytes, rlimit* before = nullptr);

// A child process running a program, its standard output on a pipe; killed and
// reaped when dropped.
class Process {
 public:
  explicit Process(const std::vector<std::string>& argv);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of output, without its newline; nullopt at the end.
  std::optional<std::string> readLine();
  // Every complete line until the end of the output.
  std::vector<std::string> readLines();
  void kill(int signal);
  // The status waitpid reports.
  int wait();
  // Waits until the process stops itself (SIGSTOP); false when it ended
  // instead.
  bool waitStopped();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  bool reaped_ = false;
  int status_ = 0;
};

// Another process that takes the exclusive lock on the file at path and
// stops itself, holding it as a debugger or a suspended machine would; killed
// and reaped when ended or dropped.
class StoppedLockHolder {
 public:
  explicit StoppedLockHolder(const std::string& path);
  ~StoppedLockHolder() { end(); }
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

  // Whether it holds the lock, stopped.
  bool holding() const { return holding_; }
  // Kills it; true once it is reaped.
  bool end();

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// Runs a program to its end; its raw wait status.
int run(const std::vector<std::string>& argv);

// The programs the tests run.
inline const std::string kSetLoop = QUARVEL_SET_LOOP;
inline const std::string kTool = QUARVEL_TOOL;
inline const std::string kPausedWriter = QUARVEL_PAUSED_WRITER;
inline const std::string kStrace = QUARVEL_STRACE;

}  // namespace files

#endif

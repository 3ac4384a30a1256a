/*
 * Helpers built on POSIX calls and the standard library: whole-file reads and writes, a scratch
 * directory, and child processes run through fork, pipes and wait statuses. A Process gathers its
 * child's output in pending_, which readLine cuts into lines, while wait and waitStopped share
 * reaped_ and status_, so an end seen by one is remembered for the other. StoppedLockHolder takes
 * its child's stop as the sign that the lock is held.
 */
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace files {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool limitFileSize(rlim_t bytes, rlimit* before) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  if (before) *before = limit;
  // The hard limit stays as it was, so an unprivileged process can still set the old soft limit
  // again.
  const rlimit small{bytes, limit.rlim_max};
  return setrlimit(RLIMIT_FSIZE, &small) == 0;
}

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScratchDir::ScratchDir() {
  std::string pattern = testing::TempDir() + "quarvel-files-XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  // remove_all cannot empty a directory that lacks write permission, such as one left at 0555, so
  // the owner's permissions come back first. The walk does not visit the root, which is done after
  // it. Symlinks are passed over because permissions would change their target.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

StoppedLockHolder::StoppedLockHolder(const std::string& path) {
  pid_ = fork();
  if (pid_ == 0) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  // The child stops only after flock has succeeded and exits otherwise, so a stop reported here
  // means the lock is held.
  holding_ = pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
}

bool StoppedLockHolder::end() {
  if (pid_ <= 0) return false;
  ::kill(pid_, SIGKILL);
  int status = 0;
  const bool reaped = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  holding_ = false;
  return reaped;
}

Process::Process(const std::vector<std::string>& argv) {
  int pipeFds[2];
  // Close-on-exec keeps both ends out of programs started later, whose copy of the write end would
  // delay the end of output. dup2 clears the flag on descriptor 1.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  std::vector<std::string> copies(argv);
  std::vector<char*> args;
  for (std::string& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    if (dup2(pipeFds[1], 1) < 0) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  if (pid_ < 0) {
    close(pipeFds[0]);
    return;
  }
  out_ = pipeFds[0];
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (out_ >= 0) close(out_);
}

// After reading "ready\n5\n6" it returns "ready", then "5", and keeps "6" until its newline comes;
// at the end of output such a rest is not returned.
std::optional<std::string> Process::readLine() {
  while (true) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(out_);
      out_ = -1;
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> Process::readLines() {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = readLine()) lines.push_back(*line);
  return lines;
}

void Process::kill(int signal) {
  // Once reaped, the pid may belong to another process.
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

int Process::wait() {
  if (pid_ <= 0) return -1;
  if (!reaped_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  return status_;
}

bool Process::waitStopped() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  while (waitpid(pid_, &status, WUNTRACED) < 0) {
    if (errno != EINTR) return false;
  }
  if (WIFSTOPPED(status)) return true;
  // This waitpid has reaped the child, so its status is kept for wait().
  status_ = status;
  reaped_ = true;
  return false;
}

int run(const std::vector<std::string>& argv) {
  Process process(argv);
  // Reading comes first: a child blocked on a full pipe would never end.
  process.readLines();
  return process.wait();
}

}  // namespace files

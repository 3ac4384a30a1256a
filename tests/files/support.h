// What the settings-file tests share: scratch directories, whole-file reads,
// child processes with their output on a pipe, and the programs they run.
#ifndef QUARVEL_TESTS_FILES_SUPPORT_H
#define QUARVEL_TESTS_FILES_SUPPORT_H

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvel.h"
#include "sdl_names.h"
#include "settings_documents.h"

namespace files {

struct HandleFree {
  void operator()(QVL_File* file) const { QVL_Free(file); }
};
using Handle = std::unique_ptr<QVL_File, HandleFree>;

inline Handle load(const std::string& path) { return Handle(QVL_Load(path.c_str())); }

inline const xmlChar* x(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

// QVL_GetString as a std::string; nullopt for NULL.
std::optional<std::string> get(QVL_File* file, const std::string& key);

// The value under key in a fresh handle on path; nullopt when it does not open.
std::optional<std::string> valueInFile(const std::string& path, const std::string& key);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> entries(const std::string& directory);

// The temporary files of saves of name left in directory.
std::vector<std::string> temporaries(const std::string& directory, const std::string& name);

// A new directory under the test's temporary directory, removed with all it
// holds (read-only parts made writable first).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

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

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  bool reaped_ = false;
  int status_ = 0;
};

// Runs a program to its end; its raw wait status.
int run(const std::vector<std::string>& argv);

// The programs the tests run.
inline const std::string kSetLoop = QUARVEL_SET_LOOP;
inline const std::string kTool = QUARVEL_TOOL;
inline const std::string kStrace = QUARVEL_STRACE;

}  // namespace files

#endif

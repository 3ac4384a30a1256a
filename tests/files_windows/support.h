// What the Windows settings-file tests share: scratch directories, whole-file
// reads, and child processes started with CreateProcessW, talked to through
// pipes on their standard input and output, and ended with TerminateProcess.
#ifndef QUARVEL_TESTS_FILES_WINDOWS_SUPPORT_H
#define QUARVEL_TESTS_FILES_WINDOWS_SUPPORT_H

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvel.h"
#include "sdl_names.h"
#include "settings_documents.h"

namespace winfiles {

struct QvlFree {
  void operator()(QVL_File* file) const { QVL_Free(file); }
};
using Qvl = std::unique_ptr<QVL_File, QvlFree>;

inline Qvl load(const std::string& path) { return Qvl(QVL_Load(path.c_str())); }

inline const xmlChar* x(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

// QVL_GetString as a std::string; nullopt for NULL.
std::optional<std::string> get(QVL_File* file, const std::string& key);

std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

// Closes a Win32 handle when dropped.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) noexcept : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() noexcept;
  void reset() noexcept;

 private:
  HANDLE handle_;
};

// The whole content; nullopt when the file does not open.
std::optional<std::string> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

// The names in a directory, sorted, without "." and ".." and the lock files
// the library keeps beside settings files.
std::vector<std::string> entries(const std::string& directory);

// The temporary files of saves of name left in directory.
std::vector<std::string> temporaries(const std::string& directory, const std::string& name);

// A new directory under the system's temporary directory, removed with what
// it holds.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// The child program (child.cpp), started with arguments, its standard input
// and output on pipes. Terminated and waited for when dropped.
class Process {
 public:
  explicit Process(const std::vector<std::string>& args);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  // The next line of output without its newline; nullopt at the end of the
  // output or when none comes within the bound.
  std::optional<std::string> readLine(DWORD milliseconds = kBound);
  // Every complete line until the end of the output.
  std::vector<std::string> readLines(DWORD milliseconds = kBound);
  bool send(const std::string& line);
  // A command on standard input and the line it answers.
  std::optional<std::string> ask(const std::string& line, DWORD milliseconds = kBound);
  void terminate();
  // The exit code; nullopt when it does not end within the bound.
  std::optional<DWORD> wait(DWORD milliseconds = kBound);

  // What a test waits at most for a child: far beyond any normal answer,
  // so that a hang fails the test instead of stalling it.
  static constexpr DWORD kBound = 20000;

 private:
  Handle process_;
  Handle in_;
  Handle out_;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace winfiles

#endif

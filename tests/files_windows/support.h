// What the Windows settings-file tests share beyond file_suite.h: whole-file
// reads, and child processes started with CreateProcessW, talked to through
// pipes on their standard input and output, and ended with TerminateProcess.
#ifndef QUARVEL_TESTS_FILES_WINDOWS_SUPPORT_H
#define QUARVEL_TESTS_FILES_WINDOWS_SUPPORT_H

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_suite.h"

namespace files {

using Qvl = FilePtr;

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

}  // namespace files

#endif

// quarvel_files_windows_child: the other process of the Windows settings-file
// tests. Modes:
//   loop FILE KEY FIRST [COUNT]  holds one QVL_Load handle, prints "ready",
//       then sets KEY to FIRST, FIRST + 1, ... (COUNT times, or until it is
//       terminated), printing each value once its set has returned 0.
//       Exits 2 when FILE does not open, 3 when a set fails.
//   writer FILE INDEX COUNT  holds one handle, prints "ready", waits for a
//       line on its input, then sets writerINDEX/keyK for K below COUNT,
//       checking after each set that a new handle holds all of its values.
//       Exits with an Outcome.
//   session FILE  answers one line per command read on its input:
//       "load" (ok | null), "set KEY VALUE" and "unset KEY" (0 | -1),
//       "hold SHARE" (held | failed: FILE opened for reading and writing
//       with that share mode), "release" (released).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "outcome.h"
#include "support.h"

namespace {

using files::Handle;
using files::Qvl;

// Straight to the pipe, one write per line: a value is told whole or not at
// all before a termination.
bool say(const std::string& line) {
  const std::string text = line + "\n";
  DWORD wrote = 0;
  return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                   &wrote, nullptr) &&
         wrote == text.size();
}

// The next line of standard input; false at its end.
bool hear(std::string& line) {
  line.clear();
  char c = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
  return !line.empty();
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

int loop(const std::string& path, const std::string& key, long first, long count) {
  const Qvl file = files::load(path);
  if (!file) return 2;
  if (!say("ready")) return 4;
  for (long n = 0; count < 0 || n < count; ++n) {
    const long value = first + n;
    if (QVL_SetInteger(file.get(), x(key), static_cast<Sint32>(value)) != 0) return 3;
    if (!say(std::to_string(value))) return 4;
  }
  return 0;
}

int writer(const std::string& path, int index, int count) {
  using namespace files;
  const Qvl own = load(path);
  if (!own) return kNoHandle;
  std::string go;
  if (!say("ready") || !hear(go)) return kNoStart;
  for (int k = 0; k < count; ++k) {
    if (QVL_SetInteger(own.get(), x(keyOf(index, k)), valueOf(index, k)) != 0) return kSetFailed;
    const Qvl fresh = load(path);
    if (!fresh) return kUnreadable;
    for (int seen = 0; seen <= k; ++seen) {
      if (get(fresh.get(), keyOf(index, seen)) != std::to_string(valueOf(index, seen)))
        return kValueLost;
    }
  }
  return kDone;
}

int session(const std::string& path) {
  Qvl file;
  Handle held;
  std::string line;
  while (hear(line)) {
    const std::vector<std::string> command = words(line);
    if (command.empty()) return 64;
    std::string answer;
    if (command[0] == "load") {
      file = files::load(path);
      answer = file ? "ok" : "null";
    } else if (command[0] == "set" && command.size() == 3) {
      answer = std::to_string(QVL_SetString(file.get(), x(command[1]), x(command[2])));
    } else if (command[0] == "unset" && command.size() == 2) {
      answer = std::to_string(QVL_Remove(file.get(), x(command[1])));
    } else if (command[0] == "hold" && command.size() == 2) {
      held = Handle(CreateFileW(files::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                static_cast<DWORD>(std::strtoul(command[1].c_str(), nullptr, 10)),
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      answer = held ? "held" : "failed";
    } else if (command[0] == "release") {
      held.reset();
      answer = "released";
    } else {
      return 64;
    }
    if (!say(answer)) return 4;
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wideArgs(
      CommandLineToArgvW(GetCommandLineW(), &argc), &LocalFree);
  if (!wideArgs) return 64;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(files::narrow(wideArgs.get()[i]));
  if (args.size() >= 4 && args[0] == "loop" && args.size() <= 5)
    return loop(args[1], args[2], std::strtol(args[3].c_str(), nullptr, 10),
                args.size() == 5 ? std::strtol(args[4].c_str(), nullptr, 10) : -1);
  if (args.size() == 4 && args[0] == "writer")
    return writer(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()));
  if (args.size() == 2 && args[0] == "session") return session(args[1]);
  return 64;
}

// What the writer children of the settings-file tests (set_loop.cpp,
// paused_writer.cpp) print for the test that runs them.
#ifndef QUARVEL_TESTS_FILES_CHILD_OUTPUT_H
#define QUARVEL_TESTS_FILES_CHILD_OUTPUT_H

#include <unistd.h>

#include <cerrno>
#include <string>

// Writes line and a newline straight to standard output, past any buffer: a
// line is told once, completely, or not at all before a kill. False when the
// pipe is gone.
inline bool say(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(1, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

#endif

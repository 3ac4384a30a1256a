// Captures what is written to the standard streams while it lives, so that a
// test can show the library printed nothing.
#ifndef QUARVEL_TESTS_CAPTURED_OUTPUT_H
#define QUARVEL_TESTS_CAPTURED_OUTPUT_H

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

class CapturedOutput {
 public:
  // fds: the descriptors to capture, e.g. {2} for stderr only (GoogleTest
  // reports failures on stdout as they happen).
  explicit CapturedOutput(std::vector<int> fds = {1, 2}) : file_(std::tmpfile()) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : fds) {
      saved_.push_back({fd, dup(fd)});
      dup2(fileno(file_), fd);
    }
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (const Saved& saved : saved_) {
      dup2(saved.copy, saved.fd);
      close(saved.copy);
    }
    std::fclose(file_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Everything captured so far.
  std::string text() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string all;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) all += static_cast<char>(c);
    return all;
  }

 private:
  struct Saved {
    int fd;
    int copy;
  };
  FILE* file_;
  std::vector<Saved> saved_;
};

#endif

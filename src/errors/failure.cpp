#include "errors/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace quarvel {

namespace {

// Long enough for a file name near the system's limit and its cause.
constexpr std::size_t kTextSize = 1024;

// Fixed arrays, so that nothing on a failure path allocates.
thread_local char pending[kTextSize];
thread_local char published[kTextSize];

void noteFormatted(const char* format, std::va_list arguments) noexcept {
  if (pending[0] != '\0') return;
  std::vsnprintf(pending, kTextSize, format, arguments);
  // One line: a report that carries its own newline loses it.
  for (char* at = pending; *at; ++at) {
    if (*at == '\n' || *at == '\r') *at = ' ';
  }
  std::size_t length = std::strlen(pending);
  while (length > 0 && pending[length - 1] == ' ') pending[--length] = '\0';
}

}  // namespace

void fail(const char* format, ...) noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  noteFormatted(format, arguments);
  va_end(arguments);
}

void forgetFailure() noexcept { pending[0] = '\0'; }

bool hasFailure() noexcept { return pending[0] != '\0'; }

const char* FailureScope::publish(const char* fallback) noexcept {
  std::snprintf(published, kTextSize, "%s", hasFailure() ? pending : fallback);
  return published;
}

const char* FailureScope::publishOutOfMemory() noexcept {
  std::snprintf(published, kTextSize, "%s", "out of memory");
  return published;
}

const char* lastFailure() noexcept { return published; }

void clearLastFailure() noexcept { published[0] = '\0'; }

}  // namespace quarvel

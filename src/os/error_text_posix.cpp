#include <cstdio>
#include <cstring>

#include "os/error_text.h"

namespace quarvel {

namespace {

// strerror_r comes in two kinds: the XSI one fills the buffer and returns an
// int, the GNU one returns the text, which may be a constant of its own.
[[maybe_unused]] const char* pick(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* pick(const char* result, const char*) { return result; }

}  // namespace

void describeSystemError(int error, char* out, std::size_t size) noexcept {
  if (size == 0) return;
  char buffer[256] = "";
  const char* text = pick(strerror_r(error, buffer, sizeof buffer), buffer);
  if (text && *text) {
    std::snprintf(out, size, "%s", text);
  } else {
    std::snprintf(out, size, "error %d", error);
  }
}

}  // namespace quarvel

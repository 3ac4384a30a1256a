/*
 * Has the C runtime write errno text straight into the caller's buffer, else the bare number.
 */
#include <cstdio>
#include <cstring>

#include "os/error_text.h"

namespace quarvel {

void describeSystemError(int error, char* out, std::size_t size) noexcept {
  // A size of 0 leaves no byte for out[0], read below.
  if (size == 0) return;
  if (strerror_s(out, size, error) != 0 || out[0] == '\0')
    std::snprintf(out, size, "error %d", error);
}

}  // namespace quarvel

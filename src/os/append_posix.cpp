/*
 * Asks the system for the descriptor's status flags; a stream is asked through its descriptor.
 */
#include <fcntl.h>
#include <unistd.h>

#include "os/append.h"

namespace quarvel {

bool fileAppends(std::FILE* file) { return file && descriptorAppends(fileno(file)); }

bool descriptorAppends(int descriptor) {
  if (descriptor < 0) return false;
  const int flags = fcntl(descriptor, F_GETFL);
  // fcntl fails with -1, whose set bits would pass for O_APPEND.
  return flags >= 0 && (flags & O_APPEND) != 0;
}

}  // namespace quarvel

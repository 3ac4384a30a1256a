#include "platform.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quarvel {

bool fileAppends(std::FILE* file) { return file && descriptorAppends(fileno(file)); }

#ifdef _WIN32

bool descriptorAppends(int) {
  // The C runtime keeps "a" as its own flag of the descriptor, which nothing
  // public reads: such a stream is found by the offset after its first write.
  return false;
}

#else

bool descriptorAppends(int descriptor) {
  if (descriptor < 0) return false;
  const int flags = fcntl(descriptor, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) != 0;
}

#endif

}  // namespace quarvel

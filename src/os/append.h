// Whether an open file writes only at its end ("a" modes, O_APPEND), whatever
// its offset. One version per system: append_posix.cpp, append_windows.cpp.
#ifndef QUARVEL_OS_APPEND_H
#define QUARVEL_OS_APPEND_H

#include <cstdio>

namespace quarvel {

// True when the C stream was opened for appending, so that every write lands
// at the file's end whatever its offset.
bool fileAppends(std::FILE* file);

// The same for an open file descriptor.
bool descriptorAppends(int descriptor);

}  // namespace quarvel

#endif

// What differs between operating systems, each behind one function; the
// versions for each system stand side by side in platform.cpp.
#ifndef QUARVEL_STORE_PLATFORM_H
#define QUARVEL_STORE_PLATFORM_H

#include <cstdio>

namespace quarvel {

// True when the C stream was opened for appending ("a" modes), so that every
// write lands at the file's end whatever its offset.
bool fileAppends(std::FILE* file);

// The same for an open file descriptor.
bool descriptorAppends(int descriptor);

}  // namespace quarvel

#endif

// The system's text for an error number, safely from any thread. One version
// per system: error_text_posix.cpp, error_text_windows.cpp.
#ifndef QUARVEL_OS_ERROR_TEXT_H
#define QUARVEL_OS_ERROR_TEXT_H

#include <cstddef>

#include "errors/failure.h"

namespace quarvel {

// Writes the text for errno value error into out (size bytes, NUL-ended).
void describeSystemError(int error, char* out, std::size_t size) noexcept;

// Notes "object: call: <the system's text for error>" as the call's failure
// reason (errors/failure.h).
inline void failSystem(const char* object, const char* call, int error) noexcept {
  char cause[256];
  describeSystemError(error, cause, sizeof cause);
  fail("%s: %s: %s", object, call, cause);
}

}  // namespace quarvel

#endif

// The text of an errno value, safely from any thread, for the POSIX file
// system (error_text_posix.cpp). Windows' file system notes the text of its
// own error codes (FormatMessageW, in file_system_windows.cpp).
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

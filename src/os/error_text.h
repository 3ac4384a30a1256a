// The system's text for an error number, safely from any thread. One version
// per system: error_text_posix.cpp, error_text_windows.cpp.
#ifndef QUARVEL_OS_ERROR_TEXT_H
#define QUARVEL_OS_ERROR_TEXT_H

#include <cstddef>

namespace quarvel {

// Writes the text for errno value error into out (size bytes, NUL-ended).
void describeSystemError(int error, char* out, std::size_t size) noexcept;

}  // namespace quarvel

#endif

#include "open_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>

#ifdef _WIN32

int openForReading(const std::string& path) {
  // The C runtime's narrow names are in the ANSI code page: names are UTF-8.
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
  if (length <= 0) {
    errno = EINVAL;
    return -1;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], length);
  return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
}

void closeDescriptor(int fd) { ::_close(fd); }

#else

int openForReading(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer is reported, not waited on.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void closeDescriptor(int fd) { ::close(fd); }

#endif

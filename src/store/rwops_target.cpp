#include "store/rwops_target.h"

#include <climits>

#include "SDL_version.h"
#include "errors/failure.h"
#include "os/append.h"

namespace quarvel {

// SDL 1.2 (int offsets and counts, -1 for errors) and SDL 2 (64-bit offsets,
// size_t counts, 0 for errors) both fit the conversions below.
namespace {
#if SDL_MAJOR_VERSION >= 2
using Count = std::size_t;
#else
using Count = int;
#endif
}  // namespace

long RwopsTarget::seek(int whence) { return static_cast<long>(stream_->seek(stream_, 0, whence)); }

bool RwopsTarget::endedEarly() {
#if SDL_MAJOR_VERSION >= 2
  const Sint64 size = stream_->size(stream_);
  const long position = seek(RW_SEEK_CUR);
  return size >= 0 && position >= 0 && position < size;
#else
  return false;  // SDL 1.2 reports errors as -1
#endif
}

long RwopsTarget::readSome(char* buffer, std::size_t length) {
  const int request = static_cast<int>(length > INT_MAX ? INT_MAX : length);
  const long got =
      static_cast<long>(stream_->read(stream_, buffer, 1, static_cast<Count>(request)));
  if (got < 0 || got > request) return -1;
  if (got == 0 && endedEarly()) return -1;
  return got;
}

long RwopsTarget::writeAll(const char* data, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) return -1;
  const long written =
      static_cast<long>(stream_->write(stream_, data, 1, static_cast<Count>(size)));
  return written < 0 ? -1 : written;
}

long RwopsTarget::settle() {
  const long position = seek(RW_SEEK_CUR);
  if (position < 0) fail("stream: refused the seek that flushes the write");
  return position;
}

bool RwopsTarget::flush() {
  if (seek(RW_SEEK_SET) == 0) return true;
  fail("stream: refused the seek that flushes the write");
  return false;
}

long RwopsTarget::length() { return seek(RW_SEEK_END); }

bool RwopsTarget::rewind() { return seek(RW_SEEK_SET) == 0; }

bool RwopsTarget::writesOnlyAtEnd([[maybe_unused]] SDL_RWops* stream) {
#if SDL_MAJOR_VERSION >= 2 && defined(HAVE_STDIO_H)
  // Only SDL 2 says what kind of stream it is; its stdio streams carry their FILE.
  if (stream->type == SDL_RWOPS_STDFILE) return fileAppends(stream->hidden.stdio.fp);
#endif
  return false;
}

}  // namespace quarvel

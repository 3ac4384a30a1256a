#include "rwops_io.h"

#include <climits>

#include "../platform.h"
#include "SDL_version.h"

namespace quarvel {

// SDL 1.2 (int offsets and counts, -1 for errors) and SDL 2 (64-bit offsets,
// size_t counts, 0 for errors) both fit the conversions below.

namespace {

long seekStream(SDL_RWops* stream, long offset, int whence) {
  return static_cast<long>(stream->seek(stream, offset, whence));
}

// SDL 2 reports a read error as the end of the stream; a stream that knows its
// size shows the difference: it ended before the end.
bool endedEarly([[maybe_unused]] SDL_RWops* stream) {
#if SDL_MAJOR_VERSION >= 2
  const Sint64 size = stream->size(stream);
  const long position = seekStream(stream, 0, RW_SEEK_CUR);
  return size >= 0 && position >= 0 && position < size;
#else
  return false;  // SDL 1.2 reports errors as -1
#endif
}

}  // namespace

long readStream(SDL_RWops* stream, char* buffer, std::size_t length) {
  const int request = static_cast<int>(length > INT_MAX ? INT_MAX : length);
  const long got = static_cast<long>(stream->read(stream, buffer, 1, request));
  if (got < 0 || got > request) return -1;
  if (got == 0 && endedEarly(stream)) return -1;
  return got;
}

long writeStream(SDL_RWops* stream, const char* data, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) return -1;
  const long written = static_cast<long>(stream->write(stream, data, 1, static_cast<int>(size)));
  return written < 0 ? -1 : written;
}

long streamPosition(SDL_RWops* stream) { return seekStream(stream, 0, RW_SEEK_CUR); }

long streamEnd(SDL_RWops* stream) { return seekStream(stream, 0, RW_SEEK_END); }

bool rewindStream(SDL_RWops* stream) { return seekStream(stream, 0, RW_SEEK_SET) == 0; }

bool writesOnlyAtEnd([[maybe_unused]] SDL_RWops* stream) {
#if SDL_MAJOR_VERSION >= 2 && defined(HAVE_STDIO_H)
  // Only SDL 2 says what kind of stream it is; its stdio streams carry their FILE.
  if (stream->type == SDL_RWOPS_STDFILE) return fileAppends(stream->hidden.stdio.fp);
#endif
  return false;
}

}  // namespace quarvel

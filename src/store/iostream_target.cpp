/*
 * Carries a stream target's reads, writes and seeks to an SDL3 stream, turning SDL's results into
 * byte counts, offsets or -1. The destructor closes the stream only if ownership came with it.
 * Whether writes land at the end is asked of the FILE or descriptor behind the stream.
 */
#include "store/iostream_target.h"

#include <SDL3/SDL_properties.h>

#include <climits>
#include <cstdio>
#include <new>

#include "errors/failure.h"
#include "os/append.h"

namespace quarvel {

std::unique_ptr<IoStreamTarget> IoStreamTarget::make(SDL_IOStream* stream, bool closeio) noexcept {
  try {
    return std::make_unique<IoStreamTarget>(stream, closeio);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
    if (closeio) SDL_CloseIO(stream);
    return nullptr;
  }
}

IoStreamTarget::~IoStreamTarget() {
  if (closeio_) SDL_CloseIO(stream_);
}

bool IoStreamTarget::writesOnlyAtEnd() const {
  // SDL's file streams name their FILE or descriptor among the stream's
  // properties.
  const SDL_PropertiesID properties = SDL_GetIOProperties(stream_);
  if (!properties) return false;
  auto* file = static_cast<std::FILE*>(
      SDL_GetPointerProperty(properties, SDL_PROP_IOSTREAM_STDIO_FILE_POINTER, nullptr));
  if (file) return fileAppends(file);
  const Sint64 descriptor =
      SDL_GetNumberProperty(properties, SDL_PROP_IOSTREAM_FILE_DESCRIPTOR_NUMBER, -1);
  // The default -1 fails the range check while descriptor 0 passes; the upper bound keeps the cast
  // from turning 4294967296 into 0, another descriptor.
  return descriptor >= 0 && descriptor <= INT_MAX &&
         descriptorAppends(static_cast<int>(descriptor));
}

long IoStreamTarget::readSome(char* buffer, std::size_t length) {
  const std::size_t got = SDL_ReadIO(stream_, buffer, length);
  const SDL_IOStatus status = SDL_GetIOStatus(stream_);
  // Bytes that arrive with an error status are not reported: 100 bytes and an error give -1.
  if (got > length || status == SDL_IO_STATUS_ERROR) return -1;
  if (got == 0 && status != SDL_IO_STATUS_EOF) return -1;
  return static_cast<long>(got);
}

long IoStreamTarget::writeAll(const char* data, std::size_t size) {
  const std::size_t written = SDL_WriteIO(stream_, data, size);
  // A short write is not turned into -1: 40 of 100 bytes returns 40.
  return written > size ? -1 : static_cast<long>(written);
}

long IoStreamTarget::settle() {
  // flush has already noted its failure, so no second message is added.
  if (!flush()) return -1;
  const long position = static_cast<long>(SDL_TellIO(stream_));
  if (position < 0) fail("stream: refused to tell its offset after the write");
  return position;
}

bool IoStreamTarget::flush() {
  if (SDL_FlushIO(stream_)) return true;
  fail("stream: flush failed");
  return false;
}

long IoStreamTarget::length() { return static_cast<long>(SDL_GetIOSize(stream_)); }

bool IoStreamTarget::rewind() { return SDL_SeekIO(stream_, 0, SDL_IO_SEEK_SET) == 0; }

}  // namespace quarvel

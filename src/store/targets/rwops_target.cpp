/*
 * Forwards the operations StreamTarget calls to the SDL_RWops helpers, which turn SDL's results
 * into its conventions.
 */
#include "rwops_target.h"

#include "rwops_io.h"

namespace quarvel {

long RwopsTarget::readSome(char* buffer, std::size_t length) {
  return readStream(stream_, buffer, length);
}

long RwopsTarget::writeAll(const char* data, std::size_t size) {
  // A size above INT_MAX gives -1 before any byte is written.
  return writeStream(stream_, data, size);
}

long RwopsTarget::settle() { return streamPosition(stream_); }

long RwopsTarget::length() { return streamEnd(stream_); }

bool RwopsTarget::rewind() { return rewindStream(stream_); }

}  // namespace quarvel

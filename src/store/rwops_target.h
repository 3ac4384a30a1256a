// A configuration kept in a caller's SDL_RWops (SDL 1.2 or SDL 2), rewritten
// in place by the rules of StreamTarget. The only code that touches such a
// stream: its own operation slots, called directly, so that the library links
// no SDL.
#ifndef QUARVEL_STORE_RWOPS_TARGET_H
#define QUARVEL_STORE_RWOPS_TARGET_H

#include <cstddef>

#include "SDL_rwops.h"
#include "store/stream_target.h"

namespace quarvel {

class RwopsTarget : public StreamTarget {
 public:
  // The caller keeps stream, which must outlive the target.
  explicit RwopsTarget(SDL_RWops* stream) noexcept : stream_(stream) {}

  // True when stream is known to write only at its end, whatever its offset
  // (a file opened for appending); false when it does not or cannot be known.
  static bool writesOnlyAtEnd(SDL_RWops* stream);

 protected:
  // Bytes read into buffer, 0 at the end, -1 on an error (including an SDL 2
  // stream that knows its size and ended before it).
  long readSome(char* buffer, std::size_t length) override;
  // Writes the bytes in one call; how many the stream took, or -1.
  long writeAll(const char* data, std::size_t size) override;
  // The seek that tells the offset also hands stdio's buffer to the system:
  // C stdio flushes its buffer on every seek.
  long settle() override;
  // A seek to offset 0 flushes as well, and at a block's start a C library
  // has nothing to read back, as it may at the offset a write ended.
  bool flush() override;
  long length() override;
  bool rewind() override;

 private:
  // The offset after a seek of 0 from whence, or -1.
  long seek(int whence);
  // SDL 2 reports a read error as the end of the stream; a stream that knows
  // its size shows the difference: it ended before the end.
  bool endedEarly();

  SDL_RWops* stream_;
};

}  // namespace quarvel

#endif

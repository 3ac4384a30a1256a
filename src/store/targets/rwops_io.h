// The only code that touches the caller's SDL_RWops (of SDL 1.2 or SDL 2): its
// own operation slots, called directly, so that the library links no SDL.
#ifndef QUARVEL_STORE_TARGETS_RWOPS_IO_H
#define QUARVEL_STORE_TARGETS_RWOPS_IO_H

#include <cstddef>

#include "SDL_rwops.h"

namespace quarvel {

// Bytes read into buffer, 0 at the end, -1 on an error (including an SDL 2
// stream that knows its size and ended before it).
long readStream(SDL_RWops* stream, char* buffer, std::size_t length);

// Writes the bytes in one call; returns how many the stream took, or -1 on an
// error.
long writeStream(SDL_RWops* stream, const char* data, std::size_t size);

// The stream's offset, or -1 when it cannot tell. The seek it takes also
// hands buffered bytes on: C stdio flushes its buffer on every seek.
long streamPosition(SDL_RWops* stream);

// The stream's length (moving it to its end), or -1 when it cannot tell.
long streamEnd(SDL_RWops* stream);

// Moves the stream to offset 0; false when the stream refuses.
bool rewindStream(SDL_RWops* stream);

// True when the stream is known to write only at its end, whatever its offset
// (a file opened for appending); false when it does not or cannot be known.
bool writesOnlyAtEnd(SDL_RWops* stream);

}  // namespace quarvel

#endif

// The only code that touches the caller's SDL_RWops (of SDL 1.2 or SDL 2), and
// the callbacks through which libxml2 reads a document from it and serializes
// one into memory.
#ifndef QUARVEL_STORE_STREAM_BRIDGE_H
#define QUARVEL_STORE_STREAM_BRIDGE_H

#include <cstddef>
#include <string>

#include "SDL_rwops.h"

namespace quarvel {

// Context of the read callbacks: what has been read so far, and how it ended.
struct StreamReader {
  explicit StreamReader(SDL_RWops* source) : stream(source) {}

  SDL_RWops* stream;
  std::string content;  // every byte handed to the parser (the bytes before the first NUL)
  bool ended = false;   // the stream ended, or a NUL byte ended the content
  bool atNul = false;   // a NUL byte ended it: the stream may go on after it
  bool failed = false;  // the stream reported an error, or memory ran out
};

// libxml2 input callbacks; the context is a StreamReader. Reading stops at the
// first NUL byte, which ends the content.
int readStream(void* context, char* buffer, int length);
int closeInput(void* context);

// Context of readText: a serialized document read back the way a stream is.
struct TextReader {
  explicit TextReader(const std::string& source) : text(source) {}

  const std::string& text;
  std::size_t offset = 0;
};
int readText(void* context, char* buffer, int length);

// libxml2 output callbacks; the context is the std::string that collects the
// serialized document.
int appendToText(void* context, const char* buffer, int length);
int closeOutput(void* context);

// The stream's current offset, or -1 when it cannot tell.
long streamPosition(SDL_RWops* stream);

// The stream's length (moving it to its end), or -1 when it cannot tell.
long streamEnd(SDL_RWops* stream);

// Moves the stream to offset 0; false when the stream refuses.
bool rewindStream(SDL_RWops* stream);

// Writes the bytes in one call; returns how many the stream took, or -1 on error.
long writeStream(SDL_RWops* stream, const char* data, std::size_t size);

}  // namespace quarvel

#endif

#include "stream_bridge.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace quarvel {

int readStream(void* context, char* buffer, int length) {
  auto& reader = *static_cast<StreamReader*>(context);
  if (reader.failed) return -1;
  if (reader.ended || length <= 0) return 0;
  // libxml2 misreads the start of a document delivered a byte or two at a time,
  // so short reads are gathered until the request is filled or the stream ends.
  int got = 0;
  while (got < length) {
    const int part = SDL_RWread(reader.stream, buffer + got, 1, length - got);
    if (part < 0 || part > length - got) {
      reader.failed = true;
      return -1;
    }
    if (part == 0) break;
    got += part;
    if (std::memchr(buffer + got - part, '\0', static_cast<std::size_t>(part))) break;
  }
  if (got == 0) {
    reader.ended = true;
    return 0;
  }
  const void* nul = std::memchr(buffer, '\0', static_cast<std::size_t>(got));
  const int kept = nul ? static_cast<int>(static_cast<const char*>(nul) - buffer) : got;
  if (nul) reader.ended = true;
  try {
    reader.content.append(buffer, static_cast<std::size_t>(kept));
  } catch (const std::bad_alloc&) {
    reader.failed = true;
    return -1;
  }
  return kept;
}

int closeInput(void*) { return 0; }

int readText(void* context, char* buffer, int length) {
  auto& reader = *static_cast<TextReader*>(context);
  const std::size_t count =
      std::min(reader.text.size() - reader.offset, static_cast<std::size_t>(std::max(length, 0)));
  std::memcpy(buffer, reader.text.data() + reader.offset, count);
  reader.offset += count;
  return static_cast<int>(count);
}

int appendToText(void* context, const char* buffer, int length) {
  if (length < 0) return -1;
  try {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return length;
}

int closeOutput(void*) { return 0; }

long streamPosition(SDL_RWops* stream) { return SDL_RWseek(stream, 0, RW_SEEK_CUR); }

bool rewindStream(SDL_RWops* stream) { return SDL_RWseek(stream, 0, RW_SEEK_SET) == 0; }

long writeStream(SDL_RWops* stream, const char* data, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) return -1;
  const int written = SDL_RWwrite(stream, data, 1, static_cast<int>(size));
  return written < 0 ? -1 : written;
}

}  // namespace quarvel

#include "stream_bridge.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "SDL_version.h"

namespace quarvel {

// The stream's own operation slots are called directly, never SDL's library
// functions: SDL 1.2 (int offsets and counts, -1 for errors) and SDL 2 (64-bit
// offsets, size_t counts, 0 for errors) both fit the conversions below.

namespace {

long seekStream(SDL_RWops* stream, long offset, int whence) {
  return static_cast<long>(stream->seek(stream, offset, whence));
}

// Bytes read, 0 at the end, -1 on an error.
long readSome(SDL_RWops* stream, char* buffer, int length) {
  return static_cast<long>(stream->read(stream, buffer, 1, length));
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

// Fails a read that may already have put bytes into libxml2's buffer. libxml2
// 2.9.14 reads those bytes, and the uninitialised ones after them, even when
// the callback reports an error (valgrind shows it): they are cleared first.
int failedRead(StreamReader& reader, char* buffer, int written) {
  std::memset(buffer, 0, static_cast<std::size_t>(written));
  reader.failed = true;
  return -1;
}

}  // namespace

int readStream(void* context, char* buffer, int length) {
  auto& reader = *static_cast<StreamReader*>(context);
  if (reader.failed) return -1;
  if (reader.ended || length <= 0) return 0;
  // libxml2 misreads the start of a document delivered a byte or two at a time,
  // so short reads are gathered until the request is filled or the stream ends.
  int got = 0;
  const char* nul = nullptr;
  while (got < length && !nul) {
    const long part = readSome(reader.stream, buffer + got, length - got);
    if (part < 0 || part > length - got) return failedRead(reader, buffer, got);
    if (part == 0) {
      if (endedEarly(reader.stream)) return failedRead(reader, buffer, got);
      break;
    }
    nul = static_cast<const char*>(std::memchr(buffer + got, '\0', static_cast<std::size_t>(part)));
    got += static_cast<int>(part);
  }
  if (got == 0) {
    reader.ended = true;
    return 0;
  }
  int kept = nul ? static_cast<int>(nul - buffer) : got;
  if (nul) reader.ended = reader.atNul = true;
  const bool first = reader.content.empty();
  try {
    reader.content.append(buffer, static_cast<std::size_t>(kept));
  } catch (const std::bad_alloc&) {
    return failedRead(reader, buffer, got);
  }
  // Told the text is UTF-8, libxml2 2.9.14 reads a UTF-8 byte order mark as
  // content and refuses the document: the parser is not given it. It stays in
  // the content, which is what the stream held.
  static constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
  if (first && kept >= 3 && std::memcmp(buffer, kByteOrderMark, 3) == 0) {
    kept -= 3;
    std::memmove(buffer, buffer + 3, static_cast<std::size_t>(kept));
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

long streamPosition(SDL_RWops* stream) { return seekStream(stream, 0, RW_SEEK_CUR); }

long streamEnd(SDL_RWops* stream) { return seekStream(stream, 0, RW_SEEK_END); }

bool rewindStream(SDL_RWops* stream) { return seekStream(stream, 0, RW_SEEK_SET) == 0; }

long writeStream(SDL_RWops* stream, const char* data, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) return -1;
  const long written = static_cast<long>(stream->write(stream, data, 1, static_cast<int>(size)));
  return written < 0 ? -1 : written;
}

}  // namespace quarvel

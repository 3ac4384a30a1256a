// A stream of the tests' own: a memory stream that grows as it is written, or
// a fixed block, with faults that can be switched on one at a time. An
// SDL_RWops with the tests' slots for SDL 1.2 and SDL 2; for SDL3 an
// SDL_IOStream made by SDL_OpenIO over the tests' SDL_IOStreamInterface, its
// errors reported through the status SDL3 streams set. rw() gives either,
// under the one name the tests use (support/sdl_names.h).
#ifndef QUARVEL_TESTS_TEST_STREAM_H
#define QUARVEL_TESTS_TEST_STREAM_H

#include <cstddef>
#include <string>

#include "quarvel.h"
#include "sdl_names.h"

class TestStream {
 public:
  explicit TestStream(std::string content = {});
  TestStream(const TestStream&) = delete;
  TestStream& operator=(const TestStream&) = delete;
  ~TestStream();

  // For SDL3, valid until the stream is closed (by the library, for a handle
  // opened with closeio), after which closed is true.
  SDL_RWops* rw() { return ops_; }
  const std::string& bytes() const { return data_; }
  void setBytes(std::string content) { data_ = std::move(content); }
  long position() const { return static_cast<long>(position_); }
  void setPosition(std::size_t position) { position_ = position; }

  // Faults. A negative or npos value switches one off.
  std::size_t capacity = std::string::npos;     // a fixed block: writes stop at its end
  std::size_t writeLimit = std::string::npos;   // writes fail once they reach this offset
  bool writeErrorAtLimit = false;               // ... with -1 instead of a short count
  long limitedWriteNumber = -1;                 // writeLimit holds for this write only (from 0)
  bool refuseWrites = false;                    // every write returns -1
  long refuseSeekNumber = -1;                   // the n-th seek (from 0) returns -1
  bool refuseSeeks = false;                     // every seek returns -1
  bool oneByteReads = false;                    // reads return at most one byte
  std::size_t readErrorAt = std::string::npos;  // a read reaching this offset returns -1
#if SDL_MAJOR_VERSION >= 3
  // SDL3 only: statuses and flushes.
  long refuseFlushNumber = -1;  // the n-th flush (from 0) fails
  bool refuseFlushes = false;   // every flush fails
  // A read at the end gives no bytes with this status instead of
  // SDL_IO_STATUS_EOF (SDL_IO_STATUS_READY: a stream that sets none).
  SDL_IOStatus endStatus = SDL_IO_STATUS_EOF;
#endif

  // What the library did with the stream.
  int seeks = 0;
  int reads = 0;
  int writes = 0;
  int flushes = 0;  // SDL3 only
  bool closed = false;

 private:
#if SDL_MAJOR_VERSION >= 3
  using Offset = Sint64;
  using Whence = SDL_IOWhence;
  static TestStream& self(void* userdata);
  static Sint64 SDLCALL size(void* userdata);
  static Sint64 SDLCALL seek(void* userdata, Sint64 offset, SDL_IOWhence whence);
  static size_t SDLCALL read(void* userdata, void* buffer, size_t size, SDL_IOStatus* status);
  static size_t SDLCALL write(void* userdata, const void* buffer, size_t size,
                              SDL_IOStatus* status);
  static bool SDLCALL flush(void* userdata, SDL_IOStatus* status);
  static bool SDLCALL close(void* userdata);
#else
#if SDL_MAJOR_VERSION >= 2
  using Offset = Sint64;
  using Count = size_t;
  static Sint64 size(SDL_RWops* rw);
#else
  using Offset = int;
  using Count = int;
#endif
  using Whence = int;
  static TestStream& self(SDL_RWops* rw);
  static Offset seek(SDL_RWops* rw, Offset offset, int whence);
  static Count read(SDL_RWops* rw, void* buffer, Count size, Count count);
  static Count write(SDL_RWops* rw, const void* buffer, Count size, Count count);
  static int close(SDL_RWops* rw);
  // What a read or write returns for an error: SDL 2 has only short counts.
  static Count failure();
  SDL_RWops slots_{};
#endif
  // The stream operations, whatever SDL calls them through. A read or write
  // sets error for a failure it reports, beside the bytes it took (short
  // counts are the only report SDL 2 streams have).
  long seekTo(long offset, Whence whence);
  std::size_t readBytes(void* buffer, std::size_t wanted, bool& error);
  std::size_t writeBytes(const void* buffer, std::size_t size, bool& error);

  SDL_RWops* ops_ = nullptr;
  std::string data_;
  std::size_t position_ = 0;
};

#endif

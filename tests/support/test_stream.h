// An SDL_RWops of the tests' own: a memory stream that grows as it is written,
// or a fixed block, with faults that can be switched on one at a time.
#ifndef QUARVEL_TESTS_TEST_STREAM_H
#define QUARVEL_TESTS_TEST_STREAM_H

#include <cstddef>
#include <string>

#include "SDL_rwops.h"
#include "SDL_version.h"

class TestStream {
 public:
  explicit TestStream(std::string content = {});
  TestStream(const TestStream&) = delete;
  TestStream& operator=(const TestStream&) = delete;

  SDL_RWops* rw() { return &ops_; }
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

  // What the library did with the stream.
  int seeks = 0;
  int reads = 0;
  int writes = 0;
  bool closed = false;

 private:
#if SDL_MAJOR_VERSION >= 2
  using Offset = Sint64;
  using Count = size_t;
  static Sint64 size(SDL_RWops* rw);
#else
  using Offset = int;
  using Count = int;
#endif
  static TestStream& self(SDL_RWops* rw);
  static Offset seek(SDL_RWops* rw, Offset offset, int whence);
  static Count read(SDL_RWops* rw, void* buffer, Count size, Count count);
  static Count write(SDL_RWops* rw, const void* buffer, Count size, Count count);
  static int close(SDL_RWops* rw);
  // What a read or write returns for an error: SDL 2 has only short counts.
  static Count failure();

  SDL_RWops ops_{};
  std::string data_;
  std::size_t position_ = 0;
};

#endif

// What the benchmarks share: the configuration they work on, a stream that
// counts the calls made on it, and a heap that counts its bytes.
#ifndef QUARVEL_BENCH_SUPPORT_H
#define QUARVEL_BENCH_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SDL_rwops.h"
#include "SDL_version.h"

namespace bench {

// N integer values as N/10 sections of 10 keys: "sec<i>/key<j>", each holding a
// six-digit number, so that rotating sets keep the document's size.
struct Layout {
  explicit Layout(std::size_t values);

  std::size_t values;
  std::size_t sections;
  std::vector<std::string> keys;            // "sec<i>/key<j>", index i * 10 + j
  std::vector<std::string> sectionNames;    // "sec<i>"
  std::vector<std::string> attributeNames;  // "key<j>", j < 10

  // The document as the library stores it (formatted, UTF-8, root "Quarvel").
  std::string document() const;
  // The value stored under key index k at the start.
  static std::int32_t initialValue(std::size_t k) { return 100000 + static_cast<std::int32_t>(k); }
  // The value the i-th set of a rotation gives key index k: it alternates
  // between two six-digit numbers per round, so the document keeps its size.
  std::int32_t rotatingValue(std::size_t i, std::size_t k) const {
    return initialValue(k) + ((i / values) % 2 == 0 ? 100000 : 0);
  }
  // The key index of the i-th operation of a rotation: every key once per N
  // operations, in the document's order.
  std::size_t rotated(std::size_t i) const { return i % values; }
  // Every key once per N operations too, but jumping between sections, so that
  // nearly every get at N = 100 000 misses the processor's caches.
  std::size_t scattered(std::size_t i) const { return (i * 7919) % values; }
};

enum class StreamKind { memory, file };
const char* nameOf(StreamKind kind);

// An SDL_RWops that passes every call on to SDL's own memory or file stream and
// counts the writes. The library and the floor are both given this one.
class CountingStream {
 public:
  CountingStream(StreamKind kind, std::size_t capacity);
  ~CountingStream();
  CountingStream(const CountingStream&) = delete;
  CountingStream& operator=(const CountingStream&) = delete;

  SDL_RWops* rw() { return &ops_; }
  // Replaces the stream's whole content with text and moves to offset 0.
  void store(const std::string& text);
  // The stream's content from offset 0 up to its end or its first NUL.
  std::string content();

  std::size_t writes = 0;
  std::size_t bytesWritten = 0;

 private:
  static CountingStream& self(SDL_RWops* ops);
#if SDL_MAJOR_VERSION >= 2
  static Sint64 SDLCALL sizeOf(SDL_RWops* ops);
  static Sint64 SDLCALL seek(SDL_RWops* ops, Sint64 offset, int whence);
  static size_t SDLCALL read(SDL_RWops* ops, void* data, size_t size, size_t count);
  static size_t SDLCALL write(SDL_RWops* ops, const void* data, size_t size, size_t count);
#else
  static int SDLCALL seek(SDL_RWops* ops, int offset, int whence);
  static int SDLCALL read(SDL_RWops* ops, void* data, int size, int count);
  static int SDLCALL write(SDL_RWops* ops, const void* data, int size, int count);
#endif
  static int SDLCALL close(SDL_RWops* ops);

  StreamKind kind_;
  std::vector<char> memory_;
  std::FILE* file_ = nullptr;
  SDL_RWops* inner_ = nullptr;
  SDL_RWops ops_{};
};

// Heap bytes in use, counted over libxml2's allocator (installed with
// xmlMemSetup) and the program's operator new, in malloc's usable sizes.
struct HeapCount {
  std::size_t current = 0;
  std::size_t peak = 0;
};
// Installs the counting allocator into libxml2; call first thing in main.
void installCountingHeap();
void* countedMalloc(std::size_t size);
void countedFree(void* block);
HeapCount& heap();
// Starts a new peak from what is in use now.
inline void resetPeak() { heap().peak = heap().current; }

}  // namespace bench

#endif

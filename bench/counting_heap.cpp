// The counting heap of the benchmark program: libxml2's allocator and the
// program's operator new, counted in malloc's usable sizes.
#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "support.h"

namespace bench {

// The counting heap. The benchmarks run on one thread, so plain counters do.

HeapCount& heap() {
  static HeapCount count;
  return count;
}

namespace {

void* counted(void* block) {
  if (block) {
    HeapCount& count = heap();
    count.current += malloc_usable_size(block);
    if (count.current > count.peak) count.peak = count.current;
  }
  return block;
}

void uncount(void* block) {
  if (block) heap().current -= malloc_usable_size(block);
}

}  // namespace

void* countedMalloc(size_t size) { return counted(std::malloc(size)); }

void countedFree(void* block) {
  uncount(block);
  std::free(block);
}

namespace {

void* countedRealloc(void* block, size_t size) {
  const std::size_t before = block ? malloc_usable_size(block) : 0;
  void* moved = std::realloc(block, size);
  if (!moved) return nullptr;
  heap().current -= before;
  return counted(moved);
}

char* countedStrdup(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(countedMalloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

}  // namespace

void installCountingHeap() {
  xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup);
}

}  // namespace bench

// The program's operator new and delete, counted the same way; the library's
// containers and strings come through these too.

namespace {

void* newBlock(std::size_t size) {
  void* block = bench::countedMalloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return newBlock(size); }
void* operator new[](std::size_t size) { return newBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return bench::countedMalloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return bench::countedMalloc(size ? size : 1);
}
void operator delete(void* block) noexcept { bench::countedFree(block); }
void operator delete[](void* block) noexcept { bench::countedFree(block); }
void operator delete(void* block, std::size_t) noexcept { bench::countedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { bench::countedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { bench::countedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { bench::countedFree(block); }

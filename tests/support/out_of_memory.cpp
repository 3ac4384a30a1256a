#include "out_of_memory.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace oom {

Counter newCounter;
Counter xmlCounter;
long skippedPoints = 0;
std::string failCopyOf;

namespace {

// Allocations made while skipping is decided must not count themselves.
bool insideCounter = false;

// Failure paths of libxml2 2.9.14 that leave a block behind, by the innermost
// exported libxml2 functions of the failed allocation; found by the sweep (the
// backtraces are printed when a leak is found) and checked against its source.
const std::vector<std::vector<std::string>> kLibxml2Leaks = {};

// libxml2 allocation points not failed: libxml2 2.9.14 leaks on their failure
// paths (see kLibxml2Leaks). Keyed by the libxml2 functions on the stack.
bool skippedPoint() {
  insideCounter = true;
  void* frames[64];
  const int depth = backtrace(frames, 64);
  const std::vector<std::string> names = libxml2Functions(frames, depth);
  bool skip = false;
  for (const std::vector<std::string>& leak : kLibxml2Leaks) {
    if (names.size() >= leak.size() && std::equal(leak.begin(), leak.end(), names.begin())) {
      skip = true;
    }
  }
  insideCounter = false;
  return skip;
}

void* allocate(std::size_t size, bool throws) {
  if (newCounter.failsNow()) {
    if (throws) throw std::bad_alloc();
    return nullptr;
  }
  void* block = std::malloc(size ? size : 1);
  if (!block) {
    if (throws) throw std::bad_alloc();
    return nullptr;
  }
  ++newCounter.live;
  return block;
}

void release(void* block) {
  if (!block) return;
  --newCounter.live;
  std::free(block);
}

// libxml2's blocks carry a header linking every live block, so that a leaked
// one can be found and traced back to where it was allocated.
struct alignas(16) Header {
  Header* prev;
  Header* next;
  std::uint64_t serial;
  std::uint64_t magic;
};
constexpr std::uint64_t kMagic = 0x71766c6d656d0001;
Header liveBlocks = {&liveBlocks, &liveBlocks, 0, kMagic};
std::uint64_t serials = 1;
// When set, the backtrace of the block with this serial is kept.
std::uint64_t tracedSerial = 0;
void* tracedFrames[64];
int tracedDepth = 0;
// The backtrace of the allocation that failed last.
void* failedFrames[64];
int failedDepth = 0;

void link(Header* header) {
  header->magic = kMagic;
  header->serial = serials++;
  header->next = liveBlocks.next;
  header->prev = &liveBlocks;
  liveBlocks.next->prev = header;
  liveBlocks.next = header;
  if (header->serial == tracedSerial) tracedDepth = backtrace(tracedFrames, 64);
}

void unlink(Header* header) {
  header->prev->next = header->next;
  header->next->prev = header->prev;
  header->magic = 0;
}

// A copy of failCopyOf: its size, made by libxml2's string copy (xmlStrdup,
// which releases from 2.12 on make a call of xmlStrndup, so that either may be
// the frame seen) for another libxml2 function rather than for the library.
// The function that wants the copy is not matched by name: inlining and tail
// calls hide it differently in each release (2.12's xmlNewProp leaves only an
// unexported frame).
bool failsCopy(std::size_t size) {
  if (!xmlCounter.armed || xmlCounter.fired || insideCounter) return false;
  if (size != failCopyOf.size() + 1) return false;
  insideCounter = true;
  failedDepth = backtrace(failedFrames, 64);
  const std::vector<std::string> names = libxml2Functions(failedFrames, failedDepth);
  const bool copy = names.size() >= 2 && (names[0] == "xmlStrdup" || names[0] == "xmlStrndup");
  insideCounter = false;
  xmlCounter.fired = copy;
  return copy;
}

bool xmlFails(std::size_t size) {
  if (!failCopyOf.empty()) return failsCopy(size);
  if (!xmlCounter.failsNow()) return false;
  failedDepth = backtrace(failedFrames, 64);
  return true;
}

void* xmlAlloc(std::size_t size) {
  if (xmlFails(size)) return nullptr;
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (!header) return nullptr;
  link(header);
  ++xmlCounter.live;
  return header + 1;
}

void xmlRelease(void* block) {
  if (!block) return;
  Header* header = static_cast<Header*>(block) - 1;
  if (header->magic != kMagic) std::abort();  // not a block of this allocator
  unlink(header);
  --xmlCounter.live;
  std::free(header);
}

void* xmlResize(void* block, std::size_t size) {
  if (!block) return xmlAlloc(size);
  if (xmlFails(size)) return nullptr;
  Header* header = static_cast<Header*>(block) - 1;
  if (header->magic != kMagic) std::abort();
  unlink(header);
  auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
  if (!moved) {
    link(header);
    return nullptr;
  }
  link(moved);
  return moved + 1;
}

char* xmlCopy(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  void* copy = xmlAlloc(size);
  if (copy) std::memcpy(copy, text, size);
  return static_cast<char*>(copy);
}

// The program's object, as frameOf names it: set once, before any sweep.
std::string programObject;

std::string describe(void* const* frames, int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) {
    const Frame frame = frameOf(frames[i]);
    text += "    " + frame.object + " " + frame.function + "\n";
    if (frame.function == "main") break;
  }
  return text;
}

}  // namespace

bool Counter::failsNow() {
  if (!armed || insideCounter) return false;
  ++count;
  if (count != failAt) return false;
  if (this == &xmlCounter && skippedPoint()) {
    ++skippedPoints;
    return false;
  }
  fired = true;
  return true;
}

bool installLibxml2Allocator() {
  if (xmlMemSetup(xmlRelease, xmlAlloc, xmlResize, xmlCopy) != 0) return false;
  // backtrace() loads its unwinder on first use; not inside a sweep.
  void* frames[4];
  backtrace(frames, 4);
  programObject = frameOf(reinterpret_cast<void*>(&installLibxml2Allocator)).object;
  return true;
}

std::uint64_t nextSerial() { return serials; }

std::uint64_t oldestLiveSince(std::uint64_t first) {
  std::uint64_t oldest = 0;
  for (Header* h = liveBlocks.next; h != &liveBlocks; h = h->next) {
    if (h->serial >= first && (!oldest || h->serial < oldest)) oldest = h->serial;
  }
  return oldest;
}

void traceSerial(std::uint64_t serial) { tracedSerial = serial; }
std::string tracedAllocation() { return describe(tracedFrames, tracedDepth); }
std::string failedAllocation() { return describe(failedFrames, failedDepth); }

Frame frameOf(void* address) {
  Dl_info info{};
  if (!dladdr(address, &info)) return {"?", "?"};
  const char* slash = info.dli_fname ? std::strrchr(info.dli_fname, '/') : nullptr;
  return {slash ? slash + 1 : (info.dli_fname ? info.dli_fname : "?"),
          info.dli_sname ? info.dli_sname : "?"};
}

bool inLibxml2(const Frame& frame) { return frame.object.rfind("libxml2", 0) == 0; }

bool inLibrary(const Frame& frame) {
  return frame.object.rfind("libquarvel", 0) == 0 || frame.object == programObject;
}

std::vector<std::string> libxml2Functions(void* const* frames, int depth) {
  std::vector<std::string> names;
  for (int i = 0; i < depth; ++i) {
    const Frame frame = frameOf(frames[i]);
    // The allocator's own frames come first, in the program.
    if (inLibrary(frame) && !names.empty()) break;
    if (inLibxml2(frame) && (names.empty() || names.back() != frame.function)) {
      names.push_back(frame.function);
    }
  }
  return names;
}

}  // namespace oom

void* operator new(std::size_t size) { return oom::allocate(size, true); }
void* operator new[](std::size_t size) { return oom::allocate(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return oom::allocate(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return oom::allocate(size, false);
}
void operator delete(void* block) noexcept { oom::release(block); }
void operator delete[](void* block) noexcept { oom::release(block); }
void operator delete(void* block, std::size_t) noexcept { oom::release(block); }
void operator delete[](void* block, std::size_t) noexcept { oom::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { oom::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { oom::release(block); }

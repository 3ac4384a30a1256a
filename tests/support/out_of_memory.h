// Allocations that fail on demand, for the out-of-memory sweeps: counters of
// the global operator new (replaced by out_of_memory.cpp, which only the
// sweeps' program links) and of libxml2's allocator (installed by
// installLibxml2Allocator), each failing the allocation of a chosen number;
// libxml2's live blocks linked, so that a leaked one is traced back to where
// it was allocated; and the frames of a stack told apart by the object they
// are in.
#ifndef QUARVEL_TESTS_OUT_OF_MEMORY_H
#define QUARVEL_TESTS_OUT_OF_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oom {

// One kind of allocation: counted while armed, the failAt-th of them fails.
struct Counter {
  bool armed = false;
  long count = 0;
  long failAt = -1;
  bool fired = false;
  long live = 0;  // blocks allocated and not yet freed, armed or not

  bool failsNow();
};

extern Counter newCounter;
extern Counter xmlCounter;

// libxml2 allocation points left unfailed because libxml2 leaks on their
// failure paths (kLibxml2Leaks in out_of_memory.cpp), since the last reset.
extern long skippedPoints;

// When set, the first armed allocation of a copy of this text made by libxml2
// for itself fails instead of the failAt-th.
extern std::string failCopyOf;

// Makes libxml2 allocate through the counter; before it allocates anything,
// so that every block it frees is one of these. False when libxml2 refuses.
bool installLibxml2Allocator();

// The serial the next libxml2 block gets; the oldest live block allocated at
// or after first (0 when none).
std::uint64_t nextSerial();
std::uint64_t oldestLiveSince(std::uint64_t first);
// Keeps the backtrace of the block that gets serial (0: none).
void traceSerial(std::uint64_t serial);
// The backtraces, one frame a line: of the block traced, and of the libxml2
// allocation that failed last.
std::string tracedAllocation();
std::string failedAllocation();

// Where an address is: the object's file name and the exported function.
struct Frame {
  std::string object;
  std::string function;
};
Frame frameOf(void* address);
bool inLibxml2(const Frame& frame);
// The library's code: its shared object, or the program the sweeps link it
// into (where the tests' own code is too: a crash there is as much a fault).
bool inLibrary(const Frame& frame);

// The exported libxml2 functions on a stack, innermost first, from the first
// libxml2 frame up to the library's frame that called libxml2.
std::vector<std::string> libxml2Functions(void* const* frames, int depth);

}  // namespace oom

#endif

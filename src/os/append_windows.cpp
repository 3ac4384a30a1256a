#include "os/append.h"

namespace quarvel {

// The C runtime keeps "a" as its own flag of the descriptor, which nothing
// public reads: such a stream is found by the offset after its first write.
bool fileAppends(std::FILE*) { return false; }

bool descriptorAppends(int) { return false; }

}  // namespace quarvel

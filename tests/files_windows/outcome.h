// What a writer child stores and how it ends: shared by the child and the
// tests that check its work.
#ifndef QUARVEL_TESTS_FILES_WINDOWS_OUTCOME_H
#define QUARVEL_TESTS_FILES_WINDOWS_OUTCOME_H

#include <string>

namespace files {

inline std::string keyOf(int writer, int k) {
  return "writer" + std::to_string(writer) + "/key" + std::to_string(k);
}
inline int valueOf(int writer, int k) { return writer * 1000 + k; }

// A writer's exit code: what went wrong first.
enum Outcome { kDone = 0, kNoHandle = 10, kNoStart, kSetFailed, kUnreadable, kValueLost };

}  // namespace files

#endif

// What a writer child stores and how it ends: shared by the child and the
// tests that check its work.
#ifndef QUARVEL_TESTS_FILES_WINDOWS_OUTCOME_H
#define QUARVEL_TESTS_FILES_WINDOWS_OUTCOME_H

namespace files {

// keyOf and valueOf (file_suite.h) say what each writer stores.

// A writer's exit code: what went wrong first.
enum Outcome { kDone = 0, kNoHandle = 10, kNoStart, kSetFailed, kUnreadable, kValueLost };

}  // namespace files

#endif

// Checks the settings-file suites of every system share (tests/files on
// POSIX, tests/files_windows on Windows), for their test programs; the writer
// children, without GoogleTest, take file_suite.h alone.
#ifndef QUARVEL_TESTS_FILE_SUITE_CHECKS_H
#define QUARVEL_TESTS_FILE_SUITE_CHECKS_H

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "file_suite.h"

namespace files {

// Two handles of one process on the file at path set each values of their
// own from two threads at once: each save excludes the other's (the lock is
// the handle's, not the process's), neither waits past the bound, and every
// value of both is in the file after.
inline void expectTwoHandlesAtOnceKeepEachOthersValues(QVL_File* first, QVL_File* second,
                                                       const std::string& path, int each) {
  int failed[2] = {0, 0};
  const auto setAll = [&](int writer, QVL_File* file) {
    for (int k = 0; k < each; ++k)
      failed[writer] += QVL_SetInteger(file, x(keyOf(writer, k)), valueOf(writer, k)) != 0;
    endThread();
  };
  startSdl();
  std::thread one(setAll, 0, first);
  std::thread two(setAll, 1, second);
  one.join();
  two.join();
  EXPECT_EQ(failed[0], 0);
  EXPECT_EQ(failed[1], 0);
  const FilePtr fresh = load(path);
  ASSERT_TRUE(fresh);
  for (int writer = 0; writer < 2; ++writer) {
    for (int k = 0; k < each; ++k)
      EXPECT_EQ(get(fresh.get(), keyOf(writer, k)), std::to_string(valueOf(writer, k)))
          << keyOf(writer, k);
  }
}

}  // namespace files

#endif

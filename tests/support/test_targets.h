// Every target the sweeps run against: a new target is one more line here.
#ifndef QUARVEL_TESTS_TEST_TARGETS_H
#define QUARVEL_TESTS_TEST_TARGETS_H

#include <vector>

#include "file_test_target.h"
#include "stream_test_target.h"
#include "test_target.h"
#ifdef QVL_SDL3
#include "storage_test_target.h"
#endif

inline const std::vector<TargetKind>& targetKinds() {
  static const std::vector<TargetKind> kinds = {
      {"stream", StreamTestTarget::make},
      {"file", FileTestTarget::make},
#ifdef QVL_SDL3
      {"storage", StorageTestTarget::make},
#endif
  };
  return kinds;
}

#endif

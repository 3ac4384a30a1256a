// Every medium the sweeps run against: a new target is one more line here.
#ifndef QUARVEL_TESTS_MEDIUMS_H
#define QUARVEL_TESTS_MEDIUMS_H

#include <vector>

#include "file_medium.h"
#include "medium.h"
#include "stream_medium.h"
#ifdef QVL_SDL3
#include "storage_medium.h"
#endif

inline const std::vector<MediumKind>& mediumKinds() {
  static const std::vector<MediumKind> kinds = {
      {"stream", StreamMedium::make},
      {"file", FileMedium::make},
#ifdef QVL_SDL3
      {"storage", StorageMedium::make},
#endif
  };
  return kinds;
}

#endif

#include <locale.h>
#include <stdlib.h>

#include <new>

#include "os/c_numbers.h"

namespace quarvel {

namespace {

// Made once; the process's and the thread's locales are never touched.
locale_t numberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!locale) throw std::bad_alloc();
  return locale;
}

}  // namespace

long long parseLongLongInC(const char* text) {
  return strtoll_l(text, nullptr, 10, numberLocale());
}

double parseDoubleInC(const char* text) { return strtod_l(text, nullptr, numberLocale()); }

}  // namespace quarvel

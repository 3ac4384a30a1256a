#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "os/c_numbers.h"

namespace quarvel {

namespace {

// Made once; the process's and the thread's locales are never touched.
_locale_t numberLocale() {
  static const _locale_t locale = _create_locale(LC_ALL, "C");
  if (!locale) throw std::bad_alloc();
  return locale;
}

}  // namespace

long long parseLongLongInC(const char* text) {
  return _strtoi64_l(text, nullptr, 10, numberLocale());
}

bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether an out-of-range number is too small rather than too large: its
// exponent is negative, or without one, no digit before the point is nonzero.
bool underflows(const char* begin, const char* end, bool hex) {
  const char marker = hex ? 'p' : 'e';
  for (const char* at = begin; at < end; ++at) {
    if (*at == marker || *at == marker - 'a' + 'A') return at + 1 < end && at[1] == '-';
  }
  for (const char* at = begin; at < end && *at != '.'; ++at) {
    if (*at != '0') return false;
  }
  return true;
}

double parseDoubleInC(const char* text) {
  // The C runtime's strtod reads neither "inf", "nan" nor hexadecimal: the
  // prefix rules of strtod are kept here around std::from_chars.
  while (isCSpace(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                   (isHexDigit(text[2]) || (text[2] == '.' && isHexDigit(text[3])));
  const char* begin = hex ? text + 2 : text;
  const char* end = begin + std::strlen(begin);
  double value = 0;
  const auto result =
      std::from_chars(begin, end, value, hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = underflows(begin, result.ptr, hex) ? 0.0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    value = 0;  // no number
  }
  return negative ? -value : value;
}

}  // namespace quarvel

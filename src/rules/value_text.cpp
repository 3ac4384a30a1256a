#include "rules/value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "errors/utf8.h"
#include "os/c_numbers.h"

namespace quarvel {

namespace {

const char* asChars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

NumberText scientific(double value, int precision) {
  NumberText text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size() - 1, value,
                                    std::chars_format::scientific, precision);
  *result.ptr = '\0';
  return text;
}

// XML 1.0 Char.
bool isXmlChar(std::int32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

NumberText formatInteger(std::int32_t value) {
  NumberText text{};
  *std::to_chars(text.data(), text.data() + text.size() - 1, value).ptr = '\0';
  return text;
}

NumberText formatDouble(double value) {
  NumberText text = scientific(value, 6);
  for (int precision = 7; precision <= 16; ++precision) {
    if (sameDouble(parseDouble(reinterpret_cast<const xmlChar*>(text.data())), value)) break;
    text = scientific(value, precision);
  }
  return text;
}

std::int32_t parseInteger(const xmlChar* text) {
  const long long value = parseLongLongInC(asChars(text));
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

double parseDouble(const xmlChar* text) { return parseDoubleInC(asChars(text)); }

std::size_t unstorableAt(const xmlChar* text) {
  const std::string_view whole(asChars(text));
  std::size_t at = 0;
  while (at < whole.size()) {
    // Most values are ASCII: each such byte is its own character, checked at
    // once; only the rest needs decoding.
    const auto lead = static_cast<unsigned char>(whole[at]);
    if (lead < 0x80) {
      if (!isXmlChar(lead)) return at;
      ++at;
      continue;
    }
    std::string_view rest = whole.substr(at);
    const std::int32_t c = takeCodePoint(rest);
    if (c < 0 || !isXmlChar(c)) return at;
    at = whole.size() - rest.size();
  }
  return std::string_view::npos;
}

}  // namespace quarvel

/*
 * Turns integers, doubles and booleans into text and back, and finds the first place where a text
 * cannot be stored in XML. Reading comes in two kinds: the parse functions return a bare number
 * with no sign of failure, while the strict reads check the form of the whole text first and set
 * their output last. Writing a double leans on reading: digits are added until the text parses
 * back to the same value.
 */
#include "rules/value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "errors/utf8.h"
#include "os/c_numbers.h"

namespace quarvel {

namespace {

const char* asChars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Plain == would call NaN different from itself and 0.0 the same as -0.0; a round trip needs the
// opposite in both cases.
bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// With the 16 digits formatDouble asks for at most, the longest text, such as
// -1.2345678901234567e-308, takes 24 characters, so the conversion cannot run out of room and its
// error code is not checked.
NumberText scientific(double value, int precision) {
  NumberText text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size() - 1, value,
                                    std::chars_format::scientific, precision);
  *result.ptr = '\0';
  return text;
}

// XML 1.0 Char.
bool isXmlChar(std::int32_t c) {
  // Surrogates, 0xFFFE, 0xFFFF and control characters below 0x20 other than tab, line feed and
  // carriage return are left out.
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
  // Each round tests the text made before it: 0.1 stops at once with 1.000000e-01, while 1.0/3
  // goes on to 15 digits after the point. The text with 16 needs no test, since 17 significant
  // digits identify any double.
  for (int precision = 7; precision <= 16; ++precision) {
    if (sameDouble(parseDouble(reinterpret_cast<const xmlChar*>(text.data())), value)) break;
    text = scientific(value, precision);
  }
  return text;
}

NumberText formatInteger64(std::int64_t value) {
  NumberText text{};
  *std::to_chars(text.data(), text.data() + text.size() - 1, value).ptr = '\0';
  return text;
}

const char* formatBoolean(bool value) { return value ? "true" : "false"; }

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at the start of text.
std::size_t digitsAt(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && isDigit(text[count])) ++count;
  return count;
}

// std::from_chars accepts a numeric prefix, so "12a" would pass as 12; checking the form first
// refuses it, along with "" and "-", and leaves range as the only way the conversion can fail.
template <typename Integer>
Strict readDecimal(std::string_view text, Integer& value) {
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == sign || digitsAt(text.substr(sign)) != text.size() - sign)
    return Strict::malformed;
  Integer read = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
  if (result.ec != std::errc()) return Strict::outOfRange;
  value = read;
  return Strict::read;
}

}  // namespace

Strict readInteger(std::string_view text, std::int32_t& value) { return readDecimal(text, value); }

Strict readInteger64(std::string_view text, std::int64_t& value) {
  return readDecimal(text, value);
}

Strict readDouble(std::string_view text, double& value) {
  // The texts formatDouble writes for the numbers that have no digits.
  constexpr std::string_view kNamed[] = {"inf", "-inf", "nan", "-nan"};
  // Matched to kNamed by index, so both lists must keep the same order.
  const double kNamedValues[] = {
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  for (std::size_t i = 0; i < std::size(kNamed); ++i) {
    if (text == kNamed[i]) {
      value = kNamedValues[i];
      return Strict::read;
    }
  }
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  const std::size_t whole = digitsAt(rest);
  if (whole == 0) return Strict::malformed;
  // Tells a true zero from an underflow: "0.00e5" has no nonzero digit before its exponent,
  // "1e-400" has one.
  bool nonzero = rest.substr(0, whole).find_first_not_of('0') != std::string_view::npos;
  rest.remove_prefix(whole);
  if (!rest.empty() && rest[0] == '.') {
    const std::size_t fraction = digitsAt(rest.substr(1));
    // A point needs digits on both sides: "5." and ".5" are malformed.
    if (fraction == 0) return Strict::malformed;
    nonzero = nonzero || rest.substr(1, fraction).find_first_not_of('0') != std::string_view::npos;
    rest.remove_prefix(1 + fraction);
  }
  if (!rest.empty() && (rest[0] == 'e' || rest[0] == 'E')) {
    rest.remove_prefix(1);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
    const std::size_t exponent = digitsAt(rest);
    if (exponent == 0) return Strict::malformed;
    rest.remove_prefix(exponent);
  }
  if (!rest.empty()) return Strict::malformed;
  // The text is a number in a form the C locale reads whole: no name, no
  // hexadecimal, nothing after it.
  const std::string terminated(text);
  const double read = parseDoubleInC(terminated.c_str());
  // The named infinities have returned already, so an infinite result here means the digits
  // overflowed, as in "1e400".
  if (std::isinf(read) || (read == 0 && nonzero)) return Strict::outOfRange;
  value = read;
  return Strict::read;
}

// Matches are exact, so "True" and " 1" are malformed; outOfRange is not a possible result.
Strict readBoolean(std::string_view text, bool& value) {
  if (text == "true" || text == "1") {
    value = true;
  } else if (text == "false" || text == "0") {
    value = false;
  } else {
    return Strict::malformed;
  }
  return Strict::read;
}

std::int32_t parseInteger(const xmlChar* text) {
  const long long value = parseLongLongInC(asChars(text));
  // Clamped before the cast, which would otherwise wrap: 3000000000 gives 2147483647.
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
    // at still marks the character's first byte, whatever decoding consumed.
    if (c < 0 || !isXmlChar(c)) return at;
    // In "a€b", 5 bytes long, decoding from offset 1 leaves 1 byte, so at becomes 4.
    at = whole.size() - rest.size();
  }
  return std::string_view::npos;
}

}  // namespace quarvel

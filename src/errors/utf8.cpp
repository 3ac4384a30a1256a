/*
 * Takes a length and the first bits from the lead byte, adds six bits from each following byte,
 * and advances the view only once all checks pass.
 */
#include "errors/utf8.h"

namespace quarvel {

std::int32_t takeCodePoint(std::string_view& text) {
  if (text.empty()) return -1;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    text.remove_prefix(1);
    return lead;
  }
  std::size_t length;
  std::int32_t code;
  std::int32_t least;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  // Keeps text[i] below within the view when a sequence is cut short.
  if (text.size() < length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  // E2 82 AC builds 0x2, 0x82, then 0x20AC and passes; C0 80 builds 0, under its least of 0x80,
  // and is refused.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  text.remove_prefix(length);
  return code;
}

}  // namespace quarvel

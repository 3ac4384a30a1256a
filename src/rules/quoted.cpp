/*
 * Renders text as a quoted, printable string in a member buffer, in one pass that escapes what
 * could garble a message and cuts long input.
 */
#include "rules/quoted.h"

#include <cstring>
#include <string_view>

#include "errors/utf8.h"

namespace quarvel {

Quoted::Quoted(const xmlChar* text) noexcept {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string_view rest(reinterpret_cast<const char*>(text));
  const std::size_t total = rest.size();
  char* out = text_;
  *out++ = '"';
  // The limit counts input bytes, not output, and is tested between characters, so one begun just
  // below it is still copied whole.
  while (!rest.empty() && total - rest.size() < kShownBytes) {
    const auto byte = static_cast<unsigned char>(rest.front());
    if (byte == '"' || byte == '\\') {
      *out++ = '\\';
      *out++ = static_cast<char>(byte);
      rest.remove_prefix(1);
      continue;
    }
    if (byte >= 0x20 && byte < 0x7f) {
      *out++ = static_cast<char>(byte);
      rest.remove_prefix(1);
      continue;
    }
    // A whole UTF-8 character is shown as it is; anything else byte by byte.
    std::string_view character = rest;
    // Decoding advances a copy, so rest still marks the bytes to copy or escape.
    if (byte >= 0x80 && takeCodePoint(character) >= 0) {
      const std::size_t length = rest.size() - character.size();
      std::memcpy(out, rest.data(), length);
      out += length;
      rest = character;
      continue;
    }
    *out++ = '\\';
    *out++ = 'x';
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 0xf];
    rest.remove_prefix(1);
  }
  // Text of exactly kShownBytes bytes is used up by the loop and gets no dots.
  if (!rest.empty()) {
    std::memcpy(out, "...", 3);
    out += 3;
  }
  *out++ = '"';
  *out = '\0';
}

}  // namespace quarvel

// Decoding of UTF-8 text, shared by the checks of key names and values and by
// the failure texts, which every layer writes.
#ifndef QUARVEL_ERRORS_UTF8_H
#define QUARVEL_ERRORS_UTF8_H

#include <cstdint>
#include <string_view>

namespace quarvel {

// Decodes the code point at the start of text and steps over it. Returns -1,
// leaving text as it was, for anything but the shortest encoding of a Unicode
// scalar value (a surrogate, a value past U+10FFFF, an overlong or cut form).
std::int32_t takeCodePoint(std::string_view& text);

}  // namespace quarvel

#endif

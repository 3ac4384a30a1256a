/*
 * Detects UTF-16 from the first bytes and cuts content at its first zero code unit of that width.
 */
#include "store/content_end.h"

#include <cstring>

namespace quarvel {

std::size_t codeUnitOf(const std::string& start) {
  static constexpr const char* kUtf16Starts[] = {"\xff\xfe", "\xfe\xff", "<\0?\0", "\0<\0?"};
  for (const char* prefix : kUtf16Starts) {
    // The length cannot come from strlen, which would stop at the NULs inside the last two
    // prefixes.
    const std::size_t length = prefix[0] == '<' || prefix[0] == '\0' ? 4 : 2;
    if (start.size() >= length && std::memcmp(start.data(), prefix, length) == 0) return 2;
  }
  return 1;
}

std::size_t findTerminator(const std::string& content, std::size_t from, std::size_t unit) {
  if (unit == 1) return content.find('\0', from);
  // Steps by whole units, so from must lie on a unit boundary: in 41 00 00 01 the middle zeros
  // belong to two different characters.
  for (std::size_t at = from; at + 1 < content.size(); at += 2) {
    if (content[at] == '\0' && content[at + 1] == '\0') return at;
  }
  return std::string::npos;
}

void cutAtTerminator(std::string& content) {
  const std::size_t end = findTerminator(content, 0, codeUnitOf(content));
  if (end != std::string::npos) content.resize(end);
}

}  // namespace quarvel

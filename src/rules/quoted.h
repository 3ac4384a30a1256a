// A caller's text as a failure text shows it.
#ifndef QUARVEL_RULES_QUOTED_H
#define QUARVEL_RULES_QUOTED_H

#include <libxml/xmlstring.h>

#include <cstddef>

namespace quarvel {

// text in double quotes, cut after its first kShownBytes bytes with "...", and
// with quotes, backslashes, control characters and bytes that are not UTF-8
// written as escapes (\" \\ \xNN), so that a failure text stays one line of
// UTF-8 whatever the caller passed. Allocates nothing.
class Quoted {
 public:
  explicit Quoted(const xmlChar* text) noexcept;
  Quoted(const Quoted&) = delete;
  Quoted& operator=(const Quoted&) = delete;

  const char* text() const noexcept { return text_; }

 private:
  static constexpr std::size_t kShownBytes = 120;
  // Each byte shown takes at most four characters; then "...", the quotes, NUL.
  char text_[kShownBytes * 4 + 8];
};

}  // namespace quarvel

#endif

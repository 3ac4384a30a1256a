// Where stored content ends: at its first NUL byte, or in UTF-16 content at
// its first zero code unit, so that a zero-filled block or file holding a
// document reads as that document, and an all-zero one as empty.
#ifndef QUARVEL_STORE_CONTENT_END_H
#define QUARVEL_STORE_CONTENT_END_H

#include <cstddef>
#include <string>

namespace quarvel {

// The size of a code unit of content that starts with start: 2 for UTF-16
// (told by its byte order mark, or by "<?" in either byte order), else 1.
// Needs the first four bytes, or all there are.
std::size_t codeUnitOf(const std::string& start);

// Where the first zero code unit of content is, searching whole units from
// from; npos when there is none.
std::size_t findTerminator(const std::string& content, std::size_t from, std::size_t unit);

// content up to where it ends.
void cutAtTerminator(std::string& content);

}  // namespace quarvel

#endif

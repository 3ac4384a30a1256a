// What the library makes of a file's bytes: the document as it would save it.
// The library opens a stream whose reads come from the file and whose writes
// are kept in memory, and writes the document it read back to it, in UTF-8,
// whatever the file's encoding; the file itself never changes.
#ifndef QUARVEL_TOOLS_DOCUMENT_STREAM_H
#define QUARVEL_TOOLS_DOCUMENT_STREAM_H

#include <cstdio>
#include <string>

// What the open made of the file.
enum class Shown {
  saved,     // document holds what the open wrote
  notSaved,  // the library opened the file but wrote nothing: it would not
             // save the document as it is
  unread,    // the open failed: QVL_GetError says why
};

// Opens such a stream over file (null for a stream that holds nothing) through
// the library's stream open and frees the handle again. document receives
// what the open wrote, without the padding after it.
Shown savedDocument(std::FILE* file, std::string& document);

#endif

// What the library makes of a file's bytes: the document as it would save it.
// The library opens a stream whose reads come from the file and whose writes
// are kept in memory, and writes the document it read back to it, in UTF-8,
// whatever the file's encoding; the file itself never changes.
#ifndef QUARVEL_TOOLS_DOCUMENT_STREAM_H
#define QUARVEL_TOOLS_DOCUMENT_STREAM_H

#include <cstdio>
#include <string>

// Opens such a stream over file (null for a stream that holds nothing) through
// the library's stream open and frees the handle again. document receives
// what the open wrote, without the padding after it. False when the open
// fails: QVL_GetError says why.
bool savedDocument(std::FILE* file, std::string& document);

#endif

// Arbitrary bytes as the stream's content, then a few fixed operations: what
// opens must save and reopen with its values; what does not open must be left
// exactly as it was, unwritten.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "test_stream.h"

namespace {
const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  TestStream stream(content);
  QVL_File* file = QVL_LoadRW(stream.rw());
  if (!file) {
    require(stream.writes == 0 && stream.bytes() == content, "a refused stream is left alone");
    return 0;
  }
  requireOneDocument(stream.bytes());
  // Reads of whatever the document holds, under a few likely names.
  for (const char* key : {"a", "video/width", "a/b/c", "root", "x/y"}) {
    xmlFree(QVL_GetString(file, x(key)));
    Sint32 n = 0;
    double d = 0;
    QVL_GetInteger(file, x(key), &n);
    QVL_GetDouble(file, x(key), &d);
  }
  // A document type may declare the attributes as tokens, which would not read
  // back as set: such a set is refused and leaves the stream alone.
  const bool typed = content.find("<!DOCTYPE") != std::string::npos;
  const std::string opened = stream.bytes();
  if (QVL_SetString(file, x("fuzz/value"), x("a <value> & \"more\"")) == 0) {
    requireOneDocument(stream.bytes());
    requireReadsBack(stream.bytes(), "fuzz/value", "a <value> & \"more\"");
  } else {
    require(typed && stream.bytes() == opened, "a set works unless the document type refuses it");
  }
  const std::string set = stream.bytes();
  if (QVL_SetInteger(file, x("a"), 42) == 0) {
    requireReadsBack(stream.bytes(), "a", "42");
  } else {
    require(typed && stream.bytes() == set,
            "a set on the root works unless the document type refuses it");
  }
  QVL_Free(file);
  return 0;
}

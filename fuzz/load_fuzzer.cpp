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
  require(QVL_SetString(file, x("fuzz/value"), x("a <value> & \"more\"")) == 0, "a set works");
  requireOneDocument(stream.bytes());
  requireReadsBack(stream.bytes(), "fuzz/value", "a <value> & \"more\"");
  require(QVL_SetInteger(file, x("a"), 42) == 0, "a set on the root works");
  requireReadsBack(stream.bytes(), "a", "42");
  QVL_Free(file);
  return 0;
}

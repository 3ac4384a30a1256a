/*
 * Aborts on a broken expectation, parsing saved bytes with libxml2 itself or reopening them
 * through the library.
 */
#include "fuzz_support.h"

#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_stream.h"

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

void requireOneDocument(const std::string& bytes) {
  // Stops at the first NUL: "<a/>\0xyz" gives 4, so the tail is not parsed.
  const std::size_t length = std::strlen(bytes.c_str());
  xmlDocPtr doc =
      xmlReadMemory(bytes.data(), static_cast<int>(length), nullptr, "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  require(doc != nullptr, "the stream holds a well-formed document");
  xmlFreeDoc(doc);
}

void requireReadsBack(const std::string& bytes, const std::string& key, const std::string& value) {
  // Opening writes the document back, so a copy takes that write; it must outlive the handle.
  TestStream copy(bytes);
  QVL_File* file = QVL_LoadRW(copy.rw());
  require(file != nullptr, "the stream opens again");
  xmlChar* text = QVL_GetString(file, reinterpret_cast<const xmlChar*>(key.c_str()));
  // A missing key reads as empty text, not null, so only the comparison below can catch it.
  require(text != nullptr, "the key reads back");
  require(value == reinterpret_cast<const char*>(text), "the value reads back unchanged");
  xmlFree(text);
  QVL_Free(file);
}

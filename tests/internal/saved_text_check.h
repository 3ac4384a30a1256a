// The check the tests and fuzz targets that reach inside the library (linked
// with quarvel_internal) make after an operation: the text the handle's next
// save would make, with what changed since the last save made again and the
// rest kept, is the whole document as the library's serializer makes it anew
// and as libxml2's own serializer writes it.
#ifndef QUARVEL_TESTS_SAVED_TEXT_CHECK_H
#define QUARVEL_TESTS_SAVED_TEXT_CHECK_H

#include <string>

#include "handle/handle_test_helper.h"
#include "xml/document.h"
#include "xml/formatted_writer.h"

// Empty when the three texts are the same bytes, else what differs.
inline std::string savedTextDifference(const quarvel::Document& document) {
  std::string kept, whole, libxml2;
  if (!document.serializeAside(kept)) return "the next save's text could not be made";
  if (!document.serializeWithLibxml2(libxml2, kept.size())) return "libxml2 made no text";
  if (kept != libxml2)
    return "the next save's text differs from libxml2's:\n" + kept + "\n---\n" + libxml2;
  if (quarvel::serializeWhole(document.xml(), whole) && whole != libxml2)
    return "the whole text made anew differs from libxml2's:\n" + whole + "\n---\n" + libxml2;
  return {};
}

inline std::string savedTextDifference(const QVL_File* file) {
  return savedTextDifference(quarvel::HandleTestHelper::document(*file));
}

#endif

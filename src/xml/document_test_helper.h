// What the tests that reach inside the library read of a document's state
// that its own interface keeps to itself. Only tests include this header.
#ifndef QUARVEL_XML_DOCUMENT_TEST_HELPER_H
#define QUARVEL_XML_DOCUMENT_TEST_HELPER_H

#include <cstddef>

#include "xml/document.h"

namespace quarvel {

class DocumentTestHelper {
 public:
  // How many saves made the whole text with the library's serializer (the
  // others made only the parts that changed).
  static std::size_t wholeTexts(const Document& document) { return document.saved_.wholeTexts_; }
};

}  // namespace quarvel

#endif

// The entity references of a document read without substituting entities:
// the check at open that reads can expand them safely, and the expanded text
// a read returns.
#ifndef QUARVEL_XML_ENTITIES_H
#define QUARVEL_XML_ENTITIES_H

#include <libxml/tree.h>

#include <cstddef>
#include <memory>

#include "xml/xml_text.h"

namespace quarvel {

// True when every read of doc can expand its entity references: no entity
// refers to itself, directly or through others, or nests references deeper
// than kMaxEntityNesting, and all the references of
// the document (in texts, attribute values and attribute defaults), expanded,
// stay within the bounds of libxml2_settings.h for a document of
// documentSize bytes. Notes the reason when not. Allocates only the
// bookkeeping, and throws std::bad_alloc when that fails.
bool entitiesWithinBounds(const xmlDoc* doc, std::size_t documentSize);

class Expansions;

// The same bounds for one reference at a time, while the document is parsed:
// asked at each lookup of an entity, before libxml2 expands it, so that a
// reference beyond them is refused with the library's reason whatever
// libxml2's own checks (which differ by release) would have said. The sum
// over all references is entitiesWithinBounds's, once the parse is done.
class ReferenceCheck {
 public:
  explicit ReferenceCheck(std::size_t documentSize);
  ~ReferenceCheck();
  ReferenceCheck(const ReferenceCheck&) = delete;
  ReferenceCheck& operator=(const ReferenceCheck&) = delete;

  // False, reason noted, when one reference to entity of doc would break a
  // bound alone. declared tells that the document type has been read whole;
  // before, only a loop is refused (the reference may be in an entity's
  // text, which expands nothing until it is used). Throws
  // std::bad_alloc when the bookkeeping cannot be allocated.
  bool admits(const xmlDoc* doc, const xmlEntity* entity, bool declared);

 private:
  std::size_t documentSize_;
  const xmlDoc* expansionsOf_ = nullptr;
  std::unique_ptr<Expansions> expansions_;
};

// The text inside element, in document order, with entity references
// expanded: its text and CDATA, and those of the elements and entities inside
// it. Costs time and memory in proportion to the text and the references it
// walks. Throws std::bad_alloc when memory runs out. Only for documents
// entitiesWithinBounds accepted, as is attributeValue.
XmlText expandedText(const xmlNode* element);

// The value of attr as a reader that substitutes entities gives it: the
// replacement text of each reference normalised as attribute values are, and
// spaces collapsed where the document type declares attr other than CDATA.
// Costs as expandedText does.
XmlText attributeValue(const xmlAttr* attr);

}  // namespace quarvel

#endif

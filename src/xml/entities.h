// The entity references of a document read without substituting entities:
// the check at open that reads can expand them safely, and the expanded text
// a read returns.
#ifndef QUARVEL_XML_ENTITIES_H
#define QUARVEL_XML_ENTITIES_H

#include <libxml/tree.h>

#include <cstddef>

#include "xml/xml_text.h"

namespace quarvel {

// True when every read of doc can expand its entity references: no entity
// refers to itself, directly or through others, and all the references of
// the document (in texts, attribute values and attribute defaults), expanded,
// stay within the bounds of libxml2_settings.h for a document of
// documentSize bytes. Notes the reason when not. Allocates only the
// bookkeeping, and throws std::bad_alloc when that fails.
bool entitiesWithinBounds(const xmlDoc* doc, std::size_t documentSize);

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

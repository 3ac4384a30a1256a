#include "handle.h"

#include <libxml/xmlstring.h>

#include "key_path.h"
#include "value_text.h"

using quarvel::AttributeEdit;
using quarvel::Document;
using quarvel::Element;
using quarvel::KeyPath;

bool QVL_File::store(const xmlChar* key, const xmlChar* value) {
  KeyPath path;
  if (!path.parse(key) || !quarvel::isStorableText(value)) return false;
  Element& parent = path.resolveParent(document->root());
  AttributeEdit edit;
  if (!parent.setAttribute(BAD_CAST path.lastName().c_str(), value, edit)) return false;
  // A failed write keeps the value in memory for the next save; a document that
  // would not read back takes it out again.
  const Document::SaveResult result = document->save();
  if (result == Document::SaveResult::unreadable) edit.revert();
  return result == Document::SaveResult::saved;
}

quarvel::XmlText QVL_File::read(const xmlChar* key) {
  KeyPath path;
  if (!path.parse(key)) return nullptr;
  Element& parent = path.resolveParent(document->root());
  const xmlChar* name = BAD_CAST path.lastName().c_str();
  if (quarvel::XmlText value = parent.attribute(name)) return value;
  if (path.atDeepestLevel()) {
    // An element added here would be one level deeper than libxml2 reads back:
    // read an existing one, else the empty text, and add nothing.
    Element* child = parent.findChild(path.lastName());
    return child ? child->content() : quarvel::XmlText(xmlStrdup(BAD_CAST ""));
  }
  return parent.childElement(path.lastName()).content();
}

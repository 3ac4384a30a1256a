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
  if (!path.parse(key, KeyPath::Use::store) || !quarvel::isStorableText(value)) return false;
  Element& parent = path.resolveParent(document->root());
  AttributeEdit edit;
  if (!parent.setAttribute(BAD_CAST path.lastName().c_str(), value, edit)) return false;
  switch (document->save()) {
    case Document::SaveResult::saved:
      return true;
    case Document::SaveResult::unreadable:
      edit.revert();
      return false;
    case Document::SaveResult::failed:
      break;
  }
  return false;
}

quarvel::XmlText QVL_File::read(const xmlChar* key) {
  KeyPath path;
  if (!path.parse(key, KeyPath::Use::read)) return nullptr;
  Element& parent = path.resolveParent(document->root());
  const xmlChar* name = BAD_CAST path.lastName().c_str();
  if (quarvel::XmlText value = parent.attribute(name)) return value;
  return parent.childElement(path.lastName()).content();
}

#include "handle.h"

#include <libxml/xmlstring.h>

#include <string>

#include "key_path.h"
#include "value_text.h"

using quarvel::AttributeEdit;
using quarvel::Document;
using quarvel::Element;
using quarvel::KeyPath;
using quarvel::SaveResult;

namespace {

const xmlChar* const kRootName = BAD_CAST "Quarvel";

}  // namespace

std::unique_ptr<QVL_File> QVL_File::open(std::unique_ptr<quarvel::Target> target) {
  std::string content;
  if (!target->read(content)) return nullptr;
  // Anything but whitespace that does not parse may be someone's data: it is
  // refused and left alone.
  std::unique_ptr<Document> document;
  if (Document::isBlank(content)) {
    document = Document::create(kRootName);
  } else {
    document = Document::parse(content);
    if (document && !document->root().setName(kRootName)) return nullptr;
  }
  if (!document) return nullptr;
  auto file = std::make_unique<QVL_File>();
  file->lastSize_ = content.size();
  file->target_ = std::move(target);
  file->document_ = std::move(document);
  if (file->target_->savesAtOpen()) file->save();
  return file;
}

SaveResult QVL_File::save() {
  // The whole document is made before its first byte reaches the target.
  std::string text;
  if (!document_->serialize(text, lastSize_)) return SaveResult::failed;
  if (document_->needsReadBackCheck(text) && !Document::readsBack(text))
    return SaveResult::unreadable;
  lastSize_ = text.size();
  return target_->write(std::move(text));
}

bool QVL_File::store(const xmlChar* key, const xmlChar* value) {
  KeyPath path;
  if (!path.parse(key) || !quarvel::isStorableText(value)) return false;
  Element& parent = path.resolveParent(document_->root());
  AttributeEdit edit;
  if (!parent.setAttribute(BAD_CAST path.lastName().c_str(), value, edit)) return false;
  // A failed write keeps the value in memory for the next save; a document that
  // would not read back takes it out again.
  const SaveResult result = save();
  if (result == SaveResult::unreadable) edit.revert();
  return result == SaveResult::saved;
}

quarvel::XmlText QVL_File::read(const xmlChar* key) {
  KeyPath path;
  if (!path.parse(key)) return nullptr;
  Element& parent = path.resolveParent(document_->root());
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

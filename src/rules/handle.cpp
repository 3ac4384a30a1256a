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

namespace {

// Opens a document on content: a new one when it is blank, else the parsed
// one with its root renamed. Null when it does not parse or memory runs out.
std::unique_ptr<Document> documentOf(const std::string& content) {
  if (Document::isBlank(content)) return Document::create(kRootName);
  std::unique_ptr<Document> document = Document::parse(content);
  if (document && !document->root().setName(kRootName)) return nullptr;
  return document;
}

// Sets value under an already checked key.
bool setValue(Element& root, const KeyPath& path, const xmlChar* value, AttributeEdit& edit) {
  Element& parent = path.resolveParent(root);
  return parent.setAttribute(BAD_CAST path.lastName().c_str(), value, edit) != nullptr;
}

// Ends a save the target began, however the setter leaves.
class SaveSession {
 public:
  explicit SaveSession(quarvel::Target& target) : target_(target) {}
  SaveSession(const SaveSession&) = delete;
  SaveSession& operator=(const SaveSession&) = delete;
  ~SaveSession() {
    if (begun_) target_.endSave(saved_);
  }

  bool begin(std::string& newer, bool& changed) {
    begun_ = target_.beginSave(newer, changed);
    return begun_;
  }
  void saved() { saved_ = true; }

 private:
  quarvel::Target& target_;
  bool begun_ = false;
  bool saved_ = false;
};

}  // namespace

std::unique_ptr<QVL_File> QVL_File::open(std::unique_ptr<quarvel::Target> target) {
  std::string content;
  if (!target->read(content)) return nullptr;
  // Anything but whitespace that does not parse may be someone's data: it is
  // refused and left alone.
  std::unique_ptr<Document> document = documentOf(content);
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

bool QVL_File::merge(const std::string& content) {
  std::unique_ptr<Document> merged = documentOf(content);
  if (!merged) return false;
  for (const auto& [key, value] : unsaved_) {
    KeyPath path;
    AttributeEdit edit;
    if (!path.parse(BAD_CAST key.c_str()) ||
        !setValue(merged->root(), path, BAD_CAST value.c_str(), edit))
      return false;
  }
  document_ = std::move(merged);
  return true;
}

bool QVL_File::store(const xmlChar* key, const xmlChar* value) {
  KeyPath path;
  if (!path.parse(key) || !quarvel::isStorableText(value)) return false;
  SaveSession session(*target_);
  std::string newer;
  bool changed = false;
  // A save that cannot start, or another writer's content that cannot be
  // merged, still keeps the value in memory, as a failed write does.
  const bool started = session.begin(newer, changed) && (!changed || merge(newer));
  AttributeEdit edit;
  if (!setValue(document_->root(), path, value, edit)) return false;
  std::map<std::string, std::string>::node_type previous;
  if (target_->merges()) {
    const std::string name(reinterpret_cast<const char*>(key));
    previous = unsaved_.extract(name);
    unsaved_[name] = reinterpret_cast<const char*>(value);
  }
  if (!started) return false;
  // A failed write keeps the value in memory for the next save; a document that
  // would not read back takes it out again.
  const SaveResult result = save();
  if (result == SaveResult::unreadable) {
    edit.revert();
    if (target_->merges()) {
      unsaved_.erase(reinterpret_cast<const char*>(key));
      if (previous) unsaved_.insert(std::move(previous));
    }
  }
  if (result != SaveResult::saved) return false;
  session.saved();
  unsaved_.clear();
  return true;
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

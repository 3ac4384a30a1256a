#include "handle/handle.h"

#include <libxml/xmlstring.h>

#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/failure.h"
#include "handle/batch.h"
#include "handle/refusal.h"
#include "handle/save_session.h"
#include "handle/tree_change.h"
#include "rules/key_path.h"
#include "rules/quoted.h"
#include "xml/libxml2_settings.h"

using quarvel::Applied;
using quarvel::applyChange;
using quarvel::applyWhole;
using quarvel::Document;
using quarvel::Element;
using quarvel::explainRefusal;
using quarvel::fail;
using quarvel::KeyPath;
using quarvel::placeOf;
using quarvel::Quoted;
using quarvel::refuseUnreadable;
using quarvel::removable;
using quarvel::SaveResult;
using quarvel::SaveSession;
using quarvel::storable;
using quarvel::TreeEdit;

namespace {

const xmlChar* const kRootName = BAD_CAST "Quarvel";

// Opens a document on the content of target: a new one when it is blank, else
// the parsed one with its root renamed. Null, with the reason noted, when it
// does not parse or memory runs out.
std::unique_ptr<Document> documentOf(const std::string& content, const quarvel::Target& target) {
  const bool blank = Document::isBlank(content);
  std::unique_ptr<Document> document =
      blank ? Document::create(kRootName) : Document::parse(content, target.name());
  if (!document) {
    // A parse notes libxml2's report; this stands only when there was none.
    if (blank) {
      fail("out of memory");
    } else {
      fail("%s: not a well-formed XML document", placeOf(target));
    }
    return nullptr;
  }
  if (!document->root().setName(kRootName)) {
    fail("out of memory");
    return nullptr;
  }
  return document;
}

}  // namespace

QVL_File::QVL_File() = default;

QVL_File::~QVL_File() = default;

std::unique_ptr<QVL_File> QVL_File::open(std::unique_ptr<quarvel::Target> target) {
  std::string content;
  if (!target->read(content)) {
    fail("%s: cannot be read", placeOf(*target));
    return nullptr;
  }
  // Anything but whitespace that does not parse may be someone's data: it is
  // refused and left alone.
  std::unique_ptr<Document> document = documentOf(content, *target);
  if (!document) return nullptr;
  auto file = std::make_unique<QVL_File>();
  file->lastSize_ = content.size();
  // Parsed, the content goes to the target that keeps it, or goes, before the
  // save makes the text.
  target->keepRead(content);
  content = std::string();
  file->target_ = std::move(target);
  file->document_ = std::move(document);
  if (file->target_->savesAtOpen()) {
    file->save();
    // A refused write does not fail the open: its reason is no failure.
    quarvel::forgetFailure();
  }
  return file;
}

SaveResult QVL_File::save(const JustSet* set) {
  // What a change of the last save still held of the document it replaced
  // (the old value's nodes) is gone.
  replaced_.reset();
  // The whole document is made before its first byte reaches the target. The
  // text is the document's own, lent for the write and handed back after it,
  // so that no copy of it is made.
  std::string text;
  if (!document_->serialize(text, lastSize_)) {
    fail("out of memory");
    return SaveResult::failed;
  }
  std::unique_ptr<Document> back;
  const SaveResult result = saveText(text, set, back);
  document_->keep(text);
  // Where libxml2 wrote the text, the handle goes on with the tree a fresh
  // handle reads from it, so that both store the same bytes for the same
  // calls. The old tree stays until the next save: the change being saved
  // may still hold its nodes.
  if (result == SaveResult::saved && back) {
    replaced_ = std::move(document_);
    document_ = std::move(back);
  }
  return result;
}

SaveResult QVL_File::saveText(std::string& text, const JustSet* set,
                              std::unique_ptr<Document>& back) {
  Document::ReadBack check = Document::ReadBack::exact;
  try {
    check = document_->checkReadBack(text, back);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
    return SaveResult::failed;
  }
  if (check != Document::ReadBack::exact) {
    if (set) explainRefusal(check, text, set->key, set->path, set->value);
    return SaveResult::unreadable;
  }
  lastSize_ = text.size();
  const SaveResult result = target_->write(text);
  if (result == SaveResult::failed || result == SaveResult::unflushed)
    fail("%s: the document was not saved", placeOf(*target_));
  return result;
}

std::unique_ptr<Document> QVL_File::mergedDocument(const std::string& content) {
  std::unique_ptr<Document> merged = documentOf(content, *target_);
  if (!merged) return nullptr;
  for (const auto& [key, value] : unsaved_) {
    KeyPath path;
    TreeEdit edit;
    if (!path.parse(BAD_CAST key.c_str())) return nullptr;
    if (applyChange(merged->root(), path, value, edit) == Applied::failed) {
      fail("out of memory");
      return nullptr;
    }
  }
  return merged;
}

bool QVL_File::merge(const std::string& content) {
  std::unique_ptr<Document> merged = mergedDocument(content);
  if (!merged) return false;
  document_ = std::move(merged);
  return true;
}

bool QVL_File::store(const xmlChar* key, const xmlChar* value, bool formatted) {
  KeyPath path;
  if (busy_ || !path.parse(key) || (!formatted && !storable(key, value))) return false;
  // Made once as the changes take it, not converted at each call.
  const std::optional<std::string> text(std::in_place, reinterpret_cast<const char*>(value));
  return batch_ ? batchChange(path, key, text) : change(path, key, text);
}

bool QVL_File::remove(const xmlChar* key) {
  KeyPath path;
  if (busy_ || !path.parse(key)) return false;
  return batch_ ? batchChange(path, key, std::nullopt) : change(path, key, std::nullopt);
}

bool QVL_File::change(const KeyPath& path, const xmlChar* key,
                      const std::optional<std::string>& value) {
  SaveSession session(*target_);
  std::string newer;
  bool changed = false;
  const bool began = session.begin(newer, changed);
  if (!began) fail("%s: the save could not start", placeOf(*target_));
  // A store that holds nothing now (emptied, or gone and made again) is
  // written with this handle's whole document, as a new one would be.
  const bool started = began && (!changed || Document::isBlank(newer) || merge(newer));
  // A removal is saved or not made: a key said to be gone must not come back
  // with another writer's file, nor stay in this handle's. A set that cannot
  // be saved stays in memory, for the next save to store.
  if (!value && !started) return false;
  if (!value && !removable(*document_, path, key)) return false;
  TreeEdit edit;
  const Applied applied = applyWhole(document_->root(), path, value, edit);
  if (applied == Applied::failed) return false;
  // Removing what is not there changes nothing: there is nothing to save,
  // unless an earlier change is still only in memory.
  if (applied == Applied::nothing && !stale_) return true;
  std::string name;
  std::map<std::string, std::optional<std::string>>::node_type previous;
  name.assign(reinterpret_cast<const char*>(key));
  previous = unsaved_.extract(name);
  unsaved_[name] = value;
  const bool wasStale = stale_;
  stale_ = true;
  if (!started) return false;
  std::optional<JustSet> set;
  if (value) set.emplace(JustSet{key, path, *value});
  const SaveResult result = save(set ? &*set : nullptr);
  if (result == SaveResult::unreadable) refuseUnreadable(key, value ? &*value : nullptr);
  if (result == SaveResult::saved) {
    session.saved();
    unsaved_.clear();
    stale_ = false;
    return true;
  }
  // The target holds the document, though perhaps not durably: the change
  // stands, and the next save writes it again.
  if (result == SaveResult::unflushed) {
    session.saved();
    return false;
  }
  // A refused change, and a removal that was not saved, are taken back whole:
  // the tree is as it was before the call, the sections the walk made too.
  if (result == SaveResult::unreadable || !value) {
    edit.revert();
    stale_ = wasStale;
    unsaved_.erase(name);
    if (previous) unsaved_.insert(std::move(previous));
  }
  return false;
}

quarvel::XmlText QVL_File::read(const xmlChar* key) {
  KeyPath path;
  if (busy_ || !path.parse(key)) return nullptr;
  if (!batch_) return readAt(path, nullptr);
  // What a read adds inside a batch, a discard takes back with the rest. A
  // read that adds nothing keeps no edit: a settings screen may read its
  // values every frame while its batch is open.
  TreeEdit& edit = batch_->edits.emplace_back();
  try {
    quarvel::XmlText value = readAt(path, &edit);
    batch_->dropUnused();
    return value;
  } catch (...) {
    batch_->dropUnused();
    throw;
  }
}

quarvel::XmlText QVL_File::readAt(const KeyPath& path, TreeEdit* edit) {
  Element& parent = path.resolveParent(document_->root(), edit);
  const xmlChar* name = BAD_CAST path.lastName().c_str();
  if (quarvel::XmlText value = parent.attribute(name)) return value;
  quarvel::XmlText value;
  if (path.atDeepestLevel()) {
    // An element added here would be one level deeper than libxml2 reads back:
    // read an existing one, else the empty text, and add nothing.
    Element* child = parent.findChild(path.lastName());
    value = child ? child->content() : quarvel::XmlText(xmlStrdup(BAD_CAST ""));
  } else {
    value = parent.childElement(path.lastName(), edit).content();
  }
  if (!value) fail("out of memory");
  return value;
}

bool QVL_File::find(const xmlChar* key, quarvel::XmlText& found) {
  KeyPath path;
  if (busy_ || !path.parse(key)) return false;
  // The walk of read, where every missing element is taken as the new empty
  // one read would make, with the defaults the document type gives it.
  const xmlChar* name = BAD_CAST path.lastName().c_str();
  Element* parent = path.findParent(document_->root());
  if (!parent) {
    found = quarvel::declaredDefault(document_->xml(), path.parentName(), name);
    return true;
  }
  found = parent->attribute(name);
  if (found) return true;
  if (Element* child = parent->findChild(path.lastName())) {
    found = child->content();
    if (!found) throw std::bad_alloc();
  }
  return true;
}

int QVL_File::exists(const xmlChar* key) {
  KeyPath path;
  if (busy_ || !path.parse(key)) return -1;
  Element* parent = path.findParent(document_->root());
  // A read makes the missing sections, and a new section has the defaults
  // the document type gives its attributes.
  if (!parent)
    return quarvel::declaresDefault(document_->xml(), path.parentName(),
                                    BAD_CAST path.lastName().c_str())
               ? 1
               : 0;
  return parent->hasAttribute(BAD_CAST path.lastName().c_str()) ||
                 parent->findChild(path.lastName())
             ? 1
             : 0;
}

int QVL_File::enumerate(const xmlChar* section, Visit visit, void* context) {
  KeyPath path;
  if (busy_ || !path.parseSection(section)) return -1;
  Element* element = path.findSection(document_->root());
  if (!element) {
    Element* parent = path.findParent(document_->root());
    if (parent && parent->hasAttribute(BAD_CAST path.lastName().c_str())) {
      fail("section %s: a value, not a section", Quoted(section).text());
    } else {
      fail("section %s: not found", Quoted(section).text());
    }
    return -1;
  }
  // Each name once, within the values and within the sections; names that no
  // key can address (too long, or not XML names) are left out.
  std::set<std::string_view> values;
  std::set<std::string_view> sections;
  // Marks the handle busy for the callbacks, however they end.
  struct Busy {
    bool& flag;
    explicit Busy(bool& busy) : flag(busy) { flag = true; }
    ~Busy() { flag = false; }
  } busy(busy_);
  element->visitNames([&](const xmlChar* name, bool isSection) {
    const std::string_view text(reinterpret_cast<const char*>(name));
    if (!KeyPath::isComponent(text) || !(isSection ? sections : values).insert(text).second)
      return true;
    return visit(context, name, isSection);
  });
  return 0;
}

bool QVL_File::refresh() {
  if (busy_) return false;
  if (batch_) {
    fail("a batch is open on this handle: commit or discard it first");
    return false;
  }
  std::string newer;
  bool changed = false;
  if (!target_->refresh(newer, changed)) {
    fail("%s: cannot be read", placeOf(*target_));
    return false;
  }
  // Nothing stored brings nothing in, as at a save: the next save writes the
  // handle's whole document.
  return !changed || Document::isBlank(newer) || merge(newer);
}

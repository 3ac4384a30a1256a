#include "handle/handle.h"

#include <libxml/xmlstring.h>

#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/failure.h"
#include "errors/utf8.h"
#include "rules/key_path.h"
#include "rules/quoted.h"
#include "rules/value_text.h"
#include "xml/libxml2_settings.h"

using quarvel::Document;
using quarvel::Element;
using quarvel::fail;
using quarvel::KeyPath;
using quarvel::Quoted;
using quarvel::SaveResult;
using quarvel::TreeEdit;

namespace {

const xmlChar* const kRootName = BAD_CAST "Quarvel";

}  // namespace

namespace {

// What failure texts call the place a target keeps.
const char* placeOf(const quarvel::Target& target) {
  return target.name().empty() ? "stream" : target.name().c_str();
}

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

// Notes why value cannot be stored under key, when it cannot; true when it can.
bool storable(const xmlChar* key, const xmlChar* value) {
  const std::size_t at = quarvel::unstorableAt(value);
  if (at == std::string_view::npos) return true;
  std::string_view rest(reinterpret_cast<const char*>(value) + at);
  const std::int32_t c = quarvel::takeCodePoint(rest);
  if (c < 0) {
    fail("value for %s: not valid UTF-8 at byte %zu", Quoted(key).text(), at);
  } else {
    fail("value for %s: U+%04X at byte %zu is not allowed in XML", Quoted(key).text(),
         static_cast<unsigned>(c), at);
  }
  return false;
}

// What a change did to the document.
enum class Applied { changed, nothing, failed };

// Sets value under an already checked key, or removes what it names
// (nullopt); edit can take all of it back, the sections the walk made
// included. failed when memory runs out (edit can take back what was done),
// nothing when there was nothing to remove.
Applied applyChange(Element& root, const KeyPath& path, const std::optional<std::string>& value,
                    TreeEdit& edit) {
  if (value) {
    Element& parent = path.resolveParent(root, &edit);
    return parent.setAttribute(BAD_CAST path.lastName().c_str(), BAD_CAST value->c_str(),
                               edit.attribute())
               ? Applied::changed
               : Applied::failed;
  }
  // Everything a read of the key could find: the attributes of that name, then
  // the elements.
  Element* parent = path.findParent(root);
  if (!parent) return Applied::nothing;
  const bool attributes = parent->removeAttributes(BAD_CAST path.lastName().c_str(), &edit);
  const bool elements = parent->removeChildren(path.lastName(), &edit);
  return attributes || elements ? Applied::changed : Applied::nothing;
}

// applyChange, done whole or not at all: running out of memory part-way
// takes back what was done (failed, with the reason noted, or the exception
// passed on).
Applied applyWhole(Element& root, const KeyPath& path, const std::optional<std::string>& value,
                   TreeEdit& edit) {
  Applied applied = Applied::failed;
  try {
    applied = applyChange(root, path, value, edit);
  } catch (...) {
    edit.revert();
    throw;
  }
  if (applied == Applied::failed) {
    edit.revert();
    fail("out of memory");
  }
  return applied;
}

// True when a read of the key in document gives value.
bool readsValue(Document& document, const KeyPath& path, const std::string& value) {
  Element* parent = path.findParent(document.root());
  if (!parent) return false;
  const quarvel::XmlText read = parent->attribute(BAD_CAST path.lastName().c_str());
  return read && value == reinterpret_cast<const char*>(read.get());
}

// Notes why key cannot be removed, when a default of the document type would
// still be read; true when it can.
bool removable(Document& document, const KeyPath& path, const xmlChar* key) {
  Element* parent = path.findParent(document.root());
  if (parent && parent->hasDefault(BAD_CAST path.lastName().c_str())) {
    fail("key %s: the document type gives it a default, which cannot be removed",
         Quoted(key).text());
    return false;
  }
  return true;
}

// Notes which value a text that check refused would change, where a value
// was just set: the one set (a document type normalises the attributes it
// declares other than CDATA) or another.
void explainRefusal(Document::ReadBack check, const std::string& text, const xmlChar* key,
                    const KeyPath& path, const std::string& value) {
  if (check != Document::ReadBack::changed) return;
  const std::unique_ptr<Document> read = Document::readBack(text);
  if (read && !readsValue(*read, path, value)) {
    fail("value for %s: the document would read it back changed", Quoted(key).text());
  } else {
    fail("value for %s: the document would read another value back changed", Quoted(key).text());
  }
}

// Notes why a change whose document would not read back is refused, where
// nothing nearer the cause said why: value is null for a removal.
void refuseUnreadable(const xmlChar* key, const std::string* value) {
  if (!value) {
    fail("key %s: the document would not read back", Quoted(key).text());
  } else if (value->size() >= quarvel::kUncheckedSize) {
    fail("value for %s too long: the document would not read back", Quoted(key).text());
  } else {
    fail("value for %s: the document would not read back", Quoted(key).text());
  }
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

// The changes of an open batch, each with what takes it back, and the state
// of the handle as the batch began.
class QVL_File::Batch {
 public:
  // Room for a settings screen's changes, made once.
  explicit Batch(bool wasStale) : stale(wasStale) { edits.reserve(128); }

  // Puts the document back as it was before the first edit, the last first.
  void revert() noexcept {
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) edit->revert();
    edits.clear();
  }

  // Lets every edit stand; before the document they edit goes.
  void drop() noexcept { edits.clear(); }

  // Kept by value, so that a change costs no allocation of its own.
  std::vector<TreeEdit> edits;
  // The sets (value) and removals (nullopt), in the order made, by key: what a
  // merge into another writer's document makes again.
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  std::size_t addedBytes = 0;  // what the sets added at most, for the read-back check
  const bool stale;            // stale_ as the batch began
};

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
  // What a read adds inside a batch, a discard takes back with the rest.
  TreeEdit* edit = batchEdit();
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

TreeEdit* QVL_File::batchEdit() {
  if (!batch_) return nullptr;
  return &batch_->edits.emplace_back();
}

bool QVL_File::beginBatch() {
  if (busy_) return false;
  if (batch_) {
    fail("a batch is already open on this handle");
    return false;
  }
  batch_ = std::make_unique<Batch>(stale_);
  return true;
}

bool QVL_File::discardBatch() {
  if (busy_) return false;
  if (!batch_) {
    fail("no batch is open on this handle");
    return false;
  }
  batch_->revert();
  batch_.reset();
  return true;
}

bool QVL_File::batchValueReadsBack(const JustSet& set) {
  // Asked only where a save's check may refuse: a document type, a document
  // libxml2 writes, or a text near the size past which libxml2 may not read
  // it back. Elsewhere the library's own text reads back exactly. (A document
  // libxml2 writes that no save of this handle has made yet is found by the
  // commit's own check, which then refuses the batch whole.)
  if (document_->xml()->intSubset == nullptr && !document_->writtenByLibxml2() &&
      lastSize_ + batch_->addedBytes < quarvel::kUncheckedSize / 2)
    return true;
  // The text a save would make now, kept for the commit as a save keeps it.
  std::string text;
  if (!document_->serialize(text, lastSize_)) {
    fail("out of memory");
    return false;
  }
  Document::ReadBack check = Document::ReadBack::exact;
  std::unique_ptr<Document> back;
  try {
    check = document_->checkReadBack(text, back);
  } catch (...) {
    document_->keep(text);
    throw;
  }
  if (check != Document::ReadBack::exact) explainRefusal(check, text, set.key, set.path, set.value);
  document_->keep(text);
  if (check == Document::ReadBack::exact) return true;
  refuseUnreadable(set.key, &set.value);
  return false;
}

bool QVL_File::batchChange(const KeyPath& path, const xmlChar* key,
                           const std::optional<std::string>& value) {
  if (!value && !removable(*document_, path, key)) return false;
  Batch& batch = *batch_;
  // Room and copies first: once the tree changed, keeping the change cannot fail.
  if (batch.changes.size() == batch.changes.capacity())
    batch.changes.reserve(2 * batch.changes.size() + 16);
  std::pair<std::string, std::optional<std::string>> change(reinterpret_cast<const char*>(key),
                                                            value);
  TreeEdit& edit = *batchEdit();
  // Takes this change back alone, leaving the batch as it was.
  const auto refuse = [&batch]() noexcept {
    batch.edits.back().revert();
    batch.edits.pop_back();
  };
  try {
    if (applyChange(document_->root(), path, value, edit) == Applied::failed) {
      refuse();
      fail("out of memory");
      return false;
    }
    if (value && !batchValueReadsBack(JustSet{key, path, *value})) {
      refuse();
      return false;
    }
  } catch (...) {
    refuse();
    throw;
  }
  if (value) batch.addedBytes += change.first.size() + value->size() + 8;
  batch.changes.push_back(std::move(change));
  return true;
}

bool QVL_File::replayBatch(Batch& batch) {
  for (const auto& [key, value] : batch.changes) {
    KeyPath path;
    if (!path.parse(BAD_CAST key.c_str())) return false;
    if (applyChange(document_->root(), path, value, batch.edits.emplace_back()) ==
        Applied::failed) {
      fail("out of memory");
      return false;
    }
  }
  return true;
}

bool QVL_File::commitBatch() {
  if (busy_) return false;
  if (!batch_) {
    fail("no batch is open on this handle");
    return false;
  }
  // The batch ends here, however its save goes.
  const std::unique_ptr<Batch> batch = std::move(batch_);
  if (batch->changes.empty() && !stale_) return true;
  SaveSession session(*target_);
  std::string newer;
  bool changed = false;
  try {
    if (!session.begin(newer, changed)) {
      fail("%s: the save could not start", placeOf(*target_));
      batch->revert();
      return false;
    }
    if (changed) {
      // Another writer's document, with this handle's changes from before the
      // batch, then the batch's, in their order: a failure takes back only
      // the batch's.
      std::unique_ptr<Document> merged = mergedDocument(newer);
      if (!merged) {
        batch->revert();
        return false;
      }
      batch->drop();
      document_ = std::move(merged);
      if (!replayBatch(*batch)) {
        batch->revert();
        return false;
      }
    }
  } catch (...) {
    batch->revert();
    throw;
  }
  SaveResult result = SaveResult::failed;
  try {
    result = save();
  } catch (...) {
    batch->revert();
    throw;
  }
  if (result == SaveResult::saved || result == SaveResult::unflushed) {
    session.saved();
    batch->drop();
  }
  if (result == SaveResult::saved) {
    unsaved_.clear();
    stale_ = false;
    return true;
  }
  if (result == SaveResult::unflushed) {
    // The target holds the batch, perhaps not durably: it stands, and the
    // next save writes it again.
    stale_ = true;
    for (auto& [key, value] : batch->changes) unsaved_[key] = std::move(value);
    return false;
  }
  if (result == SaveResult::unreadable)
    fail("%s: the batch's document would not read back", placeOf(*target_));
  batch->revert();
  return false;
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

#include "handle/batch.h"

#include <libxml/xmlstring.h>

#include <memory>
#include <optional>
#include <string>

#include "errors/failure.h"
#include "handle/refusal.h"
#include "handle/save_session.h"
#include "handle/tree_change.h"
#include "rules/key_path.h"
#include "xml/libxml2_settings.h"

using quarvel::Applied;
using quarvel::applyChange;
using quarvel::Document;
using quarvel::explainRefusal;
using quarvel::fail;
using quarvel::KeyPath;
using quarvel::placeOf;
using quarvel::refuseUnreadable;
using quarvel::removable;
using quarvel::SaveResult;
using quarvel::SaveSession;
using quarvel::TreeEdit;

bool QVL_File::beginBatch() {
  if (busy_) return false;
  if (batch_) {
    fail("a batch is already open on this handle");
    return false;
  }
  batch_ = std::make_unique<Batch>(stale_);
  return true;
}

bool QVL_File::batchToEnd() {
  if (busy_) return false;
  if (batch_) return true;
  fail("no batch is open on this handle");
  return false;
}

bool QVL_File::discardBatch() {
  if (!batchToEnd()) return false;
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
  TreeEdit& edit = batch.edits.emplace_back();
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
  if (!batchToEnd()) return false;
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

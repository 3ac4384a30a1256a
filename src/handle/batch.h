// The open batch of a handle: its changes, each with what takes it back, kept
// for QVL_File's batch calls (batch.cpp) and for the handle that owns it.
#ifndef QUARVEL_HANDLE_BATCH_H
#define QUARVEL_HANDLE_BATCH_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handle/handle.h"
#include "xml/element.h"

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

  // Drops the last edit when it holds no change.
  void dropUnused() noexcept {
    if (!edits.empty() && edits.back().empty()) edits.pop_back();
  }

  // Lets every edit stand; before the document they edit goes.
  void drop() noexcept { edits.clear(); }

  // Kept by value, so that a change costs no allocation of its own.
  std::vector<quarvel::TreeEdit> edits;
  // The sets (value) and removals (nullopt), in the order made, by key: what a
  // merge into another writer's document makes again.
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  std::size_t addedBytes = 0;  // what the sets added at most, for the read-back check
  const bool stale;            // stale_ as the batch began
};

#endif

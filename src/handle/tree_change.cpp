/*
 * Makes one set or removal in a handle's tree, recorded in a TreeEdit that can undo it.
 * applyChange does the work and leaves undoing to its caller; applyWhole wraps it and reverts on
 * failure. removable changes nothing and is asked before a removal.
 */
#include "handle/tree_change.h"

#include "errors/failure.h"
#include "rules/quoted.h"

namespace quarvel {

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
  // Called on its own line, not inside the || below, which would skip the elements once an
  // attribute was removed.
  const bool elements = parent->removeChildren(path.lastName(), &edit);
  return attributes || elements ? Applied::changed : Applied::nothing;
}

Applied applyWhole(Element& root, const KeyPath& path, const std::optional<std::string>& value,
                   TreeEdit& edit) {
  Applied applied = Applied::failed;
  try {
    applied = applyChange(root, path, value, edit);
  } catch (...) {
    // Sections the walk made before the exception would otherwise stay in the tree.
    edit.revert();
    throw;
  }
  if (applied == Applied::failed) {
    edit.revert();
    fail("out of memory");
  }
  return applied;
}

bool removable(Document& document, const KeyPath& path, const xmlChar* key) {
  Element* parent = path.findParent(document.root());
  // With no parent the removal finds nothing, so it may go ahead.
  if (parent && parent->hasDefault(BAD_CAST path.lastName().c_str())) {
    fail("key %s: the document type gives it a default, which cannot be removed",
         Quoted(key).text());
    return false;
  }
  return true;
}

}  // namespace quarvel

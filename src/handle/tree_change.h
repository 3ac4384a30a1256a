// What a set or a removal does to a handle's tree, and whether it may: made
// so that all of it can be taken back (xml/element.h's TreeEdit).
#ifndef QUARVEL_HANDLE_TREE_CHANGE_H
#define QUARVEL_HANDLE_TREE_CHANGE_H

#include <libxml/xmlstring.h>

#include <optional>
#include <string>

#include "rules/key_path.h"
#include "xml/document.h"
#include "xml/element.h"

namespace quarvel {

// What a change did to the document.
enum class Applied { changed, nothing, failed };

// Sets value under an already checked key, or removes what it names
// (nullopt); edit can take all of it back, the sections the walk made
// included. failed when memory runs out (edit can take back what was done),
// nothing when there was nothing to remove.
Applied applyChange(Element& root, const KeyPath& path, const std::optional<std::string>& value,
                    TreeEdit& edit);

// applyChange, done whole or not at all: running out of memory part-way
// takes back what was done (failed, with the reason noted, or the exception
// passed on).
Applied applyWhole(Element& root, const KeyPath& path, const std::optional<std::string>& value,
                   TreeEdit& edit);

// Notes why key cannot be removed, when a default of the document type would
// still be read; true when it can.
bool removable(Document& document, const KeyPath& path, const xmlChar* key);

}  // namespace quarvel

#endif

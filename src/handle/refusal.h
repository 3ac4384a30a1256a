// Why a set or a removal is refused: the texts that say which value, which
// key, and what about them the library will not store.
#ifndef QUARVEL_HANDLE_REFUSAL_H
#define QUARVEL_HANDLE_REFUSAL_H

#include <libxml/xmlstring.h>

#include <string>

#include "rules/key_path.h"
#include "xml/document.h"

namespace quarvel {

// Notes why value cannot be stored under key, when it cannot; true when it can.
bool storable(const xmlChar* key, const xmlChar* value);

// Notes which value a text that check refused would change, where a value
// was just set: the one set (a document type normalises the attributes it
// declares other than CDATA) or another.
void explainRefusal(Document::ReadBack check, const std::string& text, const xmlChar* key,
                    const KeyPath& path, const std::string& value);

// Notes why a change whose document would not read back is refused, where
// nothing nearer the cause said why: value is null for a removal.
void refuseUnreadable(const xmlChar* key, const std::string* value);

}  // namespace quarvel

#endif

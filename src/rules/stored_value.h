// A stored text read as a typed value by the reads with a default: the strict
// forms of value_text.h, and the reason a text is refused.
#ifndef QUARVEL_RULES_STORED_VALUE_H
#define QUARVEL_RULES_STORED_VALUE_H

#include <libxml/xmlstring.h>

#include <cstdint>

namespace quarvel {

// Reads text, found under key, as the value's type; false, with the reason
// noted (the key, the text and why), when the text is not one of the type's
// forms or is out of its range. value is set only when the text is read.
bool readStored(const xmlChar* key, const xmlChar* text, std::int32_t& value);
bool readStored(const xmlChar* key, const xmlChar* text, std::int64_t& value);
bool readStored(const xmlChar* key, const xmlChar* text, double& value);
bool readStored(const xmlChar* key, const xmlChar* text, bool& value);

}  // namespace quarvel

#endif

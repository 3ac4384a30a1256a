/*
 * Puts the refusal of a set or a removal into words and notes them through fail. For a set,
 * storable judges the value before the tree is touched, while explainRefusal and then
 * refuseUnreadable come after the read-back check has turned down the text made, the narrower
 * reason first.
 */
#include "handle/refusal.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "errors/failure.h"
#include "errors/utf8.h"
#include "rules/quoted.h"
#include "rules/value_text.h"
#include "xml/element.h"

namespace quarvel {

namespace {

// True when a read of the key in document gives value.
bool readsValue(Document& document, const KeyPath& path, const std::string& value) {
  Element* parent = path.findParent(document.root());
  if (!parent) return false;
  const quarvel::XmlText read = parent->attribute(BAD_CAST path.lastName().c_str());
  // Only the attribute is looked at, as that is where a set puts its value; a missing one counts
  // as changed.
  return read && value == reinterpret_cast<const char*>(read.get());
}

}  // namespace

bool storable(const xmlChar* key, const xmlChar* value) {
  const std::size_t at = quarvel::unstorableAt(value);
  if (at == std::string_view::npos) return true;
  std::string_view rest(reinterpret_cast<const char*>(value) + at);
  // A negative result means the bytes do not decode; otherwise the character itself is barred:
  // byte 0x01 after "ab" gives U+0001 at byte 2.
  const std::int32_t c = quarvel::takeCodePoint(rest);
  if (c < 0) {
    fail("value for %s: not valid UTF-8 at byte %zu", Quoted(key).text(), at);
  } else {
    fail("value for %s: U+%04X at byte %zu is not allowed in XML", Quoted(key).text(),
         static_cast<unsigned>(c), at);
  }
  return false;
}

void explainRefusal(Document::ReadBack check, const std::string& text, const xmlChar* key,
                    const KeyPath& path, const std::string& value) {
  // Other refusals get their text from refuseUnreadable.
  if (check != Document::ReadBack::changed) return;
  const std::unique_ptr<Document> read = Document::readBack(text);
  if (read && !readsValue(*read, path, value)) {
    fail("value for %s: the document would read it back changed", Quoted(key).text());
  } else {
    fail("value for %s: the document would read another value back changed", Quoted(key).text());
  }
}

void refuseUnreadable(const xmlChar* key, const std::string* value) {
  if (!value) {
    fail("key %s: the document would not read back", Quoted(key).text());
  } else if (value->size() >= quarvel::kUncheckedSize) {
    // A size equal to the limit already counts as too long.
    fail("value for %s too long: the document would not read back", Quoted(key).text());
  } else {
    fail("value for %s: the document would not read back", Quoted(key).text());
  }
}

}  // namespace quarvel

#include "rules/stored_value.h"

#include <string_view>

#include "errors/failure.h"
#include "rules/quoted.h"
#include "rules/value_text.h"

namespace quarvel {

namespace {

// True when found says the text was read; else notes why it was refused: it
// is not one of the type's forms (malformed), or out of the type's range.
bool accepted(const xmlChar* key, const xmlChar* text, Strict found, const char* malformed,
              const char* range) {
  if (found == Strict::read) return true;
  fail("key %s: %s %s", Quoted(key).text(), Quoted(text).text(),
       found == Strict::malformed ? malformed : range);
  return false;
}

std::string_view view(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

bool readStored(const xmlChar* key, const xmlChar* text, std::int32_t& value) {
  return accepted(key, text, readInteger(view(text), value), "is not an integer",
                  "is out of the range of a 32-bit integer");
}

bool readStored(const xmlChar* key, const xmlChar* text, std::int64_t& value) {
  return accepted(key, text, readInteger64(view(text), value), "is not an integer",
                  "is out of the range of a 64-bit integer");
}

bool readStored(const xmlChar* key, const xmlChar* text, double& value) {
  return accepted(key, text, readDouble(view(text), value), "is not a number",
                  "is out of the range of a double");
}

bool readStored(const xmlChar* key, const xmlChar* text, bool& value) {
  return accepted(key, text, readBoolean(view(text), value),
                  "is not a boolean (true, false, 1 or 0)", "");
}

}  // namespace quarvel

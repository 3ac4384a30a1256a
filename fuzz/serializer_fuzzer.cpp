// Arbitrary bytes as a document: what the library opens, its own serializer
// writes exactly as libxml2's xmlSaveFormatFileTo does (or leaves to it); then
// edits through the element wrappers, as sets and removals make them, after
// each of which the next save's text, with only the changed parts made again,
// is the whole document's. Aborts on the first difference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "saved_text_check.h"
#include "xml/document.h"
#include "xml/libxml2_settings.h"

namespace {

void requireSame(const quarvel::Document& document, const char* after) {
  const std::string difference = savedTextDifference(document);
  if (difference.empty()) return;
  std::fprintf(stderr, "after %s: %s\n", after, difference.c_str());
  require(false, "the library's text is libxml2's");
}

void save(quarvel::Document& document) {
  std::string text;
  require(document.serialize(text, 0), "a save makes its text");
}

// The name of the first child element of element, or a new one.
std::string childName(const quarvel::Element& element) {
  for (const xmlNode* child = element.node()->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return reinterpret_cast<const char*>(child->name);
  }
  return "fuzz";
}

// The local name of the first attribute of element, so that a set changes an
// attribute the document has; a new one when it has none.
std::string attributeName(const quarvel::Element& element) {
  const xmlAttr* attr = element.node()->properties;
  return attr && attr->name ? reinterpret_cast<const char*>(attr->name) : "v";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarvel::CallScope scope;
  std::string content(reinterpret_cast<const char*>(data), size);
  content.resize(content.find('\0') == std::string::npos ? size : content.find('\0'));
  std::unique_ptr<quarvel::Document> document = quarvel::Document::readBack(content);
  if (!document) return 0;
  requireSame(*document, "the parse");
  save(*document);
  quarvel::Element& root = document->root();
  quarvel::AttributeEdit edits[5];
  require(root.setAttribute(BAD_CAST "fuzz", BAD_CAST "a <b> & \"c\"\t", edits[0]) != nullptr,
          "a set on the root");
  requireSame(*document, "a set on the root");
  save(*document);
  quarvel::Element& section = root.childElement(childName(root));
  requireSame(*document, "a section found or added");
  save(*document);
  // Values the document had, set again: only those bytes are made again.
  require(root.setAttribute(BAD_CAST attributeName(root).c_str(), BAD_CAST "&<>\"\n", edits[3]) !=
              nullptr,
          "a set of the root's attribute");
  require(section.setAttribute(BAD_CAST attributeName(section).c_str(), BAD_CAST "", edits[4]) !=
              nullptr,
          "a set of a section's attribute");
  requireSame(*document, "sets of the attributes the document had");
  save(*document);
  quarvel::Element& inner = section.childElement(childName(section));
  require(
      inner.setAttribute(BAD_CAST "v", BAD_CAST "longer than before \xc3\xa9", edits[1]) != nullptr,
      "a set below a section");
  requireSame(*document, "a set below a section");
  save(*document);
  require(section.setAttribute(BAD_CAST "w", BAD_CAST "", edits[2]) != nullptr, "a set");
  edits[2].revert();
  requireSame(*document, "a set taken back");
  section.removeChildren(childName(section));
  requireSame(*document, "a removal below a section");
  save(*document);
  root.removeChildren(childName(root));
  requireSame(*document, "a removal of a section");
  return 0;
}

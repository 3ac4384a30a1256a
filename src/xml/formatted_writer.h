// The library's own serializer: the bytes libxml2's formatted serializer
// (xmlSaveFormatFileTo with the encoding "UTF-8", two-space indentation and
// empty elements as <a/>) writes, on every supported release, for documents
// made of elements, attributes, namespace declarations, text, CDATA sections,
// comments and processing instructions. What it does not cover, it leaves to
// libxml2 whole: a document type declaration, entity references, control
// characters (the releases write them differently), namespace names that need
// escaping and node types a parse never makes.
//
// Each function appends to text and is false when what it writes holds
// something not covered (text then holds a part of it). Each throws
// std::bad_alloc when memory runs out.
#ifndef QUARVEL_XML_FORMATTED_WRITER_H
#define QUARVEL_XML_FORMATTED_WRITER_H

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quarvel {

// Where an element lies in a text: its bytes from its "<" to its last ">".
struct ElementSpan {
  const xmlNode* element;
  std::size_t start;
  std::size_t end;
};

// Where the root element lies in the text of its document.
struct RootSpans {
  std::size_t start = 0;  // its "<"
  // Just after the ">" that ends its start tag; 0 when it holds nothing (<r/>).
  std::size_t tagEnd = 0;
  std::vector<ElementSpan> children;  // each of its child elements, in order
};

// The whole of doc as text.
bool serializeWhole(const xmlDoc* doc, std::string& text);

// The whole of doc as text, with where its root and the root's child elements
// lie in it, in spans, which is cleared first.
bool serializeWhole(const xmlDoc* doc, std::string& text, RootSpans& spans);

// Parts of the text of doc, each as the whole text holds it: the start tag of
// element with the ">" that ends it (element holds children); the value of
// attr between its quotes; element and all inside it, at that level of
// indentation, indented or not.
bool writeStartTag(const xmlDoc* doc, const xmlNode* element, std::string& text);
bool writeValue(const xmlDoc* doc, const xmlAttr* attr, std::string& text);
bool writeElement(const xmlDoc* doc, const xmlNode* element, int level, bool indented,
                  std::string& text);

// The root element of doc, or null.
const xmlNode* rootOf(const xmlDoc* doc);

// What libxml2's formatted serializer indents nothing below: an element with
// a text, CDATA or entity-reference child.
bool holdsText(const xmlNode* element);

// The namespace declarations libxml2 writes: the xml prefix's never.
bool isWritten(const xmlNs* ns);

}  // namespace quarvel

#endif

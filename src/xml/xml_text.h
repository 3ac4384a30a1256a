// Ownership of texts and documents allocated by libxml2.
#ifndef QUARVEL_XML_XML_TEXT_H
#define QUARVEL_XML_XML_TEXT_H

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <memory>

namespace quarvel {

struct XmlTextFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
// A text that libxml2 allocated; released with xmlFree.
using XmlText = std::unique_ptr<xmlChar, XmlTextFree>;

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

}  // namespace quarvel

#endif

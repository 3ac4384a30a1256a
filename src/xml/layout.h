// Whitespace beside the elements the library adds. libxml2's formatted
// serializer indents nothing below an element that holds a text, CDATA or
// entity-reference child, which every indented document holds once it has been
// read back: there a new element gets the whitespace its neighbours have, so
// that the document looks as if it had been written in one go.
#ifndef QUARVEL_XML_LAYOUT_H
#define QUARVEL_XML_LAYOUT_H

#include <libxml/tree.h>

#include <memory>
#include <string>

#include "xml/detached_nodes.h"

namespace quarvel {

// The whitespace a new child element of one parent needs. Made before the
// element, so that running out of memory leaves the tree untouched, and placed
// once the element is in, which cannot fail.
class ChildSpacing {
 public:
  // Nothing where the serializer indents the parent's children itself, or in
  // mixed content. Throws std::bad_alloc when memory runs out.
  explicit ChildSpacing(xmlNodePtr parent);
  ChildSpacing(const ChildSpacing&) = delete;
  ChildSpacing& operator=(const ChildSpacing&) = delete;

  // The whitespace place linked beside the child (null where it linked none),
  // which goes with the child when its addition is taken back.
  struct Placed {
    xmlNodePtr before = nullptr;
    xmlNodePtr after = nullptr;
  };

  // child has just been appended to the parent: moves it before the parent's
  // closing whitespace and links the whitespace beside it.
  Placed place(xmlNodePtr child) noexcept;

 private:
  struct NodeFree {
    void operator()(xmlNode* node) const { xmlFreeNode(node); }
  };
  // A text of no tree yet.
  using Text = std::unique_ptr<xmlNode, NodeFree>;
  static Text makeText(xmlDocPtr doc, const std::string& text);

  xmlNodePtr closing_ = nullptr;  // whitespace before the parent's closing tag, kept last
  Text before_;                   // what separates the child from what comes before it
  Text after_;                    // the parent's closing line, when it had no children
};

// Unlinks and frees child with the whitespace-only text just before it (its
// indentation), and, when the parent then holds nothing but whitespace, that
// whitespace too, so that what remains looks as if it had been written without
// the child. In mixed content, where ChildSpacing adds no whitespace, only the
// child goes. Allocates nothing, so it cannot fail. With keep, the nodes are
// kept there instead of freed (it needs room for as many nodes as the parent
// has children).
void removeWithSpacing(xmlNodePtr child, DetachedNodes* keep = nullptr) noexcept;

}  // namespace quarvel

#endif

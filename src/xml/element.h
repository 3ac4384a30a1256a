// Wrapper of one element of the document, with the wrappers of the child
// elements it has handed out. Wrappers never own, unlink or free XML nodes,
// except a node they created themselves and could not record.
#ifndef QUARVEL_XML_ELEMENT_H
#define QUARVEL_XML_ELEMENT_H

#include <libxml/tree.h>

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/changes.h"
#include "xml/detached_nodes.h"
#include "xml/xml_text.h"

namespace quarvel {

// The room libxml2 gives a text node's own text in the node: the two
// pointers after its content, which only elements use (its parser keeps short
// texts there with XML_PARSE_COMPACT, and it frees a text's content only when
// it lies elsewhere).
constexpr std::size_t kTextInNodeBytes = 2 * sizeof(void*);

// One attribute change that can still be taken back. Until revert() the old
// value is kept aside; the destructor drops it.
class AttributeEdit {
 public:
  AttributeEdit() = default;
  AttributeEdit(const AttributeEdit&) = delete;
  AttributeEdit& operator=(const AttributeEdit&) = delete;
  // The change and what takes it back move; the edit left holds nothing.
  AttributeEdit(AttributeEdit&& other) noexcept;
  AttributeEdit& operator=(AttributeEdit&&) = delete;
  ~AttributeEdit();

  // Puts the element back as it was before the change.
  void revert() noexcept;

  // Whether there is a change to take back.
  bool changed() const { return attr_ != nullptr; }

 private:
  friend class Element;
  Changes* changes_ = nullptr;
  xmlAttrPtr attr_ = nullptr;
  xmlNodePtr previous_ = nullptr;  // the old value's nodes, owned
  // Where the value was one text node, only its text was replaced: the old
  // text, owned unless the document's dictionary or the node itself holds it.
  xmlChar* previousText_ = nullptr;
  bool ownsPreviousText_ = false;
  bool textOnly_ = false;  // the change replaced only that text
  bool added_ = false;     // the change added the attribute
  // A short new text went into the node itself (see Element::setAttribute):
  // the bytes it took there, as they were.
  bool wroteInNode_ = false;
  unsigned char inNodeBefore_[kTextInNodeBytes] = {};
};

class Element;

// Every change one call makes to the tree: the elements its walk added, the
// nodes it removed and the attribute it set, so that a call the library
// refuses, or whose save fails where it must not stay in memory, leaves the
// tree exactly as it was. Until revert() the removed nodes are kept aside; the
// destructor frees them, and the changes stand. An edit keeps nodes, never
// element wrappers, which later edits may drop: several edits taken back in
// the reverse of their order (a batch) put the tree back as it was before the
// first.
class TreeEdit {
 public:
  TreeEdit() = default;
  TreeEdit(const TreeEdit&) = delete;
  TreeEdit& operator=(const TreeEdit&) = delete;
  // Edits are kept in arrays (a batch's): all they hold moves with them.
  TreeEdit(TreeEdit&&) noexcept = default;
  TreeEdit& operator=(TreeEdit&&) = delete;

  AttributeEdit& attribute() { return attribute_; }

  // Whether the edit holds nothing to take back, so that dropping it loses
  // nothing.
  bool empty() const {
    return !attribute_.changed() && added_.empty() && emptied_.empty() && removed_.empty();
  }

  // Puts the tree back as it was before the call, the last change first. The
  // wrappers under the root are dropped, to be made again by the next walk.
  void revert() noexcept;

 private:
  friend class Element;
  struct Added {
    xmlNodePtr parent;
    xmlNodePtr node;
    xmlNodePtr before;  // the whitespace added with it, or null
    xmlNodePtr after;
  };
  // Notes the root's wrapper, above element, whose wrappers revert drops.
  void touch(Element& element) noexcept;

  AttributeEdit attribute_;
  std::vector<Added> added_;         // in the order made: a parent before its children
  std::vector<xmlNodePtr> emptied_;  // the elements that lost children or attributes
  DetachedNodes removed_;
  Element* root_ = nullptr;  // lives as long as the document
};

class Element {
 public:
  // node is an element node of a document that outlives the wrapper. Each edit
  // is noted in changes (the root's wrapper is given them; the others take
  // their parent's), which outlive the wrapper too.
  Element(xmlNodePtr node, Element* parent, Changes* changes = nullptr) noexcept
      : parent_(parent), node_(node), changes_(parent ? parent->changes_ : changes) {}
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  xmlNodePtr node() const { return node_; }
  Element* parent() const { return parent_; }

  // Renames the element, keeping its namespace. False when memory runs out; the
  // element then keeps its old name.
  bool setName(const xmlChar* name);

  // All text inside the element, in document order. Throws std::bad_alloc when
  // libxml2 cannot copy it.
  XmlText content() const;

  // The value of the attribute with that local name (or its DTD default), or
  // null when there is none. Throws std::bad_alloc when libxml2 cannot copy it.
  XmlText attribute(const xmlChar* name) const;

  // Whether a read of the attribute with that local name finds one (its DTD
  // default included).
  bool hasAttribute(const xmlChar* name) const { return xmlHasProp(node_, name) != nullptr; }

  // The first attribute of the element with that local name, or null.
  xmlAttrPtr findAttribute(const xmlChar* name) const;

  // Sets an existing attribute in place, or appends a new one without a
  // namespace; edit can take the change back. Returns the attribute, or null
  // (element unchanged) when memory runs out.
  xmlAttrPtr setAttribute(const xmlChar* name, const xmlChar* value, AttributeEdit& edit);

  // The wrapper of the first child element named name, or null when there is none.
  Element* findChild(std::string_view name);

  // Whether a read of the attribute with that local name would find a DTD
  // default once the element's own attributes of that name are gone.
  bool hasDefault(const xmlChar* name) const;

  // Removes every attribute with that local name; false when there is none.
  // With edit, the attributes are kept in it, for a revert. Throws
  // std::bad_alloc, with nothing removed, when edit runs out of memory.
  bool removeAttributes(const xmlChar* name, TreeEdit* edit = nullptr);

  // Removes every child element named name, with all inside them and the
  // whitespace beside them; false when there is none. Wrappers of the removed
  // elements and of their siblings are dropped with them. With edit, as
  // removeAttributes.
  bool removeChildren(std::string_view name, TreeEdit* edit = nullptr);

  // Calls visit(name, isSection) for each attribute in document order, then
  // for each child element; names are the nodes' own. An element is a section
  // unless it holds nothing but non-blank text (a value kept as element text).
  // Stops when visit returns false.
  template <typename Visit>
  void visitNames(Visit visit) const;

  // The wrapper of the first child element named name; the element is appended,
  // empty, when there is none, and noted in edit when one is given. Throws
  // std::bad_alloc when memory runs out, with the tree and the wrappers as they
  // were or holding the new element (noted).
  Element& childElement(std::string_view name, TreeEdit* edit = nullptr);

 private:
  struct Child {
    xmlNodePtr node = nullptr;
    std::unique_ptr<Element> wrapper;
  };
  using ChildIndex = std::unordered_map<std::string_view, Child>;

  friend class TreeEdit;

  // Lists the first child element of every name, once; removeChildren drops the
  // list, so that it stays what a walk would find.
  ChildIndex& children();
  Element& wrapperOf(Child& child);

  Element* parent_;
  xmlNodePtr node_;
  Changes* changes_;
  // Keys view the names held by the nodes themselves.
  std::unique_ptr<ChildIndex> children_;
};

// Whether node holds a value as its text rather than being a section.
bool holdsTextValue(const xmlNode* node);

// Whether the document type of doc gives elements named element a default for
// the attribute name, as a read of it in a new such element would find.
bool declaresDefault(const xmlDoc* doc, std::string_view element, const xmlChar* name);

// The default the document type of doc gives the attribute name of elements
// named element, or null when it gives none. Throws std::bad_alloc.
XmlText declaredDefault(const xmlDoc* doc, std::string_view element, const xmlChar* name);

template <typename Visit>
void Element::visitNames(Visit visit) const {
  for (xmlAttrPtr attr = node_->properties; attr; attr = attr->next) {
    if (!visit(attr->name, false)) return;
  }
  for (xmlNodePtr child = node_->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && !visit(child->name, !holdsTextValue(child))) return;
  }
}

}  // namespace quarvel

#endif

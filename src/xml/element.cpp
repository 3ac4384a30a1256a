#include "xml/element.h"

#include <libxml/dict.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "xml/entities.h"
#include "xml/layout.h"

namespace quarvel {

namespace {

// Whether attr is named name: xmlStrEqual without the call, since a lookup
// compares the name with every attribute before it.
bool isNamed(const xmlAttr* attr, const xmlChar* name) {
  const xmlChar* own = attr->name;
  if (!own) return false;
  while (*own == *name) {
    if (*own == '\0') return true;
    ++own;
    ++name;
  }
  return false;
}

// Where a text node may hold its own text (kTextInNodeBytes).
xmlChar* inNode(xmlNodePtr text) { return reinterpret_cast<xmlChar*>(&text->properties); }

std::string_view nameOf(const xmlNode* node) {
  return std::string_view(reinterpret_cast<const char*>(node->name));
}

}  // namespace

bool Element::setName(const xmlChar* name) {
  // Unlike xmlNodeSetName, make the new name before dropping the old one, so
  // that running out of memory cannot leave the element without a name.
  xmlDictPtr dict = node_->doc ? node_->doc->dict : nullptr;
  const xmlChar* renamed = dict ? xmlDictLookup(dict, name, -1) : xmlStrdup(name);
  if (!renamed) return false;
  const xmlChar* old = node_->name;
  node_->name = renamed;
  if (old && !(dict && xmlDictOwns(dict, old))) xmlFree(const_cast<xmlChar*>(old));
  if (changes_) changes_->element(node_);
  return true;
}

XmlText Element::content() const { return expandedText(node_); }

XmlText Element::attribute(const xmlChar* name) const {
  // One search of the attributes: xmlGetProp would repeat xmlHasProp's. Only a
  // DTD default (an attribute declaration) is left to xmlGetProp.
  const xmlAttrPtr attr = xmlHasProp(node_, name);
  if (!attr) return nullptr;
  if (attr->type == XML_ATTRIBUTE_NODE) return attributeValue(attr);
  XmlText value(xmlGetProp(node_, name));
  if (!value) throw std::bad_alloc();
  return value;
}

xmlAttrPtr Element::findAttribute(const xmlChar* name) const {
  for (xmlAttrPtr attr = node_->properties; attr; attr = attr->next) {
    if (isNamed(attr, name)) return attr;
  }
  return nullptr;
}

AttributeEdit::AttributeEdit(AttributeEdit&& other) noexcept
    : changes_(other.changes_),
      attr_(std::exchange(other.attr_, nullptr)),
      previous_(std::exchange(other.previous_, nullptr)),
      previousText_(std::exchange(other.previousText_, nullptr)),
      ownsPreviousText_(std::exchange(other.ownsPreviousText_, false)),
      textOnly_(other.textOnly_),
      added_(other.added_),
      wroteInNode_(other.wroteInNode_) {
  std::memcpy(inNodeBefore_, other.inNodeBefore_, kTextInNodeBytes);
}

AttributeEdit::~AttributeEdit() {
  if (previous_) xmlFreeNodeList(previous_);
  if (ownsPreviousText_) xmlFree(previousText_);
}

void AttributeEdit::revert() noexcept {
  if (!attr_) return;
  if (changes_ && added_) changes_->attributes(attr_->parent);
  if (changes_ && !added_) changes_->value(attr_);
  if (added_) {
    xmlRemoveProp(attr_);
  } else if (textOnly_) {
    xmlNodePtr text = attr_->children;
    if (text->content != inNode(text)) xmlFree(text->content);
    if (wroteInNode_) std::memcpy(inNode(text), inNodeBefore_, kTextInNodeBytes);
    text->content = previousText_;
    previousText_ = nullptr;
    ownsPreviousText_ = false;
    wroteInNode_ = false;
  } else {
    xmlFreeNodeList(attr_->children);
    attr_->children = previous_;
    attr_->last = previous_;
    while (attr_->last && attr_->last->next) attr_->last = attr_->last->next;
    previous_ = nullptr;
  }
  attr_ = nullptr;
}

xmlAttrPtr Element::setAttribute(const xmlChar* name, const xmlChar* value, AttributeEdit& edit) {
  xmlAttrPtr existing = findAttribute(name);
  if (existing && existing->children && !existing->children->next &&
      existing->children->type == XML_TEXT_NODE) {
    // A value of one text node takes the new text in place, and the node is
    // kept: a short text in the node itself, as libxml2's parser keeps one,
    // which needs no memory (a settings screen's numbers and switches); a
    // longer one in a copy.
    xmlNodePtr text = existing->children;
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(value));
    const bool fits = length < kTextInNodeBytes;
    xmlChar* copy = fits ? nullptr : xmlStrdup(value);
    if (!fits && !copy) return nullptr;
    const xmlDictPtr dict = node_->doc ? node_->doc->dict : nullptr;
    edit.previousText_ = text->content;
    edit.ownsPreviousText_ = text->content && text->content != inNode(text) &&
                             !(dict && xmlDictOwns(dict, text->content));
    if (fits) {
      std::memcpy(edit.inNodeBefore_, inNode(text), kTextInNodeBytes);
      edit.wroteInNode_ = true;
      std::memcpy(inNode(text), value, length + 1);
      copy = inNode(text);
    }
    text->content = copy;
    edit.textOnly_ = true;
    edit.attr_ = existing;
    edit.changes_ = changes_;
    if (changes_) changes_->value(existing);
    return existing;
  }
  // The new text comes first, so that a failure leaves the old value in place.
  xmlNodePtr text = xmlNewDocText(node_->doc, value);
  if (!text) return nullptr;
  // libxml2 2.9.14 does not check its copy of the text: a failed copy gives a
  // text node without content, which would store the empty value.
  if (!text->content) {
    xmlFreeNode(text);
    return nullptr;
  }
  xmlAttrPtr attr = existing;
  if (attr) {
    // Replacing the value in place keeps the attribute's position and its
    // namespace; xmlSetProp would add a second attribute beside a prefixed one.
    edit.previous_ = attr->children;
  } else {
    attr = xmlNewProp(node_, name, nullptr);
    // As with texts, libxml2 2.9.14 does not check its copy of the name: a
    // nameless attribute would be written as ="..." and spoil the document.
    if (!attr || !attr->name) {
      if (attr) xmlRemoveProp(attr);
      xmlFreeNode(text);
      return nullptr;
    }
    edit.added_ = true;
  }
  edit.attr_ = attr;
  edit.changes_ = changes_;
  if (changes_ && edit.added_) changes_->attributes(node_);
  if (changes_ && !edit.added_) changes_->value(attr);
  text->parent = reinterpret_cast<xmlNodePtr>(attr);
  attr->children = text;
  attr->last = text;
  return attr;
}

Element::ChildIndex& Element::children() {
  if (!children_) {
    auto index = std::make_unique<ChildIndex>();
    for (xmlNodePtr child = node_->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) index->emplace(nameOf(child), Child{child, nullptr});
    }
    children_ = std::move(index);
  }
  return *children_;
}

Element& Element::childElement(std::string_view name, TreeEdit* edit) {
  ChildIndex& index = children();
  auto found = index.find(name);
  if (found == index.end()) {
    const std::string owned(name);
    if (edit) edit->added_.reserve(edit->added_.size() + 1);
    // Its whitespace is made first: running out of memory for it changes nothing.
    ChildSpacing spacing(node_);
    xmlNodePtr node = xmlNewChild(node_, nullptr, BAD_CAST owned.c_str(), nullptr);
    if (!node) throw std::bad_alloc();
    try {
      // libxml2 2.9.14 does not check its copy of the name: without a
      // dictionary a failed copy leaves the element nameless.
      if (!node->name) throw std::bad_alloc();
      found = index.emplace(nameOf(node), Child{node, nullptr}).first;
    } catch (...) {
      // Unrecorded, the element would be found by no lookup and duplicated by
      // the next one: take it out again.
      xmlUnlinkNode(node);
      xmlFreeNode(node);
      throw;
    }
    const ChildSpacing::Placed placed = spacing.place(node);
    if (edit) {
      edit->added_.push_back({node_, node, placed.before, placed.after});
      edit->touch(*this);
    }
    if (changes_) changes_->element(node_);
  }
  return wrapperOf(found->second);
}

Element* Element::findChild(std::string_view name) {
  ChildIndex& index = children();
  const auto found = index.find(name);
  return found == index.end() ? nullptr : &wrapperOf(found->second);
}

bool Element::hasDefault(const xmlChar* name) const {
  // libxml2's own search, with the attributes out of its way: the declaration
  // it finds is the one a read would.
  const xmlAttrPtr own = node_->properties;
  node_->properties = nullptr;
  const bool found = xmlHasProp(node_, name) != nullptr;
  node_->properties = own;
  return found;
}

bool Element::removeAttributes(const xmlChar* name, TreeEdit* edit) {
  if (edit) {
    // Room first, so that keeping them cannot fail half-way.
    std::size_t count = 0;
    for (xmlAttrPtr attr = node_->properties; attr; attr = attr->next) {
      if (isNamed(attr, name)) ++count;
    }
    if (count == 0) return false;
    edit->removed_.reserve(count);
    edit->emptied_.reserve(edit->emptied_.size() + 1);
  }
  bool removed = false;
  for (xmlAttrPtr attr = node_->properties; attr;) {
    const xmlAttrPtr next = attr->next;
    if (isNamed(attr, name)) {
      if (edit) {
        edit->removed_.detach(reinterpret_cast<xmlNodePtr>(attr));
      } else {
        xmlRemoveProp(attr);
      }
      removed = true;
    }
    attr = next;
  }
  if (removed && edit) {
    edit->emptied_.push_back(node_);
    edit->touch(*this);
  }
  if (removed && changes_) changes_->attributes(node_);
  return removed;
}

bool Element::removeChildren(std::string_view name, TreeEdit* edit) {
  // Found first, so that running out of memory changes nothing; a removal
  // takes whitespace with it, never another element.
  std::vector<xmlNodePtr> found;
  std::size_t nodes = 0;
  for (xmlNodePtr child = node_->children; child; child = child->next) {
    ++nodes;
    if (child->type == XML_ELEMENT_NODE && nameOf(child) == name) found.push_back(child);
  }
  if (found.empty()) return false;
  if (edit) {
    // No more than the children there are now can go.
    edit->removed_.reserve(nodes);
    edit->emptied_.reserve(edit->emptied_.size() + 1);
  }
  // The wrappers go first: their keys view the names of the nodes.
  children_.reset();
  for (xmlNodePtr child : found) removeWithSpacing(child, edit ? &edit->removed_ : nullptr);
  if (edit) {
    edit->emptied_.push_back(node_);
    edit->touch(*this);
  }
  if (changes_) changes_->element(node_);
  return true;
}

void TreeEdit::touch(Element& element) noexcept {
  Element* root = &element;
  while (root->parent_) root = root->parent_;
  root_ = root;
}

void TreeEdit::revert() noexcept {
  attribute_.revert();
  Changes* changes = root_ ? root_->changes_ : nullptr;
  // Every wrapper below the root goes first: their keys view the names of
  // nodes freed here, and an earlier edit's nodes may hang below them.
  if (root_) root_->children_.reset();
  // The deepest addition first: each is made under one made before it, or
  // under an element that was there.
  for (auto added = added_.rbegin(); added != added_.rend(); ++added) {
    for (xmlNodePtr node : {added->before, added->node, added->after}) {
      if (!node) continue;
      xmlUnlinkNode(node);
      xmlFreeNode(node);
    }
    if (changes) changes->element(added->parent);
  }
  added_.clear();
  removed_.restore();
  for (xmlNodePtr element : emptied_) {
    if (changes) {
      changes->attributes(element);
      changes->element(element);
    }
  }
  emptied_.clear();
}

namespace {

struct NodeFree {
  void operator()(xmlNode* node) const { xmlFreeNode(node); }
};
using OwnedNode = std::unique_ptr<xmlNode, NodeFree>;

// An element named element outside the tree of doc: libxml2's own search of
// its attributes finds the declaration a read in a new such element would.
// Null when doc declares no attributes. Throws std::bad_alloc.
OwnedNode probeElement(const xmlDoc* doc, std::string_view element) {
  if (!doc || (!doc->intSubset && !doc->extSubset)) return nullptr;
  const std::string owned(element);
  OwnedNode probe(
      xmlNewDocNode(const_cast<xmlDocPtr>(doc), nullptr, BAD_CAST owned.c_str(), nullptr));
  if (!probe || !probe->name) throw std::bad_alloc();
  return probe;
}

}  // namespace

bool declaresDefault(const xmlDoc* doc, std::string_view element, const xmlChar* name) {
  const OwnedNode probe = probeElement(doc, element);
  return probe && xmlHasProp(probe.get(), name) != nullptr;
}

XmlText declaredDefault(const xmlDoc* doc, std::string_view element, const xmlChar* name) {
  const OwnedNode probe = probeElement(doc, element);
  if (!probe || !xmlHasProp(probe.get(), name)) return nullptr;
  XmlText value(xmlGetProp(probe.get(), name));
  if (!value) throw std::bad_alloc();
  return value;
}

bool holdsTextValue(const xmlNode* node) {
  if (node->properties) return false;
  bool text = false;
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return false;
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
         child->type == XML_ENTITY_REF_NODE) &&
        !xmlIsBlankNode(const_cast<xmlNodePtr>(child)))
      text = true;
  }
  return text;
}

Element& Element::wrapperOf(Child& child) {
  if (!child.wrapper) child.wrapper = std::make_unique<Element>(child.node, this);
  return *child.wrapper;
}

}  // namespace quarvel

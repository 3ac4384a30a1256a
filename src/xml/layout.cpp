#include "xml/layout.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

namespace quarvel {

namespace {

constexpr std::string_view kDefaultStep = "  ";

std::string_view textOf(const xmlNode* node) {
  return node->content ? std::string_view(reinterpret_cast<const char*>(node->content))
                       : std::string_view();
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool isElement(const xmlNode* node) { return node && node->type == XML_ELEMENT_NODE; }

bool isText(const xmlNode* node) { return node && node->type == XML_TEXT_NODE; }

// The spaces and tabs that start the last line of text; false when text holds
// no line break.
bool lastLineIndent(std::string_view text, std::string& indent) {
  const std::size_t lineBreak = text.rfind('\n');
  if (lineBreak == std::string_view::npos) return false;
  const std::string_view line = text.substr(lineBreak + 1);
  indent.assign(line.substr(0, line.find_first_not_of(" \t")));
  return true;
}

enum class Children { indented, mixed, spaced };

// The serializer indents the children of parent unless parent or an element
// above it holds a text, CDATA or entity-reference child. Whitespace added
// among other text, in parent or in a section above it, would change that
// section's text; the root's own text is no value, so unless the root is the
// parent it is read only as far as the serializer needs.
Children childrenOf(const xmlNode* parent) {
  bool spaced = false;
  for (const xmlNode* element = parent; isElement(element); element = element->parent) {
    const bool whole = element == parent || isElement(element->parent);
    if (!whole && spaced) break;
    for (const xmlNode* child = element->children; child; child = child->next) {
      const bool text = child->type == XML_TEXT_NODE;
      if (!text && child->type != XML_CDATA_SECTION_NODE && child->type != XML_ENTITY_REF_NODE) {
        continue;
      }
      if (whole && !(text && isBlank(textOf(child)))) return Children::mixed;
      spaced = true;
      if (!whole) break;
    }
  }
  return spaced ? Children::spaced : Children::indented;
}

// The indentation of the line node starts on. Without a line break before it
// among its siblings it is on its parent's line, unless the serializer indents
// it there: then it starts at two spaces a level, as it will once the text is
// read again. The serializer starts the root on a line of its own.
std::string indentationOf(const xmlNode* node) {
  std::string indent;
  for (; isElement(node); node = node->parent) {
    for (const xmlNode* before = node->prev; before; before = before->prev) {
      if (isText(before) && lastLineIndent(textOf(before), indent)) return indent;
    }
    if (isElement(node->parent) && childrenOf(node->parent) == Children::indented) {
      std::size_t level = 0;
      for (const xmlNode* above = node->parent; isElement(above); above = above->parent) ++level;
      // libxml2's indentation string holds 30 levels.
      return std::string(std::min<std::size_t>(level, 30) * kDefaultStep.size(), ' ');
    }
  }
  return indent;
}

// One level below element, whose line has indentation own: the step from its
// parent's indentation to its own.
std::string stepBelow(const xmlNode* element, const std::string& own) {
  const std::string outer = indentationOf(element->parent);
  if (own.size() > outer.size() && own.compare(0, outer.size(), outer) == 0) {
    return own.substr(outer.size());
  }
  return std::string(kDefaultStep);
}

// What goes between the last element and a new one after it: a line break and
// its indentation when it starts a line, else the same whitespace as before it.
std::string separatorAfter(const xmlNode* last) {
  std::string indent;
  for (const xmlNode* before = last->prev; before && !isElement(before); before = before->prev) {
    if (isText(before) && lastLineIndent(textOf(before), indent)) return "\n" + indent;
  }
  return isText(last->prev) ? std::string(textOf(last->prev)) : std::string();
}

// The child a new element lines up with: the last element, else the last
// comment or processing instruction.
const xmlNode* lastNeighbour(const xmlNode* parent) {
  const xmlNode* other = nullptr;
  for (const xmlNode* child = parent->last; child; child = child->prev) {
    if (isElement(child)) return child;
    if (!other && (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE)) other = child;
  }
  return other;
}

}  // namespace

ChildSpacing::Text ChildSpacing::makeText(xmlDocPtr doc, const std::string& text) {
  Text node(xmlNewDocText(doc, BAD_CAST text.c_str()));
  // libxml2 2.9.14 does not check its copy of the text.
  if (!node || !node->content) throw std::bad_alloc();
  return node;
}

ChildSpacing::ChildSpacing(xmlNodePtr parent) {
  if (childrenOf(parent) != Children::spaced) return;
  if (isText(parent->last)) closing_ = parent->last;
  std::string separator;
  if (const xmlNode* last = lastNeighbour(parent)) {
    separator = separatorAfter(last);
  } else {
    // The first child: one level deeper, and the closing tag on a line of its
    // own unless whitespace the parent holds already ends it.
    const std::string own = indentationOf(parent);
    separator = "\n" + own + stepBelow(parent, own);
    if (!parent->children) after_ = makeText(parent->doc, "\n" + own);
  }
  if (!separator.empty()) before_ = makeText(parent->doc, separator);
}

namespace {

void linkBefore(xmlNodePtr node, xmlNodePtr next) {
  node->parent = next->parent;
  node->next = next;
  node->prev = next->prev;
  if (next->prev) {
    next->prev->next = node;
  } else {
    next->parent->children = node;
  }
  next->prev = node;
}

void linkAfter(xmlNodePtr node, xmlNodePtr previous) {
  node->parent = previous->parent;
  node->prev = previous;
  node->next = previous->next;
  if (previous->next) {
    previous->next->prev = node;
  } else {
    previous->parent->last = node;
  }
  previous->next = node;
}

}  // namespace

ChildSpacing::Placed ChildSpacing::place(xmlNodePtr child) noexcept {
  // Linked by hand: libxml2's sibling functions merge adjacent texts.
  if (closing_) {
    xmlUnlinkNode(child);
    linkBefore(child, closing_);
  }
  Placed placed;
  if (before_) {
    placed.before = before_.release();
    linkBefore(placed.before, child);
  }
  if (after_) {
    placed.after = after_.release();
    linkAfter(placed.after, child);
  }
  return placed;
}

namespace {

bool isBlankText(const xmlNode* node) {
  return node && node->type == XML_TEXT_NODE && xmlIsBlankNode(const_cast<xmlNodePtr>(node));
}

void dropNode(xmlNodePtr node, DetachedNodes* keep) noexcept {
  if (keep) {
    keep->detach(node);
    return;
  }
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

}  // namespace

void removeWithSpacing(xmlNodePtr child, DetachedNodes* keep) noexcept {
  xmlNodePtr parent = child->parent;
  // Whitespace goes only where ChildSpacing would have added it: among other
  // text it is part of a value.
  if (parent && childrenOf(parent) != Children::spaced) {
    dropNode(child, keep);
    return;
  }
  if (isBlankText(child->prev)) dropNode(child->prev, keep);
  dropNode(child, keep);
  if (!parent) return;
  for (xmlNodePtr node = parent->children; node; node = node->next) {
    if (!isBlankText(node)) return;
  }
  while (parent->children) dropNode(parent->children, keep);
}

}  // namespace quarvel

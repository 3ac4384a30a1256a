#include "xml/entities.h"

#include <libxml/entities.h>
#include <libxml/valid.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "errors/failure.h"
#include "xml/libxml2_settings.h"

namespace quarvel {

namespace {

using Size = std::uint64_t;

Size add(Size a, Size b) {
  return a > std::numeric_limits<Size>::max() - b ? std::numeric_limits<Size>::max() : a + b;
}

std::string_view view(const xmlChar* text, std::size_t length) {
  return std::string_view(reinterpret_cast<const char*>(text), length);
}

const char* nameOf(const xmlEntity* entity) { return reinterpret_cast<const char*>(entity->name); }

// The entity a reference by that name expands, or null when it expands none
// of the document's own (a predefined, external or undeclared entity). The
// lookup is the one libxml2's readers make.
const xmlEntity* internalEntity(const xmlDoc* doc, const xmlChar* name) {
  const xmlEntity* entity = xmlGetDocEntity(doc, name);
  return entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY ? entity : nullptr;
}

// Calls take(entity) for each reference to an internal entity in text as
// libxml2 keeps a replacement text or an attribute default: with character
// references replaced (one written escaped, as &#38;#60;, stays a reference)
// and markup around the references. CDATA sections, comments and processing
// instructions hold none.
template <typename Take>
void forEachReference(const xmlDoc* doc, std::string_view text, Take take) {
  std::string name;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find_first_of("&<", at);
    if (next == std::string_view::npos) return;
    if (text[next] == '<') {
      std::string_view end;
      if (text.compare(next, 9, "<![CDATA[") == 0) {
        end = "]]>";
      } else if (text.compare(next, 4, "<!--") == 0) {
        end = "-->";
      } else if (text.compare(next, 2, "<?") == 0) {
        end = "?>";
      }
      if (end.empty()) {
        at = next + 1;
        continue;
      }
      const std::size_t closed = text.find(end, next + 2);
      if (closed == std::string_view::npos) return;
      at = closed + end.size();
      continue;
    }
    const std::size_t semicolon = text.find(';', next + 1);
    if (semicolon == std::string_view::npos) return;
    if (text[next + 1] != '#') {
      name.assign(text.substr(next + 1, semicolon - next - 1));
      if (const xmlEntity* entity = internalEntity(doc, BAD_CAST name.c_str())) take(entity);
    }
    at = semicolon + 1;
  }
}

}  // namespace

// What reads could expand each internal entity to, in libxml2's measure: its
// replacement text, and for each reference in it a fixed cost and what that
// entity expands to; and how deep its references nest. A loop among the
// entities is found on the way.
class Expansions {
 public:
  explicit Expansions(const xmlDoc* doc) : doc_(doc) {}

  // What a reference to entity costs; false (reason noted) when the entity
  // refers to itself, directly or through others, or nests entities deeper
  // than kMaxEntityNesting.
  bool ofReference(const xmlEntity* entity, Size& cost) {
    if (!measure(entity)) return false;
    const Entry& entry = entries_.at(entity);
    if (entry.depth > kMaxEntityNesting) {
      fail("entity \"%s\" nests entities %zu deep (at most %zu)", nameOf(entity), entry.depth,
           kMaxEntityNesting);
      return false;
    }
    cost = add(kEntityReferenceCost, entry.size);
    return true;
  }

  // False (reason noted) when the entity refers to itself, directly or
  // through others.
  bool loopless(const xmlEntity* entity) { return measure(entity); }

 private:
  struct Entry {
    std::vector<const xmlEntity*> references;
    Size size = 0;
    std::size_t depth = 1;  // the entity itself, and the deepest chain below it
    bool open = false;      // being measured: met again, it refers to itself
    bool done = false;
  };

  Entry& entryOf(const xmlEntity* entity) {
    auto [found, added] = entries_.try_emplace(entity);
    Entry& entry = found->second;
    if (added) {
      const std::size_t length = entity->content ? static_cast<std::size_t>(entity->length) : 0;
      entry.size = length;
      forEachReference(doc_, view(entity->content, length),
                       [&](const xmlEntity* used) { entry.references.push_back(used); });
    }
    return entry;
  }

  // Depth first, on a stack of its own: a chain of entities can be as long
  // as the document allows.
  bool measure(const xmlEntity* top) {
    if (entryOf(top).done) return true;
    std::vector<std::pair<const xmlEntity*, std::size_t>> path{{top, 0}};
    entryOf(top).open = true;
    while (!path.empty()) {
      auto& [entity, next] = path.back();
      Entry& entry = entries_.at(entity);
      if (next == entry.references.size()) {
        entry.open = false;
        entry.done = true;
        path.pop_back();
        if (!path.empty()) {
          Entry& user = entries_.at(path.back().first);
          user.size = add(user.size, add(kEntityReferenceCost, entry.size));
          user.depth = std::max(user.depth, entry.depth + 1);
        }
        continue;
      }
      const xmlEntity* used = entry.references[next++];
      Entry& usedEntry = entryOf(used);
      if (usedEntry.open) {
        reportLoop(path, used);
        return false;
      }
      if (usedEntry.done) {
        // (The map keeps its entries in place as it grows.)
        entry.size = add(entry.size, add(kEntityReferenceCost, usedEntry.size));
        entry.depth = std::max(entry.depth, usedEntry.depth + 1);
        continue;
      }
      usedEntry.open = true;
      path.emplace_back(used, 0);
    }
    return true;
  }

  static void reportLoop(const std::vector<std::pair<const xmlEntity*, std::size_t>>& path,
                         const xmlEntity* looped) {
    std::size_t at = 0;
    while (path[at].first != looped) ++at;
    if (at + 1 == path.size()) {
      fail("entity \"%s\" refers to itself", nameOf(looped));
    } else {
      fail("entity \"%s\" refers to itself through \"%s\"", nameOf(looped),
           nameOf(path[at + 1].first));
    }
  }

  const xmlDoc* doc_;
  std::unordered_map<const xmlEntity*, Entry> entries_;
};

namespace {

// Notes why, when cost (of one reference, or of them all) is beyond the
// bounds for a document of documentSize bytes.
bool withinExpansion(Size cost, std::size_t documentSize) {
  if (cost > kMaxExpansion) {
    fail("entities expand to more than %llu bytes", static_cast<unsigned long long>(kMaxExpansion));
    return false;
  }
  if (cost > kAllowedExpansion && cost / kMaxAmplification > documentSize) {
    fail("entities expand to more than %llu times the document",
         static_cast<unsigned long long>(kMaxAmplification));
    return false;
  }
  return true;
}

// The next node of the document tree after node, below top, in document
// order; the subtrees of entity references (the entities' own nodes) are left
// out.
const xmlNode* nextInTree(const xmlNode* node, const xmlNode* top) {
  if (node->children && node->type != XML_ENTITY_REF_NODE) return node->children;
  while (node != top && !node->next) node = node->parent;
  return node == top ? nullptr : node->next;
}

}  // namespace

bool entitiesWithinBounds(const xmlDoc* doc, std::size_t documentSize) {
  const xmlDtd* dtd = doc->intSubset;
  // Without a document type only predefined entities can be referenced.
  if (!dtd) return true;
  Expansions expansions(doc);
  Size total = 0;
  bool loop = false;
  auto count = [&](const xmlEntity* entity) {
    Size cost = 0;
    if (loop || !expansions.ofReference(entity, cost)) {
      loop = true;
      return;
    }
    total = add(total, cost);
  };
  // Every entity declared, used or not: entities that loop are refused
  // whatever refers to them. The attribute defaults count as references.
  for (const xmlNode* node = dtd->children; node && !loop; node = node->next) {
    if (node->type == XML_ENTITY_DECL) {
      const auto* entity = reinterpret_cast<const xmlEntity*>(node);
      Size unused = 0;
      if (entity->etype == XML_INTERNAL_GENERAL_ENTITY && !expansions.ofReference(entity, unused))
        loop = true;
    } else if (node->type == XML_ATTRIBUTE_DECL) {
      const auto* declaration = reinterpret_cast<const xmlAttribute*>(node);
      if (const xmlChar* value = declaration->defaultValue) {
        forEachReference(doc, view(value, std::strlen(reinterpret_cast<const char*>(value))),
                         count);
      }
    }
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  for (const xmlNode* node = root; node && !loop; node = nextInTree(node, root)) {
    if (node->type == XML_ENTITY_REF_NODE) {
      if (const xmlEntity* entity = internalEntity(doc, node->name)) count(entity);
    } else if (node->type == XML_ELEMENT_NODE) {
      for (const xmlAttr* attr = node->properties; attr && !loop; attr = attr->next) {
        for (const xmlNode* child = attr->children; child; child = child->next) {
          if (child->type != XML_ENTITY_REF_NODE) continue;
          if (const xmlEntity* entity = internalEntity(doc, child->name)) count(entity);
        }
      }
    }
  }
  return !loop && withinExpansion(total, documentSize);
}

ReferenceCheck::ReferenceCheck(std::size_t documentSize) : documentSize_(documentSize) {}

ReferenceCheck::~ReferenceCheck() = default;

bool ReferenceCheck::admits(const xmlDoc* doc, const xmlEntity* entity, bool declared) {
  if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) return true;
  Size cost = 0;
  if (!declared) {
    // A reference inside the document type may be in an entity's text, which
    // expands nothing unless it is used, and entities declared later are
    // missing: only a loop among those declared so far is certain.
    Expansions sofar(doc);
    return sofar.loopless(entity);
  }
  if (!expansions_ || expansionsOf_ != doc) {
    expansions_ = std::make_unique<Expansions>(doc);
    expansionsOf_ = doc;
  }
  return expansions_->ofReference(entity, cost) && withinExpansion(cost, documentSize_);
}

namespace {

// Calls take(text) for each text and CDATA inside element, in document order,
// as xmlNodeGetContent finds them: entity references expanded, comments and
// processing instructions left out. Walks on a stack of its own, so that
// nesting costs no call depth.
template <typename Take>
void forEachText(const xmlNode* element, Take take) {
  // The references being expanded, innermost last, with their entities.
  std::vector<std::pair<const xmlNode*, const xmlNode*>> expanding;
  const xmlNode* node = element->children;
  while (node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) take(node->content);
    } else if (node->type == XML_ENTITY_REF_NODE) {
      const xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
      if (entity && entity->etype == XML_INTERNAL_PREDEFINED_ENTITY && entity->content) {
        take(entity->content);
      } else if (entity && entity->children) {
        expanding.emplace_back(node, reinterpret_cast<const xmlNode*>(entity));
        node = entity->children;
        continue;
      }
    } else if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    // On to the next node: up out of finished elements and entities.
    while (node && !node->next) {
      const xmlNode* up = node->parent;
      if (!expanding.empty() && (up == expanding.back().second || !up)) {
        node = expanding.back().first;
        expanding.pop_back();
      } else {
        node = up == element ? nullptr : up;
      }
    }
    if (node) node = node->next;
  }
}

XmlText copied(std::string_view text) {
  XmlText result(static_cast<xmlChar*>(xmlMalloc(text.size() + 1)));
  if (!result) throw std::bad_alloc();
  std::memcpy(result.get(), text.data(), text.size());
  result.get()[text.size()] = 0;
  return result;
}

void appendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What the replacement text of an entity holds besides plain text: a
// reference, or white space that reads as a space.
bool isSpecial(char c) { return c == '&' || c == '\t' || c == '\n' || c == '\r'; }

// Appends the replacement text of entity as an attribute value holds it
// (XML 1.0, 3.3.3): its white space as spaces, its character and predefined
// references replaced, its references to other internal entities expanded
// the same way. libxml2's nodes of an entity cannot tell a space the
// replacement text writes as a character reference from one it holds.
void appendReplacement(const xmlDoc* doc, const xmlEntity* top, std::string& out) {
  std::vector<std::string_view> texts{
      view(top->content, top->content ? static_cast<std::size_t>(top->length) : 0)};
  std::string name;
  while (!texts.empty()) {
    std::string_view& text = texts.back();
    if (text.empty()) {
      texts.pop_back();
      continue;
    }
    std::size_t plain = 0;
    while (plain < text.size() && !isSpecial(text[plain])) ++plain;
    if (plain > 0) {
      out.append(text.substr(0, plain));
      text.remove_prefix(plain);
      continue;
    }
    if (text.front() != '&') {
      out += ' ';
      text.remove_prefix(1);
      continue;
    }
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) {
      texts.pop_back();
      continue;
    }
    const std::string_view reference = text.substr(1, semicolon - 1);
    text.remove_prefix(semicolon + 1);
    if (!reference.empty() && reference.front() == '#') {
      const bool hex = reference.size() > 1 && reference[1] == 'x';
      name.assign(reference.substr(hex ? 2 : 1));
      appendUtf8(out, std::strtoul(name.c_str(), nullptr, hex ? 16 : 10));
      continue;
    }
    name.assign(reference);
    const xmlEntity* entity = xmlGetDocEntity(doc, BAD_CAST name.c_str());
    if (!entity || !entity->content) continue;
    if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
      out += reinterpret_cast<const char*>(entity->content);
    } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
      // (text is not used again before it is back on top.)
      texts.push_back(view(entity->content, static_cast<std::size_t>(entity->length)));
    }
  }
}

// True when the document type declares attr of its element as other than
// CDATA, so that its value is read with spaces collapsed.
bool declaredTokens(const xmlAttr* attr) {
  const xmlNode* element = attr->parent;
  const xmlDoc* doc = attr->doc;
  if (!element || !doc || !doc->intSubset) return false;
  std::string elementName;
  if (element->ns && element->ns->prefix) {
    elementName = reinterpret_cast<const char*>(element->ns->prefix);
    elementName += ':';
  }
  elementName += reinterpret_cast<const char*>(element->name);
  const xmlAttribute* declaration =
      xmlGetDtdQAttrDesc(doc->intSubset, BAD_CAST elementName.c_str(), attr->name,
                         attr->ns ? attr->ns->prefix : nullptr);
  return declaration && declaration->atype != XML_ATTRIBUTE_CDATA;
}

// Spaces at the ends taken out and runs of them made one.
void collapseSpaces(std::string& text) {
  std::size_t kept = 0;
  for (const char c : text) {
    if (c == ' ' && (kept == 0 || text[kept - 1] == ' ')) continue;
    text[kept++] = c;
  }
  if (kept > 0 && text[kept - 1] == ' ') --kept;
  text.resize(kept);
}

}  // namespace

XmlText expandedText(const xmlNode* element) {
  std::size_t length = 0;
  forEachText(element, [&](const xmlChar* text) {
    length += std::strlen(reinterpret_cast<const char*>(text));
  });
  XmlText result(static_cast<xmlChar*>(xmlMalloc(length + 1)));
  if (!result) throw std::bad_alloc();
  xmlChar* end = result.get();
  forEachText(element, [&](const xmlChar* text) {
    const std::size_t size = std::strlen(reinterpret_cast<const char*>(text));
    std::memcpy(end, text, size);
    end += size;
  });
  *end = 0;
  return result;
}

XmlText attributeValue(const xmlAttr* attr) {
  const xmlNode* only = attr->children;
  if (!only) return copied("");
  if (!only->next && only->type == XML_TEXT_NODE && only->content) {
    return copied(reinterpret_cast<const char*>(only->content));
  }
  // libxml2 gives the text of the value as it read it, with the references
  // between; it normalised only the text.
  std::string value;
  bool referenced = false;
  for (const xmlNode* child = attr->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE && child->content) {
      value += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ENTITY_REF_NODE) {
      referenced = true;
      const xmlEntity* entity = xmlGetDocEntity(attr->doc, child->name);
      if (!entity || !entity->content) continue;
      if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
        value += reinterpret_cast<const char*>(entity->content);
      } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
        appendReplacement(attr->doc, entity, value);
      }
    }
  }
  if (referenced && declaredTokens(attr)) collapseSpaces(value);
  return copied(value);
}

}  // namespace quarvel

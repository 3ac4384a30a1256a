#include "xml/formatted_writer.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>

namespace quarvel {

namespace {

// How a byte of a text or attribute value is written. Control characters
// other than tab, line feed and carriage return are written as they are up to
// libxml2 2.13 and as a replacement character reference from 2.14 on.
enum Class : unsigned char { kPlain, kEscaped, kUncovered };
using Classes = std::array<unsigned char, 256>;

constexpr Classes classesOf(std::string_view escaped, std::string_view uncovered = "") {
  Classes classes{};
  for (unsigned c = 1; c < 0x20; ++c) {
    if (c != '\t' && c != '\n' && c != '\r') classes[c] = kUncovered;
  }
  for (char c : escaped) classes[static_cast<unsigned char>(c)] = kEscaped;
  for (char c : uncovered) classes[static_cast<unsigned char>(c)] = kUncovered;
  return classes;
}

// Text as xmlEscapeContent writes it (from 2.14 xmlSerializeText).
constexpr Classes kText = classesOf("<>&\r");
// Attribute values as xmlBufAttrSerializeTxtContent writes them, non-ASCII
// bytes as they are while the document's encoding is set.
constexpr Classes kAttribute = classesOf("<>&\"\r\n\t");
// Namespace names: written as they are up to 2.12 and escaped from 2.13 on,
// so only those that need no escaping are covered.
constexpr Classes kNamespaceName = classesOf("", "<>&\"\r\n\t");

std::string_view replacement(unsigned char c) {
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '"':
      return "&quot;";
    case '\r':
      return "&#13;";
    case '\n':
      return "&#10;";
    default:
      return "&#9;";
  }
}

bool isXmlPrefix(const xmlChar* prefix) {
  return prefix && std::strcmp(reinterpret_cast<const char*>(prefix), "xml") == 0;
}

// Appends to a text through an index into room made ahead, in steps:
// std::string's own appends check and grow on every call. The text has its
// true length again once the buffer is gone.
class Buffer {
 public:
  explicit Buffer(std::string& text) : text_(text), used_(text.size()) {
    text_.resize(text_.capacity());
  }
  ~Buffer() { text_.resize(used_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::size_t size() const { return used_; }

  void operator+=(char c) {
    room(1);
    text_[used_++] = c;
  }
  // A literal, whose length is known here.
  template <std::size_t N>
  void operator+=(const char (&literal)[N]) {
    append(literal, N - 1);
  }
  void operator+=(std::string_view text) { append(text.data(), text.size()); }
  void appendString(const char* text) { append(text, std::strlen(text)); }
  void append(const char* text, std::size_t size) {
    room(size);
    std::memcpy(&text_[used_], text, size);
    used_ += size;
  }
  void append(std::size_t count, char c) {
    room(count);
    std::memset(&text_[used_], c, count);
    used_ += count;
  }

 private:
  void room(std::size_t size) {
    if (text_.size() - used_ < size)
      text_.resize(std::max(text_.size() + text_.size() / 2, used_ + size + 256));
  }

  std::string& text_;
  std::size_t used_;
};

// Appends the serialization of the nodes of one document to a text, as
// xmlsave.c writes them. Each function is false when it meets something not
// covered; the text then holds a part.
class Writer {
 public:
  Writer(Buffer& out, const xmlDoc* doc) : out_(out), doc_(doc) {}

  // The XML declaration and its line break.
  bool declaration() {
    out_ += "<?xml version=";
    const xmlChar* version = doc_->version;
    if (!version) {
      out_ += "\"1.0\"";
    } else {
      // Some releases quote a version holding '"' with apostrophes.
      if (std::strchr(reinterpret_cast<const char*>(version), '"')) return false;
      out_ += '"';
      append(version);
      out_ += '"';
    }
    out_ += " encoding=\"UTF-8\"";
    if (doc_->standalone == 0) out_ += " standalone=\"no\"";
    if (doc_->standalone == 1) out_ += " standalone=\"yes\"";
    out_ += "?>\n";
    return true;
  }

  // top and everything inside it, as xmlNodeDumpOutputInternal writes it when
  // it starts at top with that indentation level, indenting or not. When
  // spans is given it receives where each child element of top lies, and
  // where top's start tag ends.
  bool subtree(const xmlNode* top, int level, bool indented, RootSpans* spans = nullptr) {
    Walk walk{top, level, indented, indented, nullptr, spans};
    const xmlNode* node = top;
    for (;;) {
      const Step step = node->type == XML_ELEMENT_NODE ? element(walk, node) : leaf(walk, node);
      if (step == Step::failed) return false;
      if (step == Step::descend) {
        node = node->children;
        continue;
      }
      node = next(walk, node);
      if (!node) return true;
    }
  }

  // "<", the name, the namespace declarations and the attributes of element.
  bool startTag(const xmlNode* element) {
    out_ += '<';
    if (!qualifiedName(element)) return false;
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
      if (!isWritten(ns)) continue;
      out_ += " xmlns";
      if (ns->prefix) {
        out_ += ':';
        append(ns->prefix);
      }
      out_ += "=\"";
      if (!escape(ns->href, kNamespaceName)) return false;
      out_ += '"';
    }
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
      if (!attr->name) return false;
      out_ += ' ';
      if (attr->ns && attr->ns->prefix) {
        append(attr->ns->prefix);
        out_ += ':';
      }
      append(attr->name);
      out_ += "=\"";
      if (!value(attr)) return false;
      out_ += '"';
    }
    return true;
  }

  // The value of attr between its quotes.
  bool value(const xmlAttr* attr) {
    // An attribute of no document or of another one has its non-ASCII
    // characters written as references up to 2.13.
    if (attr->type != XML_ATTRIBUTE_NODE || attr->doc != doc_) return false;
    for (const xmlNode* child = attr->children; child; child = child->next) {
      if (child->type != XML_TEXT_NODE) return false;
      if (child->content && !escape(child->content, kAttribute)) return false;
    }
    return true;
  }

 private:
  // Where subtree's walk is.
  struct Walk {
    const xmlNode* top;
    int level;
    bool outer;                 // whether top's level is indented
    bool indented;              // whether the current level is
    const xmlNode* unindented;  // the element below which indentation went off
    RootSpans* spans;           // null when not wanted
  };

  // What the walk does after a node.
  enum class Step { descend, next, failed };

  // An element's start tag, and its end when it holds nothing.
  Step element(Walk& walk, const xmlNode* node) {
    if (node != walk.top && walk.indented) indent(walk.level);
    const bool child = walk.spans && node->parent == walk.top;
    if (child) walk.spans->children.push_back({node, out_.size(), 0});
    if (!startTag(node)) return Step::failed;
    if (!node->children) {
      out_ += "/>";
      if (child) walk.spans->children.back().end = out_.size();
      return Step::next;
    }
    if (walk.indented && holdsText(node)) {
      walk.indented = false;
      walk.unindented = node;
    }
    out_ += '>';
    if (node == walk.top && walk.spans) walk.spans->tagEnd = out_.size();
    if (walk.indented) out_ += '\n';
    ++walk.level;
    return Step::descend;
  }

  // A node that holds no nodes to write.
  Step leaf(const Walk& walk, const xmlNode* node) {
    const bool ownLine = node != walk.top && walk.indented;
    switch (node->type) {
      case XML_TEXT_NODE:
        return text(node) ? Step::next : Step::failed;
      case XML_CDATA_SECTION_NODE:
        cdata(node->content);
        return Step::next;
      case XML_COMMENT_NODE:
        if (ownLine) indent(walk.level);
        if (node->content) {
          out_ += "<!--";
          append(node->content);
          out_ += "-->";
        }
        return Step::next;
      case XML_PI_NODE:
        if (ownLine) indent(walk.level);
        return processingInstruction(node) ? Step::next : Step::failed;
      default:
        return Step::failed;
    }
  }

  // The node after node, with the ends of the elements left on the way; null
  // once the walk is back at top.
  const xmlNode* next(Walk& walk, const xmlNode* node) {
    for (;;) {
      if (node == walk.top) return nullptr;
      if (walk.indented) out_ += '\n';
      if (node->next) return node->next;
      node = node->parent;
      if (walk.level > 0) --walk.level;
      if (walk.indented) indent(walk.level);
      out_ += "</";
      qualifiedName(node);
      out_ += '>';
      if (walk.spans && node->parent == walk.top) walk.spans->children.back().end = out_.size();
      if (node == walk.unindented) {
        walk.indented = walk.outer;
        walk.unindented = nullptr;
      }
    }
  }

  bool text(const xmlNode* node) {
    if (!node->content) return true;
    // A text marked not to be escaped (libxml2's own marker name).
    if (node->name == xmlStringTextNoenc) {
      append(node->content);
      return true;
    }
    return escape(node->content, kText);
  }

  bool processingInstruction(const xmlNode* node) {
    if (!node->name) return false;
    out_ += "<?";
    append(node->name);
    if (node->content) {
      out_ += ' ';
      append(node->content);
    }
    out_ += "?>";
    return true;
  }

  void append(const xmlChar* text) { out_.appendString(reinterpret_cast<const char*>(text)); }

  bool qualifiedName(const xmlNode* node) {
    if (node->ns && node->ns->prefix) {
      append(node->ns->prefix);
      out_ += ':';
    }
    if (!node->name) return false;
    append(node->name);
    return true;
  }

  void indent(int level) {
    // libxml2's indentation string holds 60 bytes: 30 levels of two spaces.
    constexpr int kDeepest = 30;
    out_.append(static_cast<std::size_t>(std::min(level, kDeepest)) * 2, ' ');
  }

  // text with the bytes classes marks escaped replaced by references.
  bool escape(const xmlChar* text, const Classes& classes) {
    const char* run = reinterpret_cast<const char*>(text);
    const char* at = run;
    for (;; ++at) {
      const auto c = static_cast<unsigned char>(*at);
      if (c == 0) break;
      const unsigned char kind = classes[c];
      if (kind == kPlain) continue;
      if (kind == kUncovered) return false;
      out_.append(run, static_cast<std::size_t>(at - run));
      out_ += replacement(c);
      run = at + 1;
    }
    out_.append(run, static_cast<std::size_t>(at - run));
    return true;
  }

  // As libxml2 writes a CDATA section: split after each "]]" that a ">"
  // follows, so that no section holds its end.
  void cdata(const xmlChar* content) {
    if (!content || !*content) {
      out_ += "<![CDATA[]]>";
      return;
    }
    const char* start = reinterpret_cast<const char*>(content);
    const char* end = start;
    for (; *end; ++end) {
      if (end[0] == ']' && end[1] == ']' && end[2] == '>') {
        end += 2;
        out_ += "<![CDATA[";
        out_.append(start, static_cast<std::size_t>(end - start));
        out_ += "]]>";
        start = end;
      }
    }
    if (start != end) {
      out_ += "<![CDATA[";
      out_.appendString(start);
      out_ += "]]>";
    }
  }

  Buffer& out_;
  const xmlDoc* doc_;
};

}  // namespace

const xmlNode* rootOf(const xmlDoc* doc) {
  for (const xmlNode* child = doc->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return child;
  }
  return nullptr;
}

bool holdsText(const xmlNode* element) {
  for (const xmlNode* child = element->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
        child->type == XML_ENTITY_REF_NODE)
      return true;
  }
  return false;
}

bool isWritten(const xmlNs* ns) {
  return ns->type == XML_LOCAL_NAMESPACE && ns->href && !isXmlPrefix(ns->prefix);
}

namespace {

// The document, with where the root and its children lie when spans is given.
bool writeDocument(const xmlDoc* doc, std::string& text, RootSpans* spans) {
  // A document type declaration, and the entities it may declare, are left to
  // libxml2; so are documents of other node types.
  if (doc->type != XML_DOCUMENT_NODE || doc->intSubset || doc->extSubset) return false;
  Buffer out(text);
  Writer writer(out, doc);
  if (!writer.declaration()) return false;
  const xmlNode* root = rootOf(doc);
  for (const xmlNode* child = doc->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE && child->type != XML_COMMENT_NODE &&
        child->type != XML_PI_NODE)
      return false;
    if (child == root && spans) spans->start = out.size();
    if (!writer.subtree(child, 0, true, child == root ? spans : nullptr)) return false;
    out += '\n';
  }
  return true;
}

}  // namespace

bool serializeWhole(const xmlDoc* doc, std::string& text) {
  return writeDocument(doc, text, nullptr);
}

bool serializeWhole(const xmlDoc* doc, std::string& text, RootSpans& spans) {
  spans.start = spans.tagEnd = 0;
  spans.children.clear();
  return writeDocument(doc, text, &spans);
}

bool writeStartTag(const xmlDoc* doc, const xmlNode* element, std::string& text) {
  Buffer out(text);
  if (!Writer(out, doc).startTag(element)) return false;
  out += '>';
  return true;
}

bool writeValue(const xmlDoc* doc, const xmlAttr* attr, std::string& text) {
  Buffer out(text);
  return Writer(out, doc).value(attr);
}

bool writeElement(const xmlDoc* doc, const xmlNode* element, int level, bool indented,
                  std::string& text) {
  Buffer out(text);
  return Writer(out, doc).subtree(element, level, indented);
}

}  // namespace quarvel

#include "xml/serializer.h"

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

// The namespace declarations libxml2 writes: the xml prefix's never.
bool isWritten(const xmlNs* ns) {
  return ns->type == XML_LOCAL_NAMESPACE && ns->href && !isXmlPrefix(ns->prefix);
}

// What libxml2's formatted serializer indents nothing below: an element with
// a text, CDATA or entity-reference child.
bool holdsText(const xmlNode* element) {
  for (const xmlNode* child = element->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
        child->type == XML_ENTITY_REF_NODE)
      return true;
  }
  return false;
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
  // tagEnd where top's start tag ends.
  bool subtree(const xmlNode* top, int level, bool indented,
               std::vector<SavedText::Span>* spans = nullptr, std::size_t* tagEnd = nullptr) {
    const bool outer = indented;
    const xmlNode* unindented = nullptr;  // where indentation went off
    const xmlNode* node = top;
    for (;;) {
      switch (node->type) {
        case XML_ELEMENT_NODE:
          if (node != top && indented) indent(level);
          if (spans && node->parent == top) spans->push_back({node, out_.size(), 0});
          if (!startTag(node)) return false;
          if (!node->children) {
            out_ += "/>";
            if (spans && node->parent == top) spans->back().end = out_.size();
            break;
          }
          if (indented && holdsText(node)) {
            indented = false;
            unindented = node;
          }
          out_ += '>';
          if (node == top && tagEnd) *tagEnd = out_.size();
          if (indented) out_ += '\n';
          ++level;
          node = node->children;
          continue;
        case XML_TEXT_NODE:
          if (!node->content) break;
          // A text marked not to be escaped (libxml2's own marker name).
          if (node->name == xmlStringTextNoenc) {
            append(node->content);
          } else if (!escape(node->content, kText)) {
            return false;
          }
          break;
        case XML_CDATA_SECTION_NODE:
          cdata(node->content);
          break;
        case XML_COMMENT_NODE:
          if (node != top && indented) indent(level);
          if (node->content) {
            out_ += "<!--";
            append(node->content);
            out_ += "-->";
          }
          break;
        case XML_PI_NODE:
          if (node != top && indented) indent(level);
          if (!node->name) return false;
          out_ += "<?";
          append(node->name);
          if (node->content) {
            out_ += ' ';
            append(node->content);
          }
          out_ += "?>";
          break;
        default:
          return false;
      }
      // Up to the next node, closing the elements left on the way.
      for (;;) {
        if (node == top) return true;
        if (indented) out_ += '\n';
        if (node->next) {
          node = node->next;
          break;
        }
        node = node->parent;
        if (level > 0) --level;
        if (indented) indent(level);
        out_ += "</";
        qualifiedName(node);
        out_ += '>';
        if (spans && node->parent == top) spans->back().end = out_.size();
        if (node == unindented) {
          indented = outer;
          unindented = nullptr;
        }
      }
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

const xmlNode* rootOf(const xmlDoc* doc) {
  for (const xmlNode* child = doc->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return child;
  }
  return nullptr;
}

// The document, with the spans of the root's children and the end of its start
// tag when those are given.
bool writeDocument(const xmlDoc* doc, std::string& text, std::vector<SavedText::Span>* spans,
                   std::size_t* rootStart, std::size_t* rootTagEnd) {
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
    if (child == root && rootStart) *rootStart = out.size();
    if (!(child == root ? writer.subtree(child, 0, true, spans, rootTagEnd)
                        : writer.subtree(child, 0, true)))
      return false;
    out += '\n';
  }
  return true;
}

}  // namespace

bool serializeWhole(const xmlDoc* doc, std::string& text) {
  return writeDocument(doc, text, nullptr, nullptr, nullptr);
}

bool SavedText::make(const xmlDoc* doc, Changes& changes, std::string& text, std::size_t sizeHint) {
  if (uncovered_) return false;
  try {
    // A text lent and never handed back is gone: it is made whole again.
    const bool partly = kept_ && !lent_ && !changes.whole() && makeChanged(rootOf(doc), changes);
    if (!partly && !makeWhole(doc, sizeHint)) {
      forget();
      uncovered_ = true;
      changes.clear();
      return false;
    }
    changes.clear();
  } catch (...) {
    forget();
    changes.clear();
    throw;
  }
  text.clear();
  text.swap(text_);
  lent_ = true;
  return true;
}

void SavedText::keep(std::string& text) noexcept {
  if (!lent_) return;
  text_.swap(text);
  lent_ = false;
}

bool SavedText::makeWhole(const xmlDoc* doc, std::size_t sizeHint) {
  kept_ = false;
  text_.clear();
  // Room for a text a little longer than the last, so that it grows rarely:
  // it is kept until the next whole text.
  text_.reserve(sizeHint + sizeHint / 32 + 256);
  sections_.clear();
  index_.clear();
  valuesOf_ = nullptr;
  rootStart_ = rootTagEnd_ = 0;
  const xmlNode* root = rootOf(doc);
  std::size_t sections = 0;
  for (const xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) ++sections;
  }
  sections_.reserve(sections);
  if (!writeDocument(doc, text_, &sections_, &rootStart_, &rootTagEnd_)) return false;
  ++wholeTexts_;
  indented_ = root && !holdsText(root);
  kept_ = true;
  return true;
}

bool SavedText::makeChanged(const xmlNode* root, const Changes& changes) {
  if (changes.none()) return true;
  if (!root) return false;
  const xmlDoc* doc = root->doc;
  std::size_t count = 0;
  for (const Changes::Part& part : changes) {
    // Where the part lies: the root's start tag, or a child element's bytes.
    std::size_t start = rootStart_;
    std::size_t end = rootTagEnd_;
    if (part.element == root) {
      // Only a start tag that ends with ">" keeps its length apart from the rest.
      if (rootTagEnd_ == 0) return false;
    } else {
      const Span* span = sectionOf(part.element);
      if (!span || part.element->parent != root) return false;
      start = span->start;
      end = span->end;
    }
    Piece& piece = pieces_[count++];
    piece.text.clear();
    Buffer out(piece.text);
    Writer writer(out, doc);
    if (part.value && findValue(part.element, part.value, start, end, piece.start, piece.end)) {
      if (!writer.value(part.value)) return false;
      continue;
    }
    // The element's start tag is made again: the values found in it are gone.
    if (part.element == valuesOf_) valuesOf_ = nullptr;
    if (part.element == root) {
      piece.start = start;
      piece.end = end;
      if (!writer.startTag(root)) return false;
      out += '>';
    } else {
      piece.start = start;
      piece.end = end;
      // The root's children are at level 1, indented unless the root holds text.
      if (!writer.subtree(part.element, 1, indented_)) return false;
    }
  }
  if (count > 1) {
    std::sort(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(count),
              [](const Piece& a, const Piece& b) { return a.start < b.start; });
  }
  // From the end, so that the offsets of the pieces before stay true.
  bool moved = false;
  for (std::size_t i = count; i-- > 0;) {
    const Piece& piece = pieces_[i];
    if (piece.text.size() == piece.end - piece.start) {
      piece.text.copy(&text_[piece.start], piece.text.size());
    } else {
      moved = true;
      text_.replace(piece.start, piece.end - piece.start, piece.text);
    }
  }
  if (!moved) return true;
  // Every offset moves by what the pieces that end at or before it added or
  // took away; the first byte of a value, by those that end before it (an
  // empty value's own piece ends there). Sizes are unsigned: the sums wrap,
  // and the results are true.
  std::size_t next = 0;
  std::size_t shift = 0;
  const auto shiftTo = [&](std::size_t offset, bool after = true) {
    while (next < count && (pieces_[next].end < offset || (after && pieces_[next].end == offset))) {
      shift += pieces_[next].text.size() - (pieces_[next].end - pieces_[next].start);
      ++next;
    }
    return offset + shift;
  };
  rootTagEnd_ = shiftTo(rootTagEnd_);
  for (Span& span : sections_) {
    span.start = shiftTo(span.start);
    span.end = shiftTo(span.end);
  }
  next = 0;
  shift = 0;
  for (auto& value : values_) {
    value.first = shiftTo(value.first, false);
    value.second = shiftTo(value.second);
  }
  return true;
}

const SavedText::Span* SavedText::sectionOf(const xmlNode* element) {
  const auto before = [this](std::size_t i, const xmlNode* node) {
    return std::less<const xmlNode*>()(sections_[i].element, node);
  };
  if (index_.size() != sections_.size()) {
    index_.resize(sections_.size());
    for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = i;
    std::sort(index_.begin(), index_.end(), [this](std::size_t a, std::size_t b) {
      return std::less<const xmlNode*>()(sections_[a].element, sections_[b].element);
    });
  }
  const auto found = std::lower_bound(index_.begin(), index_.end(), element, before);
  if (found == index_.end() || sections_[*found].element != element) return nullptr;
  return &sections_[*found];
}

bool SavedText::findValue(const xmlNode* element, const xmlAttr* attr, std::size_t start,
                          std::size_t end, std::size_t& from, std::size_t& to) {
  // The quoted values of the start tag, in order: the namespace declarations
  // written, then the attributes.
  std::size_t index = 0;
  for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
    if (isWritten(ns)) ++index;
  }
  const xmlAttr* at = element->properties;
  for (; at && at != attr; at = at->next) ++index;
  if (!at) return false;
  if (valuesOf_ != element) {
    // One pass over the start tag, kept for the next sets in this element: no
    // name and no escaped value holds a '"' or the '>' that ends the tag.
    valuesOf_ = nullptr;
    values_.clear();
    std::size_t opened = 0;
    for (std::size_t i = start; i < end && text_[i] != '>'; ++i) {
      if (text_[i] != '"') continue;
      if (opened) {
        values_.push_back({opened, i});
        opened = 0;
      } else {
        opened = i + 1;
      }
    }
    valuesOf_ = element;
  }
  if (index >= values_.size()) return false;
  from = values_[index].first;
  to = values_[index].second;
  return true;
}

void SavedText::forget() noexcept {
  kept_ = false;
  lent_ = false;
  text_ = std::string();
  for (Piece& piece : pieces_) piece.text = std::string();
  sections_ = std::vector<Span>();
  index_ = std::vector<std::size_t>();
  valuesOf_ = nullptr;
  values_ = std::vector<std::pair<std::size_t, std::size_t>>();
}

}  // namespace quarvel

#include "xml/saved_text.h"

#include <algorithm>
#include <functional>

namespace quarvel {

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
  index_.clear();
  valuesOf_ = nullptr;
  const xmlNode* root = rootOf(doc);
  std::size_t sections = 0;
  for (const xmlNode* child = root ? root->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) ++sections;
  }
  spans_.children.clear();
  spans_.children.reserve(sections);
  if (!serializeWhole(doc, text_, spans_)) return false;
  ++wholeTexts_;
  indented_ = root && !holdsText(root);
  kept_ = true;
  return true;
}

bool SavedText::makeChanged(const xmlNode* root, const Changes& changes) {
  if (changes.none()) return true;
  if (!root) return false;
  std::size_t count = 0;
  for (const Changes::Part& part : changes) {
    if (!makePiece(root, part, pieces_[count++])) return false;
  }
  if (splice(count)) shiftOffsets(count);
  return true;
}

bool SavedText::makePiece(const xmlNode* root, const Changes::Part& part, Piece& piece) {
  // Where the part lies: the root's start tag, or a child element's bytes.
  std::size_t start = spans_.start;
  std::size_t end = spans_.tagEnd;
  if (part.element == root) {
    // Only a start tag that ends with ">" keeps its length apart from the rest.
    if (spans_.tagEnd == 0) return false;
  } else {
    const ElementSpan* span = sectionOf(part.element);
    if (!span || part.element->parent != root) return false;
    start = span->start;
    end = span->end;
  }
  piece.text.clear();
  const xmlDoc* doc = root->doc;
  if (part.value && findValue(part.element, part.value, start, end, piece.start, piece.end))
    return writeValue(doc, part.value, piece.text);
  // The element's start tag is made again: the values found in it are gone.
  if (part.element == valuesOf_) valuesOf_ = nullptr;
  piece.start = start;
  piece.end = end;
  if (part.element == root) return writeStartTag(doc, root, piece.text);
  // The root's children are at level 1, indented unless the root holds text.
  return writeElement(doc, part.element, 1, indented_, piece.text);
}

bool SavedText::splice(std::size_t count) {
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
  return moved;
}

void SavedText::shiftOffsets(std::size_t count) {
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
  spans_.tagEnd = shiftTo(spans_.tagEnd);
  for (ElementSpan& span : spans_.children) {
    span.start = shiftTo(span.start);
    span.end = shiftTo(span.end);
  }
  next = 0;
  shift = 0;
  for (auto& value : values_) {
    value.first = shiftTo(value.first, false);
    value.second = shiftTo(value.second);
  }
}

const ElementSpan* SavedText::sectionOf(const xmlNode* element) {
  const std::vector<ElementSpan>& sections = spans_.children;
  const auto before = [&sections](std::size_t i, const xmlNode* node) {
    return std::less<const xmlNode*>()(sections[i].element, node);
  };
  if (index_.size() != sections.size()) {
    index_.resize(sections.size());
    for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = i;
    std::sort(index_.begin(), index_.end(), [&sections](std::size_t a, std::size_t b) {
      return std::less<const xmlNode*>()(sections[a].element, sections[b].element);
    });
  }
  const auto found = std::lower_bound(index_.begin(), index_.end(), element, before);
  if (found == index_.end() || sections[*found].element != element) return nullptr;
  return &sections[*found];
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
  spans_ = RootSpans();
  index_ = std::vector<std::size_t>();
  valuesOf_ = nullptr;
  values_ = std::vector<std::pair<std::size_t, std::size_t>>();
}

}  // namespace quarvel

// The text last made of a document and where the parts that changes.h names
// lie in it, so that a save makes again only what changed and copies the rest.
#ifndef QUARVEL_XML_SAVED_TEXT_H
#define QUARVEL_XML_SAVED_TEXT_H

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "xml/changes.h"
#include "xml/formatted_writer.h"

namespace quarvel {

class SavedText {
 public:
  // The whole document as text, swapped into text: the parts changes names
  // made again, the rest kept from the last text; changes is cleared. The
  // text is lent: keep() takes it back for the next save, which makes it
  // whole again if it never comes back. sizeHint is what a whole text is
  // likely to take. False, with nothing kept, when the document holds
  // something this serializer does not cover; it then leaves every later
  // save to libxml2 too. Throws std::bad_alloc when memory runs out; the next
  // save then makes the whole text.
  bool make(const xmlDoc* doc, Changes& changes, std::string& text, std::size_t sizeHint);

  // Takes back the text make lent, as it was lent; text is left empty. Does
  // nothing when no text is lent.
  void keep(std::string& text) noexcept;

  // Whether the document was found to hold something not covered.
  bool uncovered() const { return uncovered_; }

 private:
  friend class DocumentTestHelper;

  // What replaces the bytes [start, end) of text_.
  struct Piece {
    std::size_t start;
    std::size_t end;
    std::string text;
  };

  bool makeWhole(const xmlDoc* doc, std::size_t sizeHint);
  bool makeChanged(const xmlNode* root, const Changes& changes);
  // The piece that takes the place of part's bytes.
  bool makePiece(const xmlNode* root, const Changes::Part& part, Piece& piece);
  // The first count pieces put in text_; whether any has another length than
  // the bytes it replaced.
  bool splice(std::size_t count);
  // The offsets kept into text_ moved past the first count pieces spliced.
  void shiftOffsets(std::size_t count);
  // The span of element, a child element of the root, or null.
  const ElementSpan* sectionOf(const xmlNode* element);
  // Where the value of attr of element lies, between its quotes, in the start
  // tag at [start, end) of text_; false when it is not found there.
  bool findValue(const xmlNode* element, const xmlAttr* attr, std::size_t start, std::size_t end,
                 std::size_t& from, std::size_t& to);
  void forget() noexcept;

  std::string text_;
  bool kept_ = false;
  bool lent_ = false;  // text_ is out with the caller of make
  std::size_t wholeTexts_ = 0;
  bool uncovered_ = false;
  // Where the root and its child elements lie in text_.
  RootSpans spans_;
  // Whether the root's children are indented (it holds no text).
  bool indented_ = false;
  // Where the parts of a save are made, kept from one save to the next.
  std::array<Piece, Changes::kMostParts> pieces_;
  // The indexes of spans_.children in the order of their elements'
  // addresses, for a binary search; made when first needed.
  std::vector<std::size_t> index_;
  // The quoted values of the last start tag a value was found in, each from
  // its first byte to the quote after it, so that the next sets in the same
  // element find theirs at once.
  const xmlNode* valuesOf_ = nullptr;
  std::vector<std::pair<std::size_t, std::size_t>> values_;
};

}  // namespace quarvel

#endif

// The configuration held in memory: an XML document and the wrapper of its
// root element. It knows XML only: where the text comes from and goes to is a
// target's business.
#ifndef QUARVEL_XML_DOCUMENT_H
#define QUARVEL_XML_DOCUMENT_H

#include <cstddef>
#include <memory>
#include <string>

#include "xml/changes.h"
#include "xml/element.h"
#include "xml/saved_text.h"
#include "xml/xml_text.h"

namespace quarvel {

class Document {
 public:
  // The document in text, in the encoding its byte order mark or declaration
  // gives (UTF-8 when neither does). Null when it is not a well-formed
  // document with a root element, or memory runs out, or libxml2 reported a
  // fatal error while it read (some releases still give a document then);
  // libxml2's report is then noted as the call's failure, located in name
  // ("settings.xml:3:7: ..."), or by line and column when name is empty.
  static std::unique_ptr<Document> parse(const std::string& text, const std::string& name);

  // A new document whose root element is named name. Null when memory runs out.
  static std::unique_ptr<Document> create(const xmlChar* name);

  // True when text is empty or only XML whitespace: a place that holds no
  // configuration yet.
  static bool isBlank(const std::string& text);

  // Takes doc, whose root element is root.
  Document(XmlDoc doc, xmlNodePtr root);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Element& root() { return *root_; }

  // The whole document as indented UTF-8 text with a UTF-8 declaration, into
  // text, as libxml2's formatted serializer writes it: made by the library's
  // own serializer where it covers the document, again only where the tree
  // changed since the last text, else by libxml2. sizeHint is what the last
  // text took. False when memory runs out. The text may be the one the
  // document keeps for the next save: give it back with keep once it is
  // written (unchanged), or that save makes the whole text again.
  bool serialize(std::string& text, std::size_t sizeHint);

  // Takes back the text serialize gave, for the next save; text is left
  // empty, or as it was when the text was libxml2's.
  void keep(std::string& text) noexcept;

  // The document as libxml2 itself writes it (the same bytes), into text.
  // False when memory runs out.
  bool serializeWithLibxml2(std::string& text, std::size_t sizeHint) const;

  // The text serialize would make now, with what it keeps for the next save
  // left as it is: for checks that must not change what that save does.
  // False when memory runs out.
  bool serializeAside(std::string& text) const;

  const xmlDoc* xml() const { return doc_.get(); }

  // Whether the last text was libxml2's: the document holds something the
  // library's own serializer does not write.
  bool writtenByLibxml2() const { return saved_.uncovered(); }

  // What a text serialize made reads back as.
  enum class ReadBack {
    exact,       // this document's values, and the text libxml2 writes of it again
    unreadable,  // it does not parse, or libxml2 rewrites it on every reparse
    changed,     // some value would be read otherwise than this document gives it
  };

  // Checks text, which serialize has just made, before it is stored, where
  // the library did not write it exactly: libxml2 wrote it (some releases
  // write what they cannot read again, or read it back changed), or it is so
  // long that libxml2 may refuse to read it. libxml2 also rewrites some
  // declarations as it reads them: text becomes libxml2's text of its own
  // reparse until that writes itself again, so that every later reparse of
  // the stored text gives the same tree. back then receives that last reparse
  // (a fresh handle's document), to take the place of this one once the text
  // is stored; it stays null where no check ran or the library wrote the text.
  // Throws std::bad_alloc when memory runs out.
  ReadBack checkReadBack(std::string& text, std::unique_ptr<Document>& back) const;

  // True when every read of a key in other gives what it gives here: the
  // attributes of each element by name (their DTD defaults included), the
  // text of each element, and the same elements. Whitespace where this tree
  // has no text, which the formatted serializer indents, is no value.
  // Throws std::bad_alloc when memory runs out.
  bool sameValues(const Document& other) const;

  // The document text reads back as, or null; a failed parse notes no reason.
  static std::unique_ptr<Document> readBack(const std::string& text);

 private:
  friend class DocumentTestHelper;

  // text parsed back into parsed, and compared with this document.
  ReadBack readBackOnce(const std::string& text, std::unique_ptr<Document>& parsed) const;
  // readBackOnce, again where it failed, to tell a failed allocation from a
  // text that does not read back: std::bad_alloc when the second succeeds.
  ReadBack readBackChecked(const std::string& text, std::unique_ptr<Document>& parsed) const;

  // The document of a parse that gave one with a root element, or null.
  static std::unique_ptr<Document> adopt(XmlDoc doc);

  XmlDoc doc_;
  // What the wrappers changed since the last text, and that text.
  Changes changes_;
  SavedText saved_;
  std::unique_ptr<Element> root_;
};

}  // namespace quarvel

#endif

// The configuration held in memory: the XML document read from the caller's
// stream, the wrapper of its root element, and what it takes to write it back
// so that the stream always holds one complete, readable document.
#ifndef QUARVEL_STORE_DOCUMENT_H
#define QUARVEL_STORE_DOCUMENT_H

#include <memory>
#include <string>

#include "SDL_rwops.h"
#include "element.h"
#include "xml_text.h"

namespace quarvel {

class Document {
 public:
  // Reads the document held in stream from its current position. An empty
  // stream (no bytes, or only XML whitespace, before the end or the first NUL)
  // receives a new document with a root element "root", in memory only.
  // Nothing is written here. Returns null when the stream reports an error,
  // holds anything else that is not a well-formed document, or memory runs out.
  static std::unique_ptr<Document> load(SDL_RWops* stream);

  explicit Document(SDL_RWops* stream) noexcept : stream_(stream) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Element& root() { return *root_; }

  enum class SaveResult {
    saved,       // the stream holds the document
    failed,      // it could not be made or written; try again with the next save
    unreadable,  // libxml2 would not read it back; nothing was written
  };

  // Writes the whole document to the stream from offset 0, padded with
  // whitespace over whatever longer content the stream held before. Unless it
  // is saved, the stream holds the last document written whole (or read at
  // load) and the tree in memory is unchanged.
  SaveResult save();

 private:
  bool createNew();
  bool serialize(std::string& text) const;
  static bool readsBack(const std::string& text);
  // Writes text at the stream's position, padded up to extent_, in one call,
  // ended with a NUL when it reaches past nulAt_ but not streamEnd_. True when the stream took it
  // all; written is what it took, or -1 on an error.
  bool writePadded(std::string& text, long& written);

  XmlDoc doc_;
  std::unique_ptr<Element> root_;
  SDL_RWops* stream_;
  // The last complete document the stream received (or held at load).
  std::string stored_;
  // One past the furthest byte of the stream known to hold content.
  long extent_ = 0;
  // Where the NUL byte that ends the content is, when one does: the stream may
  // hold anything after it, so a longer document that still ends before the
  // stream's end (streamEnd_, -1 when unknown) must end with a NUL again.
  // -1 when the content ends with the stream.
  long nulAt_ = -1;
  long streamEnd_ = -1;
};

}  // namespace quarvel

#endif

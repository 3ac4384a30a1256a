#include "document.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>

#include "stream_bridge.h"

namespace quarvel {

namespace {

// Errors and warnings off, nothing fetched from the network. Entities are
// neither substituted nor loaded from outside, and no DTD is loaded.
constexpr int kParseOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;

// Below libxml2's input lookup limit (ten million bytes) a document can only
// fail to read back by a name or a depth, which keys are checked for; beyond it
// some documents of well-formed values no longer parse, so such saves are tried
// first.
constexpr std::size_t kUncheckedSize = 8u << 20;

bool isXmlBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Notes libxml2's reports of memory running out while it lives. Some failed
// allocations inside libxml2's parser still give a document, with a value
// missing; only the report tells. Reports go nowhere else meanwhile.
class MemoryReportWatch {
 public:
  MemoryReportWatch() noexcept
      : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(this, note);
  }
  ~MemoryReportWatch() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
  MemoryReportWatch(const MemoryReportWatch&) = delete;
  MemoryReportWatch& operator=(const MemoryReportWatch&) = delete;

  bool ranOut() const { return ranOut_; }

 private:
  static void note(void* context, xmlErrorPtr error) {
    if (error && error->code == XML_ERR_NO_MEMORY)
      static_cast<MemoryReportWatch*>(context)->ranOut_ = true;
  }

  xmlStructuredErrorFunc previous_;
  void* previousContext_;
  bool ranOut_ = false;
};

}  // namespace

std::unique_ptr<Document> Document::load(SDL_RWops* stream) {
  auto document = std::make_unique<Document>(stream);
  // Saves always start at offset 0, so content that began further in reaches
  // further than what was read.
  const long start = std::max(streamPosition(stream), 0L);
  StreamReader reader(stream);
  {
    MemoryReportWatch watch;
    document->doc_.reset(
        xmlReadIO(readStream, closeInput, &reader, nullptr, "UTF-8", kParseOptions));
    if (watch.ranOut()) return nullptr;
  }
  if (reader.failed) return nullptr;
  document->extent_ = start + static_cast<long>(reader.content.size());
  if (reader.atNul) {
    document->nulAt_ = document->extent_;
    document->streamEnd_ = streamEnd(stream);
  }
  if (document->doc_) {
    xmlNodePtr root = xmlDocGetRootElement(document->doc_.get());
    if (!root) return nullptr;
    document->root_ = std::make_unique<Element>(root, nullptr);
    document->stored_ = std::move(reader.content);
    return document;
  }
  // Anything but whitespace that does not parse may be someone's data: keep it.
  // Not saved here: the caller renames the root first, and a save of the
  // document as made here could be left on the stream by a failed second save.
  if (!isXmlBlank(reader.content) || !document->createNew()) return nullptr;
  return document;
}

bool Document::createNew() {
  XmlDoc doc(xmlNewDoc(BAD_CAST "1.0"));
  if (!doc) return false;
  xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "root");
  if (!node) return false;
  xmlDocSetRootElement(doc.get(), node);
  root_ = std::make_unique<Element>(node, nullptr);
  doc_ = std::move(doc);
  return true;
}

bool Document::serialize(std::string& text) const {
  // Sized for the last document, so that a save rarely grows the buffer.
  text.reserve(stored_.size() + stored_.size() / 8 + 256);
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(appendToText, closeOutput, &text, nullptr);
  if (!out) return false;
  // Releases the buffer whatever happens.
  return xmlSaveFormatFileTo(out, doc_.get(), "UTF-8", 1) >= 0 && !text.empty();
}

bool Document::readsBack(const std::string& text) {
  TextReader reader(text);
  XmlDoc copy(xmlReadIO(readText, closeInput, &reader, nullptr, "UTF-8", kParseOptions));
  return copy != nullptr;
}

bool Document::writePadded(std::string& text, long& written) {
  const std::size_t length = text.size();
  if (length < static_cast<std::size_t>(extent_)) text.append(extent_ - length, ' ');
  const bool terminate = nulAt_ >= 0 && text.size() > static_cast<std::size_t>(nulAt_) &&
                         (streamEnd_ < 0 || text.size() < static_cast<std::size_t>(streamEnd_));
  if (terminate) text.push_back('\0');
  written = writeStream(stream_, text.data(), text.size());
  const bool whole = written == static_cast<long>(text.size());
  if (whole && terminate) nulAt_ = static_cast<long>(text.size()) - 1;
  text.resize(length);
  return whole;
}

Document::SaveResult Document::save() {
  // The whole document is made before its first byte reaches the stream.
  std::string text;
  if (!serialize(text)) return SaveResult::failed;
  if (text.size() >= kUncheckedSize && !readsBack(text)) return SaveResult::unreadable;
  const long padded = std::max(static_cast<long>(text.size()), extent_);
  if (!rewindStream(stream_)) return SaveResult::failed;
  long written = 0;
  if (writePadded(text, written)) {
    extent_ = padded;
    stored_.swap(text);
    return SaveResult::saved;
  }
  // The stream may hold the start of the new document, perhaps all of it when
  // it reported an error (SDL 2 streams report errors as 0 bytes taken): put
  // the last complete one back over it.
  // (A NUL written after the document counts too.)
  extent_ = written <= 0 ? padded + (nulAt_ >= 0 ? 1 : 0) : std::max(extent_, written);
  if (rewindStream(stream_)) writePadded(stored_, written);
  return SaveResult::failed;
}

}  // namespace quarvel

/*
 * Provides the configuration and the stream that the benchmarks share. The layout derives its
 * names, keys and starting XML from the value count, so equal counts give equal documents. The
 * stream presents itself as an SDL_RWops whose callbacks find their object through a hidden
 * pointer and forward to an inner SDL stream over memory or a temporary file, counting writes as
 * they pass. Storing and reading back whole texts bypasses those callbacks and leaves the counters
 * alone.
 */
#include "support.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace bench {

Layout::Layout(std::size_t count) : values(count), sections(count / 10) {
  for (std::size_t j = 0; j < 10; ++j) attributeNames.push_back("key" + std::to_string(j));
  for (std::size_t i = 0; i < sections; ++i) {
    sectionNames.push_back("sec" + std::to_string(i));
    // Keys are added section by section, so the key at index k belongs to section k / 10 and
    // attribute k % 10: keys[37] is sec3/key7.
    for (std::size_t j = 0; j < 10; ++j) keys.push_back(sectionNames[i] + "/" + attributeNames[j]);
  }
}

namespace {

int appendTo(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
  return length;
}
int closeNothing(void*) { return 0; }

}  // namespace

std::string Layout::document() const {
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "Quarvel");
  xmlDocSetRootElement(doc, root);
  for (std::size_t i = 0; i < sections; ++i) {
    xmlNodePtr section = xmlNewChild(root, nullptr, BAD_CAST sectionNames[i].c_str(), nullptr);
    for (std::size_t j = 0; j < 10; ++j) {
      const std::string value = std::to_string(initialValue(i * 10 + j));
      xmlNewProp(section, BAD_CAST attributeNames[j].c_str(), BAD_CAST value.c_str());
    }
  }
  std::string text;
  xmlSaveFormatFileTo(xmlOutputBufferCreateIO(appendTo, closeNothing, &text, nullptr), doc, "UTF-8",
                      1);
  // Frees the root, sections and attributes with the document, so it must come after the save.
  xmlFreeDoc(doc);
  return text;
}

const char* nameOf(StreamKind kind) { return kind == StreamKind::memory ? "mem" : "file"; }

CountingStream::CountingStream(StreamKind kind, std::size_t capacity) : kind_(kind) {
  if (kind == StreamKind::memory) {
    memory_.assign(capacity, '\0');
    // The inner stream points into memory_, which must not be resized from here on.
    inner_ = SDL_RWFromMem(memory_.data(), static_cast<int>(memory_.size()));
  } else {
    file_ = std::tmpfile();
    if (!file_) throw std::runtime_error("no temporary file");
    // SDL_FALSE leaves the file's ownership here, so the destructor closes it.
    inner_ = SDL_RWFromFP(file_, SDL_FALSE);
  }
  if (!inner_) throw std::runtime_error("SDL made no stream");
#if SDL_MAJOR_VERSION >= 2
  ops_.size = sizeOf;
#endif
  ops_.seek = seek;
  ops_.read = read;
  ops_.write = write;
  ops_.close = close;
  // The callbacks come back to the object through this address, so it must stay where it was
  // constructed.
  ops_.hidden.unknown.data1 = this;
}

CountingStream::~CountingStream() {
  // SDL_FreeRW releases only the structure and does not close what lies under it, so the file is
  // closed separately and afterwards.
  SDL_FreeRW(inner_);
  if (file_) std::fclose(file_);
}

void CountingStream::store(const std::string& text) {
  if (kind_ == StreamKind::memory) {
    // An equal size is refused too, because at least one zero byte must follow the text to mark
    // its end for content().
    if (text.size() >= memory_.size()) throw std::runtime_error("memory stream too small");
    // Clears what a longer earlier text would leave behind the new one.
    std::memset(memory_.data(), 0, memory_.size());
    std::memcpy(memory_.data(), text.data(), text.size());
  } else {
    // Output still buffered must go out before the truncation, or it would land in the emptied
    // file later.
    std::fflush(file_);
    if (ftruncate(fileno(file_), 0) != 0) throw std::runtime_error("cannot truncate");
    std::rewind(file_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  }
  inner_->seek(inner_, 0, RW_SEEK_SET);
}

std::string CountingStream::content() {
  inner_->seek(inner_, 0, RW_SEEK_SET);
  std::string text;
  char buffer[65536];
  while (true) {
    const auto got = inner_->read(inner_, buffer, 1, sizeof buffer);
    // Covers both SDL generations: SDL 2 reports an error or the end as 0, while the older signed
    // result can be -1.
    if (got <= 0) break;
    // A memory stream always has its full capacity to read, so the text ends at the first zero
    // byte and not at the end of the stream.
    const void* nul = std::memchr(buffer, '\0', static_cast<std::size_t>(got));
    text.append(buffer, nul ? static_cast<const char*>(nul) - buffer : got);
    if (nul) break;
  }
  inner_->seek(inner_, 0, RW_SEEK_SET);
  return text;
}

CountingStream& CountingStream::self(SDL_RWops* ops) {
  return *static_cast<CountingStream*>(ops->hidden.unknown.data1);
}

#if SDL_MAJOR_VERSION >= 2
Sint64 CountingStream::sizeOf(SDL_RWops* ops) {
  SDL_RWops* inner = self(ops).inner_;
  return inner->size(inner);
}
Sint64 CountingStream::seek(SDL_RWops* ops, Sint64 offset, int whence) {
  SDL_RWops* inner = self(ops).inner_;
  return inner->seek(inner, offset, whence);
}
size_t CountingStream::read(SDL_RWops* ops, void* data, size_t size, size_t count) {
  SDL_RWops* inner = self(ops).inner_;
  return inner->read(inner, data, size, count);
}
size_t CountingStream::write(SDL_RWops* ops, const void* data, size_t size, size_t count) {
  CountingStream& stream = self(ops);
  const size_t written = stream.inner_->write(stream.inner_, data, size, count);
  ++stream.writes;
  // SDL counts whole objects, so 3 objects of 4 bytes add 12.
  stream.bytesWritten += written * size;
  return written;
}
#else
int CountingStream::seek(SDL_RWops* ops, int offset, int whence) {
  SDL_RWops* inner = self(ops).inner_;
  return inner->seek(inner, offset, whence);
}
int CountingStream::read(SDL_RWops* ops, void* data, int size, int count) {
  SDL_RWops* inner = self(ops).inner_;
  return inner->read(inner, data, size, count);
}
int CountingStream::write(SDL_RWops* ops, const void* data, int size, int count) {
  CountingStream& stream = self(ops);
  const int written = stream.inner_->write(stream.inner_, data, size, count);
  ++stream.writes;
  // A failed write returns a negative number here, which must not reach the unsigned total.
  if (written > 0) stream.bytesWritten += static_cast<std::size_t>(written * size);
  return written;
}
#endif

// Closing the wrapper releases nothing, so the stream remains usable until its destructor runs.
int CountingStream::close(SDL_RWops*) { return 0; }

}  // namespace bench

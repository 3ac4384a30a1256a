/*
 * Runs each benchmark operation two ways on the same in-memory layout: through the QVL_ calls on
 * an open handle, or through libxml2 on a parsed tree. makeWorkload builds the one wanted; its
 * constructor opens the document ahead for every operation except open and readAll, which do that
 * inside run(). From then on run(i) derives its key from i alone, so both ways touch the same keys
 * in the same order. Results are added to sink, and a failed check ends the program through
 * fail(). Operations with a nonzero batch() add to the document and count on reset() between
 * batches.
 */
#include "workloads.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quarvel.h"

namespace bench {

namespace {

// Indexed by the value of Op, so the order must follow the enum; a new enumerator needs its name
// at the same place.
constexpr const char* kOpNames[] = {"open",          "set",     "set_new",     "set_shrink",
                                    "get_int",       "get_str", "get_missing", "read_all",
                                    "get_scattered", "read_def"};

// Makes a shrinking set of every later set: the stream is first made to hold a
// document longer than the ones that follow.
constexpr const char* kLongValue = "1000000000000";

// Options the library parses with.
constexpr int kParseOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;

}  // namespace

const char* nameOf(Op op) { return kOpNames[static_cast<int>(op)]; }
// Indexed by the value of Impl, in the order of that enum.
constexpr const char* kImplNames[] = {"lib", "floor", "pugixml", "keyfile"};

const char* nameOf(Impl impl) { return kImplNames[static_cast<int>(impl)]; }

// An exact, case-sensitive match; impl is left as it was when no name fits.
bool implNamed(const std::string& name, Impl& impl) {
  for (int i = 0; i < static_cast<int>(std::size(kImplNames)); ++i) {
    if (name == kImplNames[i]) {
      impl = static_cast<Impl>(i);
      return true;
    }
  }
  return false;
}

bool opNamed(const std::string& name, Op& op) {
  for (int i = 0; i < static_cast<int>(std::size(kOpNames)); ++i) {
    if (name == kOpNames[i]) {
      op = static_cast<Op>(i);
      return true;
    }
  }
  return false;
}

void fail(const char* what) {
  std::fprintf(stderr, "benchmark operation failed: %s\n", what);
  std::abort();
}

// Layout and text are kept by reference, since reset() stores the text again, so both must outlive
// the workload. The size handed to the stream is one and a half times the text plus 65536: 80536
// for a text of 10000 bytes.
Workload::Workload(StreamKind kind, const Layout& layout, const std::string& text)
    : layout_(layout), text_(text), stream_(kind, text.size() + text.size() / 2 + 65536) {
  stream_.store(text);
}

// Sets batch_ as well as the keys; for other operations it stays 0, so i % batch_ may be used only
// in the setNew and getMissing branches. A missing-key batch has at least one key for each
// section: 16 keys for 3 sections, 100 for 100.
void Workload::prepareNewKeys(Op op) {
  if (op == Op::setNew) {
    batch_ = layout_.values <= 10 ? 16 : 64;
    makeNewKeys(batch_, "new");
  } else if (op == Op::getMissing) {
    batch_ = std::max<std::size_t>(16, layout_.sections);
    makeNewKeys(batch_, "miss");
  }
}

// Deals the names out to the sections in turn: with 3 sections and the prefix "new", m = 4 gives
// section 1 and "new4". The floor works out the section from m by the same remainder, so the two
// must change together.
void Workload::makeNewKeys(std::size_t count, const char* prefix) {
  for (std::size_t m = 0; m < count; ++m) {
    newNames_.push_back(prefix + std::to_string(m));
    newKeys_.push_back(layout_.sectionNames[m % layout_.sections] + "/" + newNames_.back());
  }
}

namespace {

// Through the library -------------------------------------------------------

class LibraryWorkload : public Workload {
 public:
  LibraryWorkload(Op op, StreamKind kind, const Layout& layout, const std::string& text)
      : Workload(kind, layout, text), op_(op) {
    // These two open and free their own document in every run, so file_ stays null between runs.
    if (op == Op::open || op == Op::readAll) return;
    open();
    prepareNewKeys(op);
    if (op == Op::setShrink) {
      if (QVL_SetString(file_, BAD_CAST layout.keys[0].c_str(), BAD_CAST kLongValue) != 0) {
        fail("priming set");
      }
    } else if (op == Op::getInteger || op == Op::getString || op == Op::getScattered ||
               op == Op::readDefault) {
      // Every wrapper made once, as in a program that has been running a while.
      for (std::size_t k = 0; k < layout.values; ++k) getInteger(k);
    }
  }
  // Runs before the base class destroys stream_, so the handle is freed while the stream it was
  // loaded from still exists.
  ~LibraryWorkload() override { QVL_Free(file_); }

  // The old handle goes before its stream is overwritten, and the new one is loaded from the
  // restored text, where the batch's keys are new again.
  void reset() override {
    QVL_Free(file_);
    stream_.store(text_);
    open();
  }

  std::size_t valuesPerRun() const override { return op_ == Op::readAll ? layout_.values : 1; }

  void run(std::size_t i) override {
    switch (op_) {
      case Op::open: {
        // The run before left the position elsewhere, and the load has to start at the first byte.
        stream_.rw()->seek(stream_.rw(), 0, RW_SEEK_SET);
        QVL_File* file = QVL_LoadRW(stream_.rw());
        if (!file) fail("open");
        QVL_Free(file);
        break;
      }
      case Op::set:
      case Op::setShrink: {
        const std::size_t k = layout_.rotated(i);
        if (QVL_SetInteger(file_, key(k), layout_.rotatingValue(i, k)) != 0) fail("set");
        break;
      }
      case Op::setNew:
        // The key is new only on the first pass through the batch; without a reset() after batch_
        // runs this would measure overwriting.
        if (QVL_SetInteger(file_, BAD_CAST newKey(i % batch_).c_str(), 123456) != 0) {
          fail("set of a new key");
        }
        break;
      case Op::getInteger:
        getInteger(layout_.rotated(i));
        break;
      case Op::getScattered:
        getInteger(layout_.scattered(i));
        break;
      case Op::readDefault: {
        Sint32 value = 0;
        if (QVL_ReadInteger(file_, key(layout_.rotated(i)), -1, &value) != 0) fail("read");
        sink += value;
        break;
      }
      case Op::getString: {
        xmlChar* text = QVL_GetString(file_, key(layout_.rotated(i)));
        if (!text) fail("get string");
        sink += text[0];
        xmlFree(text);
        break;
      }
      case Op::getMissing: {
        xmlChar* text = QVL_GetString(file_, BAD_CAST newKey(i % batch_).c_str());
        // A missing key is expected to give a text, so null counts as a failure here, not as the
        // answer "not found".
        if (!text) fail("get of a missing key");
        sink += text[0];
        xmlFree(text);
        break;
      }
      case Op::readAll: {
        stream_.rw()->seek(stream_.rw(), 0, RW_SEEK_SET);
        open();
        for (std::size_t k = 0; k < layout_.values; ++k) getInteger(k);
        QVL_Free(file_);
        // Cleared so that the destructor does not free the same handle again.
        file_ = nullptr;
        break;
      }
    }
  }

 private:
  const xmlChar* key(std::size_t k) const { return BAD_CAST layout_.keys[k].c_str(); }

  // Does not rewind: readAll seeks to 0 first, and the other callers come straight from storing
  // the text.
  void open() {
    file_ = QVL_LoadRW(stream_.rw());
    if (!file_) fail("open");
  }

  void getInteger(std::size_t k) {
    Sint32 value = 0;
    if (QVL_GetInteger(file_, key(k), &value) != 0) fail("get integer");
    sink += value;
  }

  Op op_;
  QVL_File* file_ = nullptr;
};

// With libxml2 directly -----------------------------------------------------

struct FloorReader {
  // The state kept between libxml2's calls of floorRead during one parse.
  SDL_RWops* stream;
  bool ended = false;
};

// Reads up to the end of the stream or its first NUL, as the library does.
int floorRead(void* context, char* buffer, int length) {
  auto& reader = *static_cast<FloorReader*>(context);
  // Once a NUL was seen, further calls must report the end, or the parser would be given the bytes
  // behind it.
  if (reader.ended) return 0;
  const int got = static_cast<int>(reader.stream->read(reader.stream, buffer, 1, length));
  if (got <= 0) return got;
  if (const void* nul = std::memchr(buffer, '\0', static_cast<std::size_t>(got))) {
    reader.ended = true;
    // Only the bytes before the NUL count: "<a/>" followed by a NUL returns 4. A NUL at the very
    // front returns 0, which libxml2 already takes as the end.
    return static_cast<int>(static_cast<const char*>(nul) - buffer);
  }
  return got;
}

int floorWrite(void* context, const char* buffer, int length) {
  auto* stream = static_cast<SDL_RWops*>(context);
  return static_cast<int>(stream->write(stream, buffer, 1, length));
}

// libxml2 calls this when it is done with an input or output. The stream belongs to the workload
// and serves the next run, so it must stay open.
int floorClose(void*) { return 0; }

// Keeps the parsed tree in hand. Sets and readAll reach a section by its index in sections_, while
// single reads search for it by name; each set writes the whole document again.
class FloorWorkload : public Workload {
 public:
  FloorWorkload(Op op, StreamKind kind, const Layout& layout, const std::string& text)
      : Workload(kind, layout, text), op_(op) {
    if (op == Op::open || op == Op::readAll) return;
    parse();
    prepareNewKeys(op);
    if (op == Op::setShrink) {
      xmlSetProp(sections_[0], BAD_CAST layout.attributeNames[0].c_str(), BAD_CAST kLongValue);
      save();
    }
  }
  ~FloorWorkload() override { xmlFreeDoc(doc_); }

  // Freeing the tree leaves sections_ pointing at freed nodes until parse() fills it again.
  void reset() override {
    xmlFreeDoc(doc_);
    stream_.store(text_);
    parse();
  }

  std::size_t valuesPerRun() const override { return op_ == Op::readAll ? layout_.values : 1; }

  void run(std::size_t i) override {
    switch (op_) {
      case Op::open:
        parse();
        save();
        xmlFreeDoc(doc_);
        doc_ = nullptr;
        break;
      case Op::set:
      case Op::setShrink: {
        const std::size_t k = layout_.rotated(i);
        // to_chars writes no terminator, so one byte is held back for the NUL stored at the end it
        // returns: 42 takes two bytes and the NUL goes to index 2.
        char value[16];
        *std::to_chars(value, value + sizeof value - 1, layout_.rotatingValue(i, k)).ptr = '\0';
        xmlSetProp(sections_[k / 10], attribute(k), BAD_CAST value);
        save();
        break;
      }
      case Op::setNew:
        // The same section and name as the library's key for this i: with a batch of 16 and 3
        // sections, i = 20 gives m = 4, section 1 and "new4".
        xmlSetProp(sections_[(i % batch_) % layout_.sections], BAD_CAST newName(i % batch_).c_str(),
                   BAD_CAST "123456");
        save();
        break;
      case Op::getInteger:
      case Op::getString:
      case Op::getScattered:
      case Op::readDefault: {
        const std::size_t k = op_ == Op::getScattered ? layout_.scattered(i) : layout_.rotated(i);
        xmlChar* text = xmlGetProp(findSection(k / 10), attribute(k));
        if (!text) fail("floor get");
        // Integer reads include the conversion from text, as a program wanting a number would
        // need; a string read only touches the first byte.
        sink += op_ != Op::getString ? std::strtol(reinterpret_cast<char*>(text), nullptr, 10)
                                     : text[0];
        xmlFree(text);
        break;
      }
      case Op::getMissing:
        getMissing(i % batch_);
        break;
      case Op::readAll:
        parse();
        save();
        for (std::size_t k = 0; k < layout_.values; ++k) {
          xmlChar* text = xmlGetProp(sections_[k / 10], attribute(k));
          sink += std::strtol(reinterpret_cast<char*>(text), nullptr, 10);
          xmlFree(text);
        }
        xmlFreeDoc(doc_);
        doc_ = nullptr;
        break;
    }
  }

 private:
  // Ten values to a section: value 37 is attribute 7 of section 3, which callers find as k / 10.
  const xmlChar* attribute(std::size_t k) const {
    return BAD_CAST layout_.attributeNames[k % 10].c_str();
  }

  void parse() {
    SDL_RWops* rw = stream_.rw();
    rw->seek(rw, 0, RW_SEEK_SET);
    // May be a local, since xmlReadIO reads all its input before it returns.
    FloorReader reader{rw};
    doc_ = xmlReadIO(floorRead, floorClose, &reader, nullptr, "UTF-8", kParseOptions);
    if (!doc_) fail("floor parse");
    sections_.clear();
    for (xmlNodePtr node = xmlDocGetRootElement(doc_)->children; node; node = node->next) {
      // Skips the whitespace and comments between elements, which would shift the indexes;
      // sections_[s] is right only while the document lists its sections in the layout's order.
      if (node->type == XML_ELEMENT_NODE) sections_.push_back(node);
    }
  }

  void save() {
    SDL_RWops* rw = stream_.rw();
    rw->seek(rw, 0, RW_SEEK_SET);
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(floorWrite, floorClose, rw, nullptr);
    // Closes and frees the output buffer itself, so out must not be closed again or used
    // afterwards.
    if (xmlSaveFormatFileTo(out, doc_, "UTF-8", 1) < 0) fail("floor save");
    // Handed on to the system, as the library's saves are: a stdio stream
    // flushes on a seek, and at offset 0 it has no block to read back.
    if (rw->seek(rw, 0, RW_SEEK_SET) < 0) fail("floor flush");
  }

  // The plain walk a program without an index does.
  xmlNodePtr findSection(std::size_t s) const {
    const xmlChar* name = BAD_CAST layout_.sectionNames[s].c_str();
    for (xmlNodePtr node = xmlDocGetRootElement(doc_)->children; node; node = node->next) {
      if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, name)) return node;
    }
    fail("floor section");
  }

  // The attribute is missing, so the first child element of that name is
  // looked for, added empty, and its text read.
  void getMissing(std::size_t m) {
    const xmlChar* name = BAD_CAST newName(m).c_str();
    xmlNodePtr section = findSection(m % layout_.sections);
    // An attribute of that name would mean the key is not missing, and the run would time
    // something else.
    if (xmlHasProp(section, name)) fail("floor missing key is there");
    xmlNodePtr child = section->children;
    while (child && !(child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, name))) {
      child = child->next;
    }
    // Added to the tree in memory only, with no save. A later run with the same m finds this
    // element instead of adding one, hence the reset after each batch.
    if (!child) child = xmlNewChild(section, nullptr, name, nullptr);
    xmlChar* text = xmlNodeGetContent(child);
    if (!text) fail("floor missing key");
    sink += text[0];
    xmlFree(text);
  }

  Op op_;
  xmlDocPtr doc_ = nullptr;
  // Owned by doc_ and valid only as long as it is.
  std::vector<xmlNodePtr> sections_;  // the nodes in hand
};

}  // namespace

// Only Impl::library is told apart; any other value gives the floor workload. The result refers to
// layout and text, which must outlive it.
std::unique_ptr<Workload> makeWorkload(Op op, Impl impl, StreamKind kind, const Layout& layout,
                                       const std::string& text) {
  if (impl == Impl::library) return std::make_unique<LibraryWorkload>(op, kind, layout, text);
  return std::make_unique<FloorWorkload>(op, kind, layout, text);
}

}  // namespace bench

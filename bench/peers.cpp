#include "peers.h"

#include <glib.h>

#include <charconv>
#include <pugixml.hpp>
#include <vector>

namespace bench {

namespace {

// The stream's whole content replaced by text in one write, as the library
// writes it, and handed on to the system before the save returns, as the
// library's saves are: a stdio stream flushes on a seek, and at offset 0 it
// has no block to read back.
void writeWhole(CountingStream& stream, const char* text, std::size_t size) {
  SDL_RWops* rw = stream.rw();
  rw->seek(rw, 0, RW_SEEK_SET);
  if (static_cast<std::size_t>(rw->write(rw, text, 1, size)) != size) fail("peer write");
  if (rw->seek(rw, 0, RW_SEEK_SET) < 0) fail("peer flush");
}

std::string digits(std::int32_t value) {
  char text[16];
  // to_chars adds no terminator, so the returned end pointer bounds the string. The longest value,
  // -2147483648, takes 11 of the 16 characters.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// pugixml ---------------------------------------------------------------------

struct TextWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// Parsed as pugixml does by default (blank text dropped) and saved indented
// by two spaces, which gives the library's layout.
class PugiDocument {
 public:
  PugiDocument(const Layout& layout, const std::string& text) : layout_(layout) {
    if (!document_.load_buffer(text.data(), text.size())) fail("pugixml parse");
    for (pugi::xml_node node : document_.document_element().children()) {
      // Skipping anything but elements keeps the index in sections_ equal to the section's number
      // in the layout.
      if (node.type() == pugi::node_element) sections_.push_back(node);
    }
  }

  // The section is reached by index and only the attribute is searched for by name: k = 37 goes to
  // sections_[3] and looks for key7.
  void set(std::size_t k, std::int32_t value) {
    sections_[k / 10].attribute(layout_.attributeNames[k % 10].c_str()).set_value(value);
  }

  // The plain walk by name, as the floor's gets do.
  int get(std::size_t k) const {
    return document_.document_element()
        .child(layout_.sectionNames[k / 10].c_str())
        .attribute(layout_.attributeNames[k % 10].c_str())
        .as_int();
  }

  // The same walk, with a default for a missing or malformed value.
  int read(std::size_t k, int fallback) const {
    return document_.document_element()
        .child(layout_.sectionNames[k / 10].c_str())
        .attribute(layout_.attributeNames[k % 10].c_str())
        .as_int(fallback);
  }

  void save(std::string& text) {
    TextWriter writer;
    // The swaps lend the caller's buffer to the writer and hand it back filled, so repeated saves
    // can reuse its capacity.
    writer.text.swap(text);
    writer.text.clear();
    document_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    text.swap(writer.text);
  }

 private:
  const Layout& layout_;
  pugi::xml_document document_;
  // These are handles into document_ and are valid only while it lives.
  std::vector<pugi::xml_node> sections_;  // the nodes in hand
};

// GLib's key files --------------------------------------------------------------

class KeyFile {
 public:
  KeyFile(const Layout& layout, const std::string& text) : layout_(layout) {
    if (!g_key_file_load_from_data(file_, text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
      fail("key file parse");
  }
  ~KeyFile() { g_key_file_free(file_); }
  // The destructor frees the raw pointer, so a copy would free it twice.
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  void set(std::size_t k, std::int32_t value) {
    g_key_file_set_integer(file_, group(k), key(k), value);
  }

  int get(std::size_t k) const {
    GError* error = nullptr;
    // A failed lookup also returns 0, so only the error tells it from a stored 0.
    const int value = g_key_file_get_integer(file_, group(k), key(k), &error);
    if (error) fail("key file get");
    return value;
  }

  // A read with a default, as GLib programs write it: the error says the key
  // is missing or its value malformed, and the default stands.
  int read(std::size_t k, int fallback) const {
    GError* error = nullptr;
    const int value = g_key_file_get_integer(file_, group(k), key(k), &error);
    if (!error) return value;
    g_error_free(error);
    return fallback;
  }

  void save(std::string& text) {
    gsize size = 0;
    // GLib returns a newly allocated buffer that the caller must free once the text is copied.
    gchar* data = g_key_file_to_data(file_, &size, nullptr);
    text.assign(data, size);
    g_free(data);
  }

 private:
  const char* group(std::size_t k) const { return layout_.sectionNames[k / 10].c_str(); }
  const char* key(std::size_t k) const { return layout_.attributeNames[k % 10].c_str(); }

  const Layout& layout_;
  // Created by the member initializer, so it exists before the constructor's body loads text into
  // it.
  GKeyFile* file_ = g_key_file_new();
};

template <typename Store>
class PeerWorkload : public Workload {
 public:
  PeerWorkload(Op op, StreamKind kind, const Layout& layout, const std::string& text)
      : Workload(kind, layout, text), op_(op) {
    // An open builds a fresh store in each run, so store_ stays null for that operation; the
    // others parse once, here, and reuse the store.
    if (op != Op::open) store_ = std::make_unique<Store>(layout, text);
  }

  void run(std::size_t i) override {
    switch (op_) {
      case Op::open: {
        Store store(layout_, stream_.content());
        store.save(saved_);
        // Padded to the length read, as the library pads, so that the next
        // open reads the same document.
        if (saved_.size() < text_.size()) saved_.append(text_.size() - saved_.size(), '\n');
        writeWhole(stream_, saved_.data(), saved_.size());
        break;
      }
      case Op::set: {
        const std::size_t k = layout_.rotated(i);
        store_->set(k, layout_.rotatingValue(i, k));
        store_->save(saved_);
        writeWhole(stream_, saved_.data(), saved_.size());
        break;
      }
      case Op::readDefault:
        sink += store_->read(layout_.rotated(i), -1);
        break;
      default:
        sink += store_->get(layout_.rotated(i));
        break;
    }
  }

 private:
  Op op_;
  std::unique_ptr<Store> store_;
  std::string saved_;
};

template <typename Store>
class StoreOf : public PeerStore {
 public:
  StoreOf(const Layout& layout, const std::string& text) : store_(layout, text) {}
  void set(std::size_t k, std::int32_t value) override { store_.set(k, value); }
  void save(std::string& text) override { store_.save(text); }

 private:
  Store store_;
};

}  // namespace

bool peersMeasure(Op op) {
  return op == Op::open || op == Op::set || op == Op::getInteger || op == Op::readDefault;
}

// The key file's text follows the XML's order of values: value 37 becomes the key7 line in group
// [sec3].
std::string peerDocument(Impl impl, const Layout& layout) {
  if (impl == Impl::pugixml) return layout.document();
  std::string text;
  for (std::size_t s = 0; s < layout.sections; ++s) {
    text += "[" + layout.sectionNames[s] + "]\n";
    for (std::size_t j = 0; j < 10; ++j) {
      text += layout.attributeNames[j] + "=" + digits(Layout::initialValue(s * 10 + j)) + "\n";
    }
  }
  return text;
}

std::unique_ptr<Workload> makePeerWorkload(Op op, Impl impl, StreamKind kind, const Layout& layout,
                                           const std::string& text) {
  if (impl == Impl::pugixml)
    return std::make_unique<PeerWorkload<PugiDocument>>(op, kind, layout, text);
  return std::make_unique<PeerWorkload<KeyFile>>(op, kind, layout, text);
}

void openPeer(Impl impl, const std::string& text) {
  // A key file cannot parse XML, so asking for one here is an error of the caller.
  if (impl != Impl::pugixml) fail("only pugixml opens XML");
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) fail("pugixml parse");
  TextWriter writer;
  document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  if (writer.text.empty()) fail("pugixml save");
}

std::unique_ptr<PeerStore> makePeerStore(Impl impl, const Layout& layout) {
  const std::string text = peerDocument(impl, layout);
  if (impl == Impl::pugixml) return std::make_unique<StoreOf<PugiDocument>>(layout, text);
  return std::make_unique<StoreOf<KeyFile>>(layout, text);
}

}  // namespace bench

// Arbitrary bytes decoded as a sequence of calls, keys and values taken from
// the input, valid or not, on a memory stream. After every call that
// succeeded, a reopened copy of the stream reads back every value set so far
// and finds no key removed since, and the stream is one well-formed document;
// a refused set or removal leaves the stream's bytes as they were, and the
// reads with a default add nothing and write nothing. After every
// call the text the next save would make, with only what changed since the
// last save made again, is the whole document's (libxml2's bytes). While the
// handle holds only what it stored (no read has added sections since, no
// refused change left anything), each change made on it and on a handle
// opened fresh on the same bytes answers alike and stores the same bytes. An
// op byte of 250 or more opens a document taken from the input instead, so
// that documents libxml2 writes itself (a document type, entity references)
// meet the calls too.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "saved_text_check.h"
#include "test_stream.h"

namespace {

const xmlChar* x(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Takes bytes from the front of the input.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  std::uint8_t byte() {
    if (!size_) return 0;
    --size_;
    return *data_++;
  }
  // A text of up to 63 bytes; it stops at a NUL, as a C string would.
  std::string text() {
    const std::size_t length = std::min<std::size_t>(byte() % 64, size_);
    std::string taken(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    size_ -= length;
    return taken.substr(0, taken.find('\0'));
  }
  // A text of up to 4095 bytes, its length in the first two.
  std::string document() {
    const std::size_t wanted = (static_cast<std::size_t>(byte()) << 8 | byte()) % 4096;
    const std::size_t length = std::min(wanted, size_);
    std::string taken(reinterpret_cast<const char*>(data_), length);
    data_ += length;
    size_ -= length;
    return taken;
  }

  template <typename T>
  T number() {
    T value{};
    std::uint8_t bytes[sizeof(T)] = {};
    for (std::uint8_t& b : bytes) b = byte();
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// A listing's names, each checked against QVL_Exists once the listing is over:
// calls on the handle from the callback itself fail.
struct Names {
  QVL_File* file;
  std::string section;
  bool allFound;
  std::vector<std::string> seen;
};

int everyNameExists(void* context, const xmlChar* name, int) {
  static_cast<Names*>(context)->seen.emplace_back(reinterpret_cast<const char*>(name));
  return 0;
}

// The key as the library reads it: one leading and one trailing slash
// ignored.
std::string keyOf(std::string key) {
  if (!key.empty() && key.front() == '/') key.erase(0, 1);
  if (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

// A value set and acknowledged: its text, or a double read back exactly.
struct Stored {
  std::string text;
  bool isDouble = false;
  double number = 0;
};

// What the stream must hold: every value set so far, by key, and the keys
// removed since.
struct Model {
  std::map<std::string, Stored> values;
  std::vector<std::string> removed;

  void set(const std::string& key, Stored value) {
    values[keyOf(key)] = std::move(value);
    revive(key);
  }

  // A set or a read of key brings back the sections on its way, and a read
  // the key's own element.
  void revive(const std::string& key) {
    const std::string name = keyOf(key);
    removed.erase(std::remove_if(removed.begin(), removed.end(),
                                 [&](const std::string& gone) {
                                   return name == gone ||
                                          (name.size() > gone.size() &&
                                           name.compare(0, gone.size(), gone) == 0 &&
                                           name[gone.size()] == '/');
                                 }),
                  removed.end());
  }

  // A removal takes the key and all below it: the section of that name too.
  void remove(const std::string& key) {
    const std::string name = keyOf(key);
    for (auto it = values.begin(); it != values.end();) {
      const bool below = it->first.size() > name.size() &&
                         it->first.compare(0, name.size(), name) == 0 &&
                         it->first[name.size()] == '/';
      it = it->first == name || below ? values.erase(it) : std::next(it);
    }
    removed.push_back(name);
  }

  void requireHeldBy(QVL_File* file) const {
    for (const auto& [key, value] : values) {
      if (value.isDouble) {
        double back = 0;
        require(QVL_GetDouble(file, x(key), &back) == 0, "a double set reads back");
        require((std::isnan(value.number) && std::isnan(back)) ||
                    (back == value.number && std::signbit(back) == std::signbit(value.number)),
                "a double set reads back exactly");
        continue;
      }
      xmlChar* text = QVL_GetString(file, x(key));
      require(text != nullptr, "a value set reads back");
      require(value.text == reinterpret_cast<const char*>(text),
              "a value set reads back unchanged");
      xmlFree(text);
    }
    for (const std::string& key : removed) {
      require(QVL_Exists(file, x(key)) == 0, "a removed key stays gone");
    }
  }

  // A copy of the stream, opened again, holds all.
  void requireReopened(const std::string& bytes) const {
    requireOneDocument(bytes);
    TestStream copy(bytes);
    QVL_File* reopened = QVL_LoadRW(copy.rw());
    require(reopened != nullptr, "the stream opens again");
    requireHeldBy(reopened);
    QVL_Free(reopened);
  }
};

// The document in memory as libxml2 writes it.
std::string wholeText(const QVL_File* file) {
  std::string text;
  require(quarvel::HandleTestHelper::document(*file).serializeWithLibxml2(text, 0),
          "the document is written");
  return text;
}

void requireWholeText(const QVL_File* file) {
  const std::string difference = savedTextDifference(file);
  if (difference.empty()) return;
  std::fprintf(stderr, "%s\n", difference.c_str());
  require(false, "the next save's text is the whole document's");
}

// The same change on a handle opened fresh on before, the bytes the one
// handle held: it answers as result did and stores the bytes after.
template <typename Change>
void requireFreshAlike(const std::string& before, const std::string& after, int result,
                       Change change) {
  TestStream copy(before);
  QVL_File* fresh = QVL_LoadRW(copy.rw());
  require(fresh != nullptr, "a fresh handle opens what the handle stored");
  require(change(fresh) == result, "a fresh handle answers a change alike");
  require(copy.bytes() == after, "a fresh handle stores the same bytes");
  QVL_Free(fresh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  auto stream = std::make_unique<TestStream>();
  QVL_File* file = QVL_LoadRW(stream->rw());
  require(file != nullptr, "an empty stream opens");
  Model model;
  // The handle holds something its stream does not: a fresh handle differs.
  bool heldApart = false;
  while (!input.empty()) {
    const std::uint8_t raw = input.byte();
    const std::uint8_t op = raw >= 250 ? 12 : raw % 12;
    const std::string key = input.text();
    const std::string before = stream->bytes();
    // Whether the call succeeded, so that the stream must hold every value.
    bool succeeded = false;
    // The change of a set or removal, to make again on a fresh handle.
    int (*change)(QVL_File*, const std::string&, const void*) = nullptr;
    const void* argument = nullptr;
    int result = -1;
    std::string text;
    Sint32 integer = 0;
    double real = 0;
    switch (op) {
      case 0: {
        text = input.text();
        change = [](QVL_File* f, const std::string& k, const void* v) {
          return QVL_SetString(f, x(k), x(*static_cast<const std::string*>(v)));
        };
        argument = &text;
        result = change(file, key, argument);
        succeeded = result == 0;
        if (succeeded) model.set(key, {text});
        break;
      }
      case 1: {
        integer = input.number<Sint32>();
        change = [](QVL_File* f, const std::string& k, const void* v) {
          return QVL_SetInteger(f, x(k), *static_cast<const Sint32*>(v));
        };
        argument = &integer;
        result = change(file, key, argument);
        succeeded = result == 0;
        if (succeeded) model.set(key, {std::to_string(integer)});
        break;
      }
      case 2: {
        real = input.number<double>();
        change = [](QVL_File* f, const std::string& k, const void* v) {
          return QVL_SetDouble(f, x(k), *static_cast<const double*>(v));
        };
        argument = &real;
        result = change(file, key, argument);
        succeeded = result == 0;
        if (succeeded) model.set(key, {{}, true, real});
        break;
      }
      case 3: {
        xmlChar* text = QVL_GetString(file, x(key));
        succeeded = text != nullptr;
        xmlFree(text);
        require(stream->bytes() == before, "a get writes nothing");
        break;
      }
      case 4: {
        Sint32 n = 0;
        succeeded = QVL_GetInteger(file, x(key), &n) == 0;
        break;
      }
      case 5: {
        double d = 0;
        succeeded = QVL_GetDouble(file, x(key), &d) == 0;
        break;
      }
      case 6:
        change = [](QVL_File* f, const std::string& k, const void*) { return QVL_Remove(f, x(k)); };
        result = change(file, key, nullptr);
        succeeded = result == 0;
        if (succeeded) {
          require(QVL_Exists(file, x(key)) == 0, "a removed key is gone");
          model.remove(key);
        }
        break;
      case 7: {
        const int found = QVL_Exists(file, x(key));
        require(found >= -1 && found <= 1, "exists answers -1, 0 or 1");
        require(stream->bytes() == before, "exists writes nothing");
        succeeded = found == 0;
        break;
      }
      case 8: {
        Names names{file, key, true, {}};
        succeeded = QVL_EnumerateKeys(file, x(key), everyNameExists, &names) == 0;
        std::string prefix = key;
        while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
        while (!prefix.empty() && prefix.front() == '/') prefix.erase(0, 1);
        for (const std::string& name : names.seen) {
          const std::string full = prefix.empty() ? name : prefix + "/" + name;
          if (QVL_Exists(file, x(full)) != 1) names.allFound = false;
        }
        require(names.allFound, "every listed name exists under its section");
        require(stream->bytes() == before, "a listing writes nothing");
        break;
      }
      case 12: {
        // A document of the input, when it opens, in place of the stream.
        auto opened = std::make_unique<TestStream>(input.document());
        QVL_File* other = QVL_LoadRW(opened->rw());
        if (!other) break;
        QVL_Free(file);
        file = other;
        stream = std::move(opened);
        model = Model();
        heldApart = false;
        succeeded = true;
        break;
      }
      case 9: {
        // A read with a default adds nothing: a key removed stays gone (the
        // model does not revive it), the stream is as it was, and a stored
        // text is what the model holds.
        const int found = QVL_Exists(file, x(key));
        const std::string document = wholeText(file);
        const std::uint8_t kind = input.byte() % 5;
        xmlChar* text = nullptr;
        Sint32 n = 0;
        Sint64 n64 = 0;
        double d = 0;
        int flag = 0;
        switch (kind) {
          case 0:
            text = QVL_ReadString(file, x(key), x("\x01 default"));
            succeeded = text != nullptr;
            break;
          case 1:
            succeeded = QVL_ReadInteger(file, x(key), 5, &n) == 0;
            require(succeeded || n == 5, "a refused integer gives the default");
            break;
          case 2:
            succeeded = QVL_ReadInteger64(file, x(key), 5, &n64) == 0;
            require(succeeded || n64 == 5, "a refused integer gives the default");
            break;
          case 3:
            succeeded = QVL_ReadDouble(file, x(key), 5, &d) == 0;
            require(succeeded || d == 5, "a refused double gives the default");
            break;
          default:
            succeeded = QVL_ReadBoolean(file, x(key), 1, &flag) == 0;
            require(flag == 1 || (succeeded && flag == 0), "a refused boolean gives the default");
        }
        const auto stored = model.values.find(keyOf(key));
        if (text && stored != model.values.end() && !stored->second.isDouble)
          require(stored->second.text == reinterpret_cast<const char*>(text),
                  "a read with a default gives the text set");
        if (text && found == 0)
          require(std::strcmp(reinterpret_cast<const char*>(text), "\x01 default") == 0,
                  "a missing key reads as the default");
        xmlFree(text);
        require(QVL_Exists(file, x(key)) == found && wholeText(file) == document,
                "a read with a default adds nothing");
        require(stream->bytes() == before, "a read with a default writes nothing");
        break;
      }
      case 10: {
        const bool boolean = input.byte() % 2 == 0;
        const auto value = input.number<Sint64>();
        if (boolean) {
          succeeded = QVL_SetBoolean(file, x(key), static_cast<int>(value & 1)) == 0;
          if (succeeded) model.set(key, {(value & 1) ? "true" : "false"});
        } else {
          succeeded = QVL_SetInteger64(file, x(key), value) == 0;
          if (succeeded) model.set(key, {std::to_string(value)});
        }
        break;
      }
      default:
        QVL_Free(file);
        stream->setPosition(0);
        file = QVL_LoadRW(stream->rw());
        require(file != nullptr, "the stream opens again");
        heldApart = false;
        succeeded = true;
    }
    if (change) {
      if (!heldApart)
        requireFreshAlike(before, stream->bytes(), result,
                          [&](QVL_File* f) { return change(f, key, argument); });
      if (!succeeded) {
        heldApart = true;
      } else if (stream->bytes() != before) {
        heldApart = false;
      }
    }
    if (op >= 3 && op <= 5) heldApart = true;
    // A read adds the elements on the key's way, which a later save stores.
    if (op >= 3 && op <= 5 && succeeded) model.revive(key);
    if (succeeded) {
      model.requireReopened(stream->bytes());
    } else if (op == 0 || op == 1 || op == 2 || op == 6 || op == 10) {
      require(stream->bytes() == before, "a refused change leaves the stream alone");
    }
    requireWholeText(file);
  }
  model.requireHeldBy(file);
  QVL_Free(file);
  return 0;
}

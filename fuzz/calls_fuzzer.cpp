// Arbitrary bytes decoded as a sequence of calls, keys and values taken from
// the input, valid or not, on a memory stream. After every accepted set a
// reopened copy of the stream reads the value back and the stream is one
// well-formed document; a refused set leaves the stream's bytes as they were.
// After every call the text the next save would make, with only what changed
// since the last save made again, is the whole document's (libxml2's bytes).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

void requireWholeText(const QVL_File* file) {
  const std::string difference = savedTextDifference(file);
  if (difference.empty()) return;
  std::fprintf(stderr, "%s\n", difference.c_str());
  require(false, "the next save's text is the whole document's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  TestStream stream;
  QVL_File* file = QVL_LoadRW(stream.rw());
  require(file != nullptr, "an empty stream opens");
  while (!input.empty()) {
    const std::uint8_t op = input.byte() % 10;
    const std::string key = input.text();
    const std::string before = stream.bytes();
    switch (op) {
      case 0: {
        const std::string value = input.text();
        if (QVL_SetString(file, x(key), x(value)) == 0) {
          requireOneDocument(stream.bytes());
          requireReadsBack(stream.bytes(), key, value);
        } else {
          require(stream.bytes() == before, "a refused set leaves the stream alone");
        }
        break;
      }
      case 1: {
        const auto value = input.number<Sint32>();
        if (QVL_SetInteger(file, x(key), value) == 0) {
          requireOneDocument(stream.bytes());
          requireReadsBack(stream.bytes(), key, std::to_string(value));
        } else {
          require(stream.bytes() == before, "a refused set leaves the stream alone");
        }
        break;
      }
      case 2: {
        const auto value = input.number<double>();
        if (QVL_SetDouble(file, x(key), value) == 0) {
          requireOneDocument(stream.bytes());
          TestStream copy(stream.bytes());
          QVL_File* reopened = QVL_LoadRW(copy.rw());
          require(reopened != nullptr, "the stream opens again");
          double back = 0;
          require(QVL_GetDouble(reopened, x(key), &back) == 0, "the double reads back");
          require((std::isnan(value) && std::isnan(back)) ||
                      (back == value && std::signbit(back) == std::signbit(value)),
                  "the double reads back exactly");
          QVL_Free(reopened);
        } else {
          require(stream.bytes() == before, "a refused set leaves the stream alone");
        }
        break;
      }
      case 3:
        xmlFree(QVL_GetString(file, x(key)));
        require(stream.bytes() == before, "a get writes nothing");
        break;
      case 4: {
        Sint32 n = 0;
        QVL_GetInteger(file, x(key), &n);
        break;
      }
      case 5: {
        double d = 0;
        QVL_GetDouble(file, x(key), &d);
        break;
      }
      case 6:
        if (QVL_Remove(file, x(key)) == 0) {
          requireOneDocument(stream.bytes());
          TestStream copy(stream.bytes());
          QVL_File* reopened = QVL_LoadRW(copy.rw());
          require(reopened != nullptr, "the stream opens again");
          require(QVL_Exists(reopened, x(key)) == 0 || QVL_Exists(file, x(key)) == 1,
                  "a removed key is gone unless another of its name remains");
          QVL_Free(reopened);
        } else {
          require(stream.bytes() == before, "a refused removal leaves the stream alone");
        }
        break;
      case 7: {
        const int found = QVL_Exists(file, x(key));
        require(found >= -1 && found <= 1, "exists answers -1, 0 or 1");
        require(stream.bytes() == before, "exists writes nothing");
        break;
      }
      case 8: {
        Names names{file, key, true, {}};
        QVL_EnumerateKeys(file, x(key), everyNameExists, &names);
        std::string prefix = key;
        while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
        while (!prefix.empty() && prefix.front() == '/') prefix.erase(0, 1);
        for (const std::string& name : names.seen) {
          const std::string full = prefix.empty() ? name : prefix + "/" + name;
          if (QVL_Exists(file, x(full)) != 1) names.allFound = false;
        }
        require(names.allFound, "every listed name exists under its section");
        require(stream.bytes() == before, "a listing writes nothing");
        break;
      }
      default:
        QVL_Free(file);
        stream.setPosition(0);
        file = QVL_LoadRW(stream.rw());
        require(file != nullptr, "the stream opens again");
    }
    requireWholeText(file);
  }
  QVL_Free(file);
  return 0;
}

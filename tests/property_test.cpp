// Round trips of generated keys and values, valid and invalid: names from the
// XML name alphabet and outside it, long names, deep keys, values with every
// class of character, numbers at their limits, infinities and NaN. Whether a
// set must be accepted is known from how its key and value were generated.
// Every accepted set reads back from a reopened copy of the stream; every
// refused one leaves the stream's bytes as they were.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"
#ifdef QUARVEL_INTERNAL
#include "saved_text_check.h"
#endif

namespace {

// A generated text and whether the library must accept it.
struct Piece {
  std::string text;
  bool valid;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return random_() % n; }
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

  // One component of a key.
  Piece name() {
    static const std::vector<std::string> starts = {
        "a", "Z", "_", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x90\x80\x80", "\xcd\xbf"};
    static const std::vector<std::string> rests = {
        "b", "9", "-", ".", "\xc2\xb7", "\xcc\x81", "\xe2\x80\xbf", "_"};
    static const std::vector<std::string> bad = {"1a",
                                                 "-a",
                                                 ".a",
                                                 "\xc2\xb7"
                                                 "a",
                                                 "a:b",
                                                 "a b",
                                                 "a<b",
                                                 "a&b",
                                                 "a\"b",
                                                 "\xc3",
                                                 "\xc0\xaf",
                                                 "\xed\xa0\x80",
                                                 "\xef\xbf\xbe",
                                                 "\xf4\x90\x80\x80",
                                                 "a\x7f",
                                                 "\xcc\x81x",
                                                 "a\tb"};
    if (chance(12)) return {bad[below(bad.size())], false};
    std::string text = starts[below(starts.size())];
    for (std::size_t n = below(6); n > 0; --n) text += rests[below(rests.size())];
    return {text, true};
  }

  Piece key() {
    if (chance(3)) {
      // Names at the length libxml2 reads back, and one byte over it.
      const bool over = chance(50);
      return {std::string(over ? 50001 : 50000, 'n'), !over};
    }
    if (chance(3)) {
      // Keys at the deepest level libxml2 reads back, and one deeper.
      const bool over = chance(50);
      std::string deep = "d";
      for (int i = 1; i < (over ? 257 : 256); ++i) deep += "/d";
      return {deep, !over};
    }
    Piece key{"", true};
    for (std::size_t n = 1 + below(4); n > 0; --n) {
      const Piece part = name();
      key.text += (key.text.empty() ? "" : "/") + part.text;
      key.valid = key.valid && part.valid;
    }
    // An empty component inside the key.
    if (chance(4)) {
      key.text += "//" + name().text;
      key.valid = false;
    }
    // One leading and one trailing slash are ignored; two are not.
    if (chance(5)) key.text = "/" + key.text;
    if (chance(5)) key.text += "/";
    if (chance(3)) {
      key.text = "//" + key.text;
      key.valid = false;
    }
    return key;
  }

  Piece value() {
    static const std::vector<std::string> good = {"plain",
                                                  " ",
                                                  "<&>\"'",
                                                  "\t",
                                                  "\n",
                                                  "\r",
                                                  "\r\n",
                                                  "\x7f",
                                                  "\xc2\x80",
                                                  "\xdf\xbf",
                                                  "\xe0\xa0\x80",
                                                  "\xef\xbf\xbd",
                                                  "\xee\x80\x80",
                                                  "\xf0\x9f\x98\x80",
                                                  "\xf4\x8f\xbf\xbf",
                                                  "]]>",
                                                  "&amp;",
                                                  "  two  spaces  "};
    static const std::vector<std::string> bad = {"\x01",
                                                 "\x08",
                                                 "\x0b",
                                                 "\x0c",
                                                 "\x1f",
                                                 "\xef\xbf\xbe",
                                                 "\xef\xbf\xbf",
                                                 "\xed\xb0\x80",
                                                 "\xc0\x80",
                                                 "\xe0\x80\xaf",
                                                 "\xc3",
                                                 "\x80",
                                                 "\xf8\x88\x80\x80\x80",
                                                 "\xf4\x90\x80\x80"};
    Piece value{"", true};
    for (std::size_t n = below(8); n > 0; --n) {
      if (chance(6)) {
        value.text += bad[below(bad.size())];
        value.valid = false;
      } else {
        value.text += good[below(good.size())];
      }
    }
    return value;
  }

  Sint32 integer() {
    static const Sint32 limits[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX - 1, INT_MAX};
    return chance(40) ? limits[below(7)] : static_cast<Sint32>(random_());
  }

  double real() {
    static const double limits[] = {0.0,      -0.0,      DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324,
                                    INFINITY, -INFINITY, NAN,     0.1,      1.0 / 3, 1e300};
    if (chance(40)) return limits[below(sizeof limits / sizeof limits[0])];
    std::uint64_t bits = (static_cast<std::uint64_t>(random_()) << 32) | random_();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  std::mt19937 random_;
};

bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// A handle on a copy of the stream, as a later run of the program would open it.
struct Reopened {
  explicit Reopened(const std::string& bytes) : stream(bytes), file(open(stream.rw())) {}
  TestStream stream;
  FilePtr file;
};

TEST(Property, GeneratedSetsReadBackOrLeaveTheStreamAlone) {
  int accepted = 0, refused = 0;
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generator generate(seed);
    TestStream stream;
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    for (int round = 0; round < 250; ++round) {
      const Piece key = generate.key();
      const std::string before = stream.bytes();
      SCOPED_TRACE("round " + std::to_string(round) + ", key " +
                   testing::PrintToString(key.text.substr(0, 80)));
      const int type = static_cast<int>(generate.below(3));
      Piece value{"", true};
      Sint32 integer = 0;
      double real = 0;
      int result;
      if (type == 0) {
        value = generate.value();
        result = QVL_SetString(file.get(), x(key.text), x(value.text));
      } else if (type == 1) {
        integer = generate.integer();
        result = QVL_SetInteger(file.get(), x(key.text), integer);
      } else {
        real = generate.real();
        result = QVL_SetDouble(file.get(), x(key.text), real);
      }
      const bool valid = key.valid && value.valid;
      ASSERT_EQ(result, valid ? 0 : -1) << testing::PrintToString(value.text);
#ifdef QUARVEL_INTERNAL
      // What the next save would make of the parts changed since the last
      // one, with the rest kept, is the whole document.
      ASSERT_EQ(savedTextDifference(file.get()), "");
#endif
      if (!valid) {
        ++refused;
        EXPECT_EQ(stream.bytes(), before);
        if (!key.valid) {
          EXPECT_EQ(QVL_GetString(file.get(), x(key.text)), nullptr);
        }
        continue;
      }
      ++accepted;
      Reopened copy(stream.bytes());
      ASSERT_NE(copy.file, nullptr) << stream.bytes();
      for (QVL_File* handle : {file.get(), copy.file.get()}) {
        if (type == 0) {
          EXPECT_EQ(getString(handle, key.text), value.text);
        } else if (type == 1) {
          Sint32 back = 0;
          EXPECT_EQ(QVL_GetInteger(handle, x(key.text), &back), 0);
          EXPECT_EQ(back, integer);
        } else {
          double back = 0;
          EXPECT_EQ(QVL_GetDouble(handle, x(key.text), &back), 0);
          EXPECT_TRUE(sameDouble(back, real)) << back << " vs " << real;
        }
      }
      if (HasFailure()) return;
    }
  }
  // Both kinds were generated in earnest.
  EXPECT_GT(accepted, 500);
  EXPECT_GT(refused, 100);
  std::printf("generated sets: %d accepted, %d refused\n", accepted, refused);
}

}  // namespace

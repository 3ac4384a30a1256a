// The reads with a default: what each type takes from a stored text, what it
// refuses and how it says so, that a read adds nothing to the document, and
// the booleans and 64-bit integers as stored values.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "helpers.h"
#include "read_sequences.h"
#include "test_stream.h"

namespace {

// The stream's document with one attribute k holding stored (none: nullopt).
std::string documentWith(const std::optional<std::string>& stored) {
  // A missing key and a stored empty text are different cases: nullopt leaves the attribute out,
  // while "" writes k="". The text goes in unescaped, so a case must not hold a double quote, < or
  // &, which would change or break the XML.
  if (!stored) return kDeclaration + "<Quarvel/>\n";
  return kDeclaration + "<Quarvel k=\"" + *stored + "\"/>\n";
}

// A read of "k" over one stored text (nullopt: k is missing): the result, the
// value it gives with the default the table reads with, and, for a refused
// text, why (after 'key "k": "<text>" ').
template <typename T>
struct ReadCase {
  // Must hold a text whenever result is not 0, since runTable dereferences it to build the
  // expected error.
  std::optional<std::string> stored;
  int result;
  // For a refused text this is the default again, because a failed read still sets the value.
  T value;
  // Compared when result is not 0; the other rows leave it empty.
  const char* why;
};

// Being an exact non-template match, this overload is chosen over the template below for doubles,
// where == alone would be wrong.
bool same(double a, double b) {
  // A NaN is unequal even to itself, so two of them match by kind and sign. The second half
  // compares signs too because 0.0 == -0.0 holds: a stored "-0" has to come back as -0.0, not 0.0.
  return (std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b)) ||
         (a == b && std::signbit(a) == std::signbit(b));
}
template <typename T>
bool same(T a, T b) {
  return a == b;
}

// Runs each case on a handle over a stream holding it: the value and result,
// the error text of a refused one, and the stream's bytes unchanged.
template <typename T, typename Read>
void runTable(const std::vector<ReadCase<T>>& cases, Read read) {
  for (const ReadCase<T>& c : cases) {
    SCOPED_TRACE("stored: " + c.stored.value_or("(missing)"));
    TestStream stream(documentWith(c.stored));
    const FilePtr file = open(stream.rw());
    // A fatal failure returns from runTable, so the rows after this one are not run.
    ASSERT_NE(file, nullptr);
    // Taken after the open, which may itself rewrite the stream, so the comparison below covers
    // the read alone.
    const std::string before = stream.bytes();
    // Cleared after the open, so that whatever message is found below was set by the read.
    QVL_ClearError();
    // Starts at zero, which differs from the default of each table (7, -5, 2.5 and 1), so a read
    // that leaves the value unset fails the missing and refused rows.
    T value{};
    EXPECT_EQ(read(file.get(), &value), c.result);
    EXPECT_TRUE(same(value, c.value)) << value;
    if (c.result != 0) {
      // With "12abc" in an integer table the whole message is: key "k": "12abc" is not an integer.
      EXPECT_EQ(std::string(QVL_GetError()), "key \"k\": \"" + *c.stored + "\" " + c.why);
    } else {
      // A missing key is no error either: it returns 0, gives the default and sets no message.
      EXPECT_STREQ(QVL_GetError(), "");
    }
    EXPECT_EQ(stream.bytes(), before);
    // Asked after the read, so a read that created the missing key would show here as 1. A text
    // that was refused still counts as existing.
    EXPECT_EQ(QVL_Exists(file.get(), x("k")), c.stored ? 1 : 0);
  }
}

// These endings are compared character for character with the library's messages, so a change of
// wording there has to be made here too.
constexpr const char* kNotInteger = "is not an integer";
constexpr const char* kNotNumber = "is not a number";
constexpr const char* kNotBoolean = "is not a boolean (true, false, 1 or 0)";

// The rows on each side of a limit separate the two refusals: 2147483647 is read, 2147483648 is
// out of range. "1e400" is not an integer at all rather than out of range, since its form is
// checked against digits and a leading minus.
TEST(Reads, IntegersTakeDecimalDigitsWithinRangeOnly) {
  constexpr Sint32 d = 7;
  constexpr const char* range = "is out of the range of a 32-bit integer";
  runTable<Sint32>(
      {
          {std::nullopt, 0, d, ""},
          {"640", 0, 640, ""},
          {"-0", 0, 0, ""},
          {"007", 0, 7, ""},
          {"2147483647", 0, INT32_MAX, ""},
          {"-2147483648", 0, INT32_MIN, ""},
          {"2147483648", -1, d, range},
          {"-2147483649", -1, d, range},
          {"99999999999", -1, d, range},
          {"", -1, d, kNotInteger},
          {"-", -1, d, kNotInteger},
          {"abc", -1, d, kNotInteger},
          {"12abc", -1, d, kNotInteger},
          {" 5", -1, d, kNotInteger},
          {"5 ", -1, d, kNotInteger},
          {"+5", -1, d, kNotInteger},
          {"0x10", -1, d, kNotInteger},
          {"1.5", -1, d, kNotInteger},
          {"1e400", -1, d, kNotInteger},
          {"nan", -1, d, kNotInteger},
          {"TRUE", -1, d, kNotInteger},
          {"yes", -1, d, kNotInteger},
      },
      [](QVL_File* file, Sint32* value) { return QVL_ReadInteger(file, x("k"), d, value); });
}

// 99999999999 is out of range in the 32-bit table and an ordinary value here. The limits are
// uneven, as in two's complement: the lowest value has a magnitude one greater than the highest.
TEST(Reads, Integers64TakeDecimalDigitsWithinRangeOnly) {
  constexpr Sint64 d = -5;
  constexpr const char* range = "is out of the range of a 64-bit integer";
  runTable<Sint64>(
      {
          {std::nullopt, 0, d, ""},
          {"99999999999", 0, 99999999999, ""},
          {"9223372036854775807", 0, INT64_MAX, ""},
          {"-9223372036854775808", 0, INT64_MIN, ""},
          {"9223372036854775808", -1, d, range},
          {"-9223372036854775809", -1, d, range},
          {"", -1, d, kNotInteger},
          {"abc", -1, d, kNotInteger},
          {"12abc", -1, d, kNotInteger},
          {" 5", -1, d, kNotInteger},
          {"0x10", -1, d, kNotInteger},
          {"1e400", -1, d, kNotInteger},
          {"nan", -1, d, kNotInteger},
          {"TRUE", -1, d, kNotInteger},
          {"yes", -1, d, kNotInteger},
      },
      [](QVL_File* file, Sint64* value) { return QVL_ReadInteger64(file, x("k"), d, value); });
}

// Range is about the value, not the size of the exponent: "0e999" is plain zero, whereas "1e-400"
// is refused instead of being rounded to zero. The subnormal 4.940656e-324 is still read. Infinity
// and NaN are taken as inf and nan in lower case, with an optional minus, and a point needs digits
// on both sides.
TEST(Reads, DoublesTakeTheLibrarysFormsAndPlainDecimals) {
  constexpr double d = 2.5;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Negating it in the table flips the sign bit, which same() compares, so "nan" and "-nan" have
  // different expected values.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr const char* range = "is out of the range of a double";
  runTable<double>(
      {
          {std::nullopt, 0, d, ""},
          {"6.400000e+02", 0, 640, ""},
          {"-1.000000e-05", 0, -1e-5, ""},
          {"4.940656e-324", 0, 4.940656e-324, ""},
          {"0.5", 0, 0.5, ""},
          {"640", 0, 640, ""},
          {"1e3", 0, 1000, ""},
          {"1E-3", 0, 0.001, ""},
          {"-0", 0, -0.0, ""},
          {"0e999", 0, 0, ""},
          {"inf", 0, inf, ""},
          {"-inf", 0, -inf, ""},
          {"nan", 0, nan, ""},
          {"-nan", 0, -nan, ""},
          {"1e400", -1, d, range},
          {"-1e400", -1, d, range},
          {"1e-400", -1, d, range},
          {"", -1, d, kNotNumber},
          {"abc", -1, d, kNotNumber},
          {"12abc", -1, d, kNotNumber},
          {" 5", -1, d, kNotNumber},
          {"5 ", -1, d, kNotNumber},
          {"+5", -1, d, kNotNumber},
          {"0x10", -1, d, kNotNumber},
          {".5", -1, d, kNotNumber},
          {"5.", -1, d, kNotNumber},
          {"1e", -1, d, kNotNumber},
          {"1,5", -1, d, kNotNumber},
          {"NAN", -1, d, kNotNumber},
          {"Infinity", -1, d, kNotNumber},
          {"TRUE", -1, d, kNotNumber},
          {"yes", -1, d, kNotNumber},
      },
      [](QVL_File* file, double* value) { return QVL_ReadDouble(file, x("k"), d, value); });
}

// The match is exact: other cases of the word, surrounding spaces and nonzero numbers such as "2"
// are refused. The default is 1, so a refused text can't pass for a stored false.
TEST(Reads, BooleansTakeTrueFalseOneAndZero) {
  runTable<int>(
      {
          {std::nullopt, 0, 1, ""},
          {"true", 0, 1, ""},
          {"false", 0, 0, ""},
          {"1", 0, 1, ""},
          {"0", 0, 0, ""},
          {"", -1, 1, kNotBoolean},
          {"abc", -1, 1, kNotBoolean},
          {"12abc", -1, 1, kNotBoolean},
          {" 5", -1, 1, kNotBoolean},
          {" true", -1, 1, kNotBoolean},
          {"0x10", -1, 1, kNotBoolean},
          {"2", -1, 1, kNotBoolean},
          {"1e400", -1, 1, kNotBoolean},
          {"nan", -1, 1, kNotBoolean},
          {"TRUE", -1, 1, kNotBoolean},
          {"yes", -1, 1, kNotBoolean},
      },
      [](QVL_File* file, int* value) { return QVL_ReadBoolean(file, x("k"), 1, value); });
}

// The text as stored, whatever it holds; the default only when nothing is.
TEST(Reads, StringsAreTheStoredTextOrTheDefault) {
  // The empty text is the telling case: it is stored, so the read gives "" and not the default.
  for (const std::optional<std::string>& stored :
       std::vector<std::optional<std::string>>{std::nullopt, "", "abc", " 5", "TRUE"}) {
    SCOPED_TRACE(stored.value_or("(missing)"));
    TestStream stream(documentWith(stored));
    const FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    // The caller owns the returned text and releases it with xmlFree, including when it is the
    // default.
    xmlChar* text = QVL_ReadString(file.get(), x("k"), x("dflt"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(text), stored.value_or("dflt").c_str());
    xmlFree(text);
  }
}

// Turns the library's text into a value that EXPECT_EQ can compare; nullopt stands for a NULL
// return, which keeps a failure apart from an empty text.
std::optional<std::string> readString(QVL_File* file, const char* key, const char* fallback) {
  xmlChar* text = QVL_ReadString(file, x(key), x(fallback));
  if (!text) return std::nullopt;
  // Copied before the free, as the string must outlive the library's buffer.
  std::string copy(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return copy;
}

// A value kept as element text is read, and a default of the document type
// under a missing section counts as stored, as QVL_Exists and the gets find.
TEST(Reads, FindWhatTheGetsFind) {
  // The document type declares width for video, but the document has no video element, so 1024 can
  // come from the declaration alone.
  TestStream stream(kDeclaration +
                    "<!DOCTYPE Quarvel [<!ATTLIST video width CDATA \"1024\">]>\n"
                    "<Quarvel><player><name>Ann</name><age>42</age></player></Quarvel>\n");
  const FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string before = stream.bytes();
  Sint32 age = 0, width = 0;
  EXPECT_EQ(QVL_ReadInteger(file.get(), x("player/age"), 1, &age), 0);
  EXPECT_EQ(age, 42);
  EXPECT_EQ(readString(file.get(), "player/name", "dflt"), "Ann");
  // Gives the declared 1024 and not the caller's 1: a default in the document type takes
  // precedence over the one passed in.
  EXPECT_EQ(QVL_ReadInteger(file.get(), x("video/width"), 1, &width), 0);
  EXPECT_EQ(width, 1024);
  // No declaration covers height, so here the caller's default is used.
  EXPECT_EQ(readString(file.get(), "video/height", "dflt"), "dflt");
  EXPECT_EQ(stream.bytes(), before);
  EXPECT_EQ(QVL_Exists(file.get(), x("video/height")), 0);
}

// A refused key, and each NULL argument: failure, the reason, and the
// default wherever there is a value to set.
TEST(Reads, RefusedKeysAndNullArgumentsFailWithTheDefault) {
  TestStream stream;
  const FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  Sint32 number = 0;
  EXPECT_EQ(QVL_ReadInteger(file.get(), x("a//b"), 9, &number), -1);
  EXPECT_EQ(number, 9);
  EXPECT_STREQ(QVL_GetError(), "key \"a//b\": empty component");
  // For strings a failure is NULL, not the default, unlike the reads that set a value through a
  // pointer.
  EXPECT_EQ(readString(file.get(), "a:b", "d"), std::nullopt);
  // rfind with position 0 tests for a prefix, leaving the rest of the message open. Bytes count
  // from zero: in "a:b" the colon is byte 1.
  EXPECT_EQ(std::string(QVL_GetError()).rfind("key \"a:b\": colon at byte 1", 0), 0u);
  // Reset because the refused key above already left 9 here, which would hide a call that sets
  // nothing.
  number = 0;
  EXPECT_EQ(QVL_ReadInteger(nullptr, x("k"), 9, &number), -1);
  EXPECT_EQ(number, 9);
  EXPECT_STREQ(QVL_GetError(), "QVL_ReadInteger: file is NULL");
  Sint64 big = 0;
  EXPECT_EQ(QVL_ReadInteger64(file.get(), nullptr, 9, &big), -1);
  EXPECT_EQ(big, 9);
  EXPECT_STREQ(QVL_GetError(), "QVL_ReadInteger64: key is NULL");
  // With nowhere to put the default, the call can report failure and nothing else.
  EXPECT_EQ(QVL_ReadDouble(file.get(), x("k"), 1, nullptr), -1);
  EXPECT_STREQ(QVL_GetError(), "QVL_ReadDouble: value is NULL");
  EXPECT_EQ(QVL_ReadBoolean(file.get(), x("k"), 1, nullptr), -1);
  EXPECT_STREQ(QVL_GetError(), "QVL_ReadBoolean: value is NULL");
  EXPECT_EQ(QVL_ReadString(file.get(), x("k"), nullptr), nullptr);
  EXPECT_STREQ(QVL_GetError(), "QVL_ReadString: default_value is NULL");
}

// In a locale whose decimal separator is a comma the forms are the same:
// the point is read, the comma refused.
TEST(Reads, TheProcessLocaleChangesNothing) {
  // Copied at once, since a later setlocale call may overwrite the text the pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* chosen = setCommaLocale();
  ASSERT_NE(chosen, nullptr) << "no locale with a decimal comma is installed";
  // Confirms that the comma is in force; otherwise the reads below would pass without testing
  // anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  TestStream stream(kDeclaration + "<Quarvel point=\"2.75\" comma=\"2,75\" e=\"6.4e+02\"/>\n");
  const FilePtr file = open(stream.rw());
  double point = 0, comma = 0, e = 0;
  // A null file becomes -3, which matches no expected result, instead of a fatal assertion that
  // would return before the locale is restored.
  const int pointRead = file ? QVL_ReadDouble(file.get(), x("point"), 1, &point) : -3;
  const int commaRead = file ? QVL_ReadDouble(file.get(), x("comma"), 1, &comma) : -3;
  const int eRead = file ? QVL_ReadDouble(file.get(), x("e"), 1, &e) : -3;
  // Restored ahead of the checks, so that neither their failure nor later tests meet the comma
  // locale.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(pointRead, 0);
  EXPECT_EQ(point, 2.75);
  EXPECT_EQ(commaRead, -1);
  EXPECT_EQ(comma, 1);
  EXPECT_EQ(eRead, 0);
  EXPECT_EQ(e, 640);
}

// Any sequence of reads, then a set, saves the bytes of the set alone.
TEST(Reads, AddNothingThatASetWouldSave) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    TestStream read(kReadsDocument);
    TestStream alone(kReadsDocument);
    const FilePtr reader = open(read.rw());
    const FilePtr setter = open(alone.rw());
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(setter, nullptr);
    EXPECT_GT(readAtRandom(reader.get(), seed, 60), 0);
    // Reads don't save, so an element one of them added in memory would reach the stream with the
    // next set. Both handles make the same set, and a difference in bytes can then come from the
    // reads alone.
    ASSERT_EQ(QVL_SetInteger(reader.get(), x("video/width"), 1920), 0);
    ASSERT_EQ(QVL_SetInteger(setter.get(), x("video/width"), 1920), 0);
    EXPECT_EQ(read.bytes(), alone.bytes());
    // Asks the document in memory as well: looking up keys below these sections must not have
    // created them.
    EXPECT_EQ(QVL_Exists(reader.get(), x("audio")), 0);
    EXPECT_EQ(QVL_Exists(reader.get(), x("empty/x")), 0);
  }
}

// Booleans and 64-bit integers as stored: their exact text, read back after
// a reopen, by QVL_GetString, and seen by QVL_Exists, QVL_EnumerateKeys and
// QVL_Remove as any value.
TEST(Reads, BooleansAndIntegers64RoundTrip) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetBoolean(file.get(), x("video/fullscreen"), 1), 0);
  ASSERT_EQ(QVL_SetBoolean(file.get(), x("video/vsync"), 0), 0);
  // The lowest value has no positive counterpart in 64 bits, so code that formats or parses by
  // negating first would overflow on it.
  ASSERT_EQ(QVL_SetInteger64(file.get(), x("seed"), INT64_MIN), 0);
  ASSERT_EQ(QVL_SetInteger64(file.get(), x("played"), 86400000123), 0);
  // Attributes stand in the order they were set, and seed and played belong to the root's tag
  // although video was created before them.
  EXPECT_EQ(stream.bytes(), kDeclaration +
                                "<Quarvel seed=\"-9223372036854775808\" played=\"86400000123\">\n"
                                "  <video fullscreen=\"true\" vsync=\"false\"/>\n"
                                "</Quarvel>\n");
  // The first handle is released and the stream rewound before the second open, so the values
  // below come from the stored bytes and not from memory.
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  // Each boolean starts at, and is read with a default of, the opposite of what was stored, so
  // neither an untouched variable nor a default can pass.
  int fullscreen = 0, vsync = 1;
  Sint64 seed = 0, played = 0;
  EXPECT_EQ(QVL_ReadBoolean(file.get(), x("video/fullscreen"), 0, &fullscreen), 0);
  EXPECT_EQ(QVL_ReadBoolean(file.get(), x("video/vsync"), 1, &vsync), 0);
  EXPECT_EQ(QVL_ReadInteger64(file.get(), x("seed"), 0, &seed), 0);
  EXPECT_EQ(QVL_ReadInteger64(file.get(), x("played"), 0, &played), 0);
  EXPECT_EQ(fullscreen, 1);
  EXPECT_EQ(vsync, 0);
  EXPECT_EQ(seed, INT64_MIN);
  EXPECT_EQ(played, 86400000123);
  EXPECT_EQ(getString(file.get(), "video/vsync"), "false");
  EXPECT_EQ(getString(file.get(), "seed"), "-9223372036854775808");
  EXPECT_EQ(QVL_Exists(file.get(), x("video/fullscreen")), 1);
  std::vector<std::string> names;
  // The lambda captures nothing, as it has to convert to a plain function pointer; the vector
  // reaches it through userdata.
  ASSERT_EQ(QVL_EnumerateKeys(
                file.get(), x("video"),
                [](void* userdata, const xmlChar* name, int) {
                  static_cast<std::vector<std::string>*>(userdata)->push_back(
                      reinterpret_cast<const char*>(name));
                  // Zero asks for the next name; a nonzero return would end the listing.
                  return 0;
                },
                &names),
            0);
  EXPECT_EQ(names, (std::vector<std::string>{"fullscreen", "vsync"}));
  ASSERT_EQ(QVL_Remove(file.get(), x("seed")), 0);
  EXPECT_EQ(QVL_Exists(file.get(), x("seed")), 0);
  seed = 3;
  // Once removed, the key reads like one never stored: success, with the default.
  EXPECT_EQ(QVL_ReadInteger64(file.get(), x("seed"), 3, &seed), 0);
  EXPECT_EQ(seed, 3);
}

}  // namespace

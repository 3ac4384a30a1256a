// Numbers as stored text: the exact form written, the prefix rules of reading,
// and independence from the process's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "helpers.h"
#include "test_stream.h"

namespace {

// The value's text as stored under "n".
std::string storedDouble(double value) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  EXPECT_EQ(QVL_SetDouble(file.get(), x("n"), value), 0);
  return getString(file.get(), "n").value_or("(null)");
}

// The handle is freed and the stream opened again before the read, so the value returned has been
// through the stored text and is not one kept in memory.
double readBackDouble(double value) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  EXPECT_EQ(QVL_SetDouble(file.get(), x("n"), value), 0);
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  // A start value that no caller passes in: a read that left it untouched would show up as a
  // mismatch.
  double back = -12345;
  EXPECT_EQ(QVL_GetDouble(file.get(), x("n"), &back), 0);
  return back;
}

TEST(Numbers, IntegersAreStoredAsDecimalText) {
  const std::pair<Sint32, const char*> cases[] = {
      {0, "0"}, {640, "640"}, {-17, "-17"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) {
    TestStream stream;
    FilePtr file = open(stream.rw());
    ASSERT_EQ(QVL_SetInteger(file.get(), x("n"), value), 0);
    // Compared while the handle is still open, so the set itself must have written the whole
    // document to the stream by the time it returns.
    EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel n=\"" + text + "\"/>\n");
  }
}

TEST(Numbers, DoublesUseTheShortExponentFormWhenItReadsBack) {
  // Six digits follow the point unless that text reads back as another double. 1234567.8 would
  // become 1.234568e+06, which is 1234568, so it takes a seventh digit; 0.1 + 0.2 needs sixteen to
  // stay apart from 0.3.
  const std::pair<double, const char*> cases[] = {
      {0.5, "5.000000e-01"},
      {0.1, "1.000000e-01"},
      {640.0, "6.400000e+02"},
      {0.0, "0.000000e+00"},
      {-0.0, "-0.000000e+00"},
      {-2.5e-300, "-2.500000e-300"},
      {1.0 / 3, "3.333333333333333e-01"},  // needs nine more digits
      {0.3, "3.000000e-01"},
      {1e23, "1.000000e+23"},
      {123456.7, "1.234567e+05"},
      {1234567.8, "1.2345678e+06"},  // one more digit than the short form
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.1 + 0.2, "3.0000000000000004e-01"},  // all sixteen
      {std::numeric_limits<double>::denorm_min(), "4.940656e-324"},
      {HUGE_VAL, "inf"},
      {-HUGE_VAL, "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(storedDouble(value), text) << value;
}

TEST(Numbers, EveryDoubleReadsBackExactly) {
  // The fixed seed gives the same values on each run. Random bit patterns, unlike a uniform range,
  // spread over the whole span of exponents and both signs.
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 300; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Text does not carry a NaN's payload bits, so a bitwise comparison cannot apply; a NaN is
    // checked on its own below.
    if (std::isnan(value)) continue;
    const double back = readBackDouble(value);
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << storedDouble(value);
  }
  EXPECT_TRUE(std::isinf(readBackDouble(HUGE_VAL)));
  EXPECT_GT(readBackDouble(HUGE_VAL), 0);
  EXPECT_LT(readBackDouble(-HUGE_VAL), 0);
  EXPECT_TRUE(std::isnan(readBackDouble(std::nan(""))));
  // -0.0 == 0.0 holds, so only the sign bit can show that the minus survived.
  EXPECT_TRUE(std::signbit(readBackDouble(-0.0)));
}

// Stored texts read with the prefix rules of atoi and atof.
TEST(Numbers, TextIsReadByItsNumericPrefix) {
  struct Case {
    const char* text;
    Sint32 integer;
    double real;
  };
  // The two readers stop at different places: "1e3" is 1 as an integer but 1000 as a double, and
  // "0x10" is 0 but 16. Integers beyond the Sint32 range clamp to its nearer end.
  const Case cases[] = {
      {"12abc", 12, 12},
      {"abc", 0, 0},
      {"", 0, 0},
      {"3.9", 3, 3.9},
      {"  \t\n-42", -42, -42},
      {"+7", 7, 7},
      {"-", 0, 0},
      {"1e3", 1, 1000},
      {"0x10", 0, 16},
      {"2147483647", 2147483647, 2147483647.0},
      {"2147483648", 2147483647, 2147483648.0},
      {"-2147483649", INT32_MIN, -2147483649.0},
      {"99999999999999999999999", 2147483647, 1e23},
      {"-99999999999999999999999", INT32_MIN, -1e23},
      {"6.400000e+02", 6, 640},
      {"6,5", 6, 6},
  };
  for (const Case& c : cases) {
    // The text goes into the markup unescaped, so a case must not hold a quote, "<" or "&".
    TestStream stream(std::string("<r n=\"") + c.text + "\"/>");
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    Sint32 integer = -1;
    double real = -1;
    // Text without a number, even an empty one, still counts as a successful read, of 0.
    EXPECT_EQ(QVL_GetInteger(file.get(), x("n"), &integer), 0);
    EXPECT_EQ(QVL_GetDouble(file.get(), x("n"), &real), 0);
    EXPECT_EQ(integer, c.integer) << c.text;
    EXPECT_EQ(real, c.real) << c.text;
  }
}

// A program in a locale whose decimal separator is a comma writes and reads
// the same file as one in "C", and its locale stays as it set it.
TEST(Numbers, TheProcessLocaleChangesNothing) {
  // Copied into a string because later setlocale calls may overwrite the buffer it returns.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* chosen = setCommaLocale();
  ASSERT_NE(chosen, nullptr) << "no locale with a decimal comma is installed";
  const std::string inEffect = std::setlocale(LC_ALL, nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  // Under a decimal comma, a locale-dependent parse would stop at the point and give 2.
  TestStream stream("<r read=\"2.75\"/>");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetDouble(file.get(), x("volume"), 0.5), 0);
  ASSERT_EQ(QVL_SetDouble(file.get(), x("precise"), 1.0 / 3), 0);
  double read = 0;
  EXPECT_EQ(QVL_GetDouble(file.get(), x("read"), &read), 0);
  EXPECT_EQ(read, 2.75);
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), inEffect);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(stream.bytes(), kDeclaration +
                                "<Quarvel read=\"2.75\" volume=\"5.000000e-01\" "
                                "precise=\"3.333333333333333e-01\"/>\n");
}

}  // namespace

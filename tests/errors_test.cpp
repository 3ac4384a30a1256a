// The error text: why each kind of failure failed (the table in
// support/failure_cases.cpp), one line that names the object and the cause,
// left alone by successful calls, emptied by QVL_ClearError. (Each thread's
// own: threads_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "failure_cases.h"
#include "helpers.h"
#include "test_stream.h"

namespace fs = std::filesystem;

namespace {

// True when text is well-formed UTF-8 (the shortest form of each scalar value).
bool isUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xc2 && lead < 0xe0 ? 2
                               : lead >= 0xe0 && lead < 0xf0 ? 3
                               : lead >= 0xf0 && lead < 0xf5 ? 4
                                                             : 0;
    if (length == 0 || at + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3f);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) return false;
    at += length;
  }
  return true;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ErrorText : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "quarvel-errors-" + std::to_string(getpid());
    fs::remove_all(dir_);
    ASSERT_TRUE(fs::create_directory(dir_));
  }
  void TearDown() override {
    restorePermissions(dir_);
    fs::remove_all(dir_);
  }

  std::string dir_;
};

TEST_F(ErrorText, EveryFailureSaysWhy) {
  for (const FailureCase& c : failureCases()) {
    SCOPED_TRACE(c.what);
    const std::string dir = dir_ + "/" + std::to_string(&c - failureCases().data());
    fs::create_directory(dir);
    c.prepare(dir);
    QVL_ClearError();
    EXPECT_EQ(c.call(dir), c.result);
    const std::string text = QVL_GetError();
    EXPECT_NE(text.find(withDir(c.contains, dir)), std::string::npos) << text;
    // One line of UTF-8, without a newline at its end, of at most 1023 bytes.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_TRUE(isUtf8(text)) << text;
    EXPECT_LE(text.size(), 1023u) << text;
    EXPECT_TRUE(c.endsWith.empty() || endsWith(text, c.endsWith)) << text;
    restorePermissions(dir);
  }
}

TEST(ErrorTextRules, EmptyUntilACallFailsAndAfterAClear) {
  std::string before;
  std::thread([&] { before = QVL_GetError(); }).join();
  EXPECT_EQ(before, "");
  TestStream stream;
  const FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(QVL_SetString(file.get(), x("a//b"), x("v")), -1);
  const std::string failed = QVL_GetError();
  EXPECT_EQ(failed, "key \"a//b\": empty component");
  // Successful calls of every kind leave the text as it was.
  EXPECT_EQ(QVL_SetString(file.get(), x("k"), x("v")), 0);
  EXPECT_EQ(getString(file.get(), "k"), "v");
  EXPECT_EQ(QVL_Exists(file.get(), x("k")), 1);
  EXPECT_EQ(QVL_Remove(file.get(), x("k")), 0);
  TestStream another;
  EXPECT_NE(open(another.rw()), nullptr);
  EXPECT_EQ(QVL_GetError(), failed);
  // The next failure replaces it; a clear empties it.
  EXPECT_EQ(QVL_GetString(file.get(), x("a:b")), nullptr);
  EXPECT_EQ(std::string(QVL_GetError()),
            "key \"a:b\": colon at byte 1 (names take no namespace prefix)");
  QVL_ClearError();
  EXPECT_STREQ(QVL_GetError(), "");
  EXPECT_EQ(QVL_SetInteger(file.get(), x("n"), 1), 0);
  EXPECT_STREQ(QVL_GetError(), "");
}

// A call that recovers inside itself reports nothing: a stream that refuses
// the write at open still opens.
TEST(ErrorTextRules, ARefusedWriteAtOpenIsNoFailure) {
  TestStream stream("<r/>");
  stream.refuseWrites = true;
  QVL_ClearError();
  const FilePtr file = open(stream.rw());
  EXPECT_NE(file, nullptr);
  EXPECT_STREQ(QVL_GetError(), "");
  EXPECT_EQ(QVL_SetString(file.get(), x("k"), x("v")), -1);
  EXPECT_NE(std::string(QVL_GetError()).find("stream: "), std::string::npos) << QVL_GetError();
}

// Keys and values in the text are quoted so that it stays one line of UTF-8:
// quotes, backslashes, control characters and stray bytes are escaped, and a
// long key is cut.
TEST(ErrorTextRules, KeysAreQuotedIntoOneLineOfUtf8) {
  TestStream stream;
  const FilePtr file = open(stream.rw());
  const struct {
    std::string key;
    std::string text;
  } cases[] = {
      {"a\"b", "key \"a\\\"b\": U+0022 at byte 1 cannot be in an XML name"},
      {"a\\b", "key \"a\\\\b\": U+005C at byte 1 cannot be in an XML name"},
      {"a\nb", "key \"a\\x0ab\": U+000A at byte 1 cannot be in an XML name"},
      {"\xc3\xa9t\xc3\xa9/\xff", "key \"\xc3\xa9t\xc3\xa9/\\xff\": not valid UTF-8 at byte 6"},
      {std::string(150, 'k') + " ",
       "key \"" + std::string(120, 'k') + "...\": U+0020 at byte 150 cannot be in an XML name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(QVL_SetString(file.get(), x(c.key), x("v")), -1);
    EXPECT_EQ(std::string(QVL_GetError()), c.text);
  }
}

}  // namespace

// The error text: why each kind of failure failed (the table in
// support/failure_cases.cpp), one line that names the object and the cause,
// left alone by successful calls, emptied by QVL_ClearError. (Each thread's
// own: threads_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "failure_cases.h"
#include "helpers.h"
#include "test_stream.h"

namespace fs = std::filesystem;

namespace {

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
    // One line, without a newline at its end.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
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

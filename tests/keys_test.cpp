// Keys: which are refused because the stored document would not read back,
// and which unusual ones work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

std::string nested(int components, const std::string& name = "s") {
  std::string key = name;
  for (int i = 1; i < components; ++i) key += "/" + name;
  return key;
}

TEST(Keys, KeysThatCannotRoundTripAreRefusedEverywhere) {
  const std::vector<std::string> refused = {
      "",
      "/",
      "//",
      "a//b",
      "//a",
      "a//",
      "/a//",
      "1abc",  // names start with a letter or underscore
      "a/-b",
      "a b",
      "a\tb",
      "p:name",  // a prefix no namespace declares
      "sec:tion/value",
      "a/\xff",  // not UTF-8
      "\xc3\x28",
      "a/b>c",
      "a&b",
      "\xe2\x80\x8b",  // U+200B is no name character
      std::string(50001, 'n'),
      nested(257),
      "xmlns",  // would be stored as a namespace declaration
      "video/xmlns",
      "xmlns/a",  // a section no key could reach again
      "video/xmlns/a",
  };
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string empty = stream.bytes();
  for (const std::string& key : refused) {
    SCOPED_TRACE(testing::PrintToString(key.size() > 40 ? key.substr(0, 40) + "..." : key));
    Sint32 integer = 5;
    double real = 5;
    EXPECT_EQ(QVL_SetString(file.get(), x(key), x("v")), -1);
    EXPECT_EQ(QVL_SetInteger(file.get(), x(key), 1), -1);
    EXPECT_EQ(QVL_SetDouble(file.get(), x(key), 1), -1);
    EXPECT_EQ(QVL_GetString(file.get(), x(key)), nullptr);
    EXPECT_EQ(QVL_GetInteger(file.get(), x(key), &integer), -1);
    EXPECT_EQ(QVL_GetDouble(file.get(), x(key), &real), -1);
    EXPECT_EQ(integer, 5);
    EXPECT_EQ(real, 5);
  }
  EXPECT_EQ(stream.bytes(), empty);
  // Nothing was created along the way.
  ASSERT_EQ(QVL_SetString(file.get(), x("ok"), x("1")), 0);
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel ok=\"1\"/>\n");
}

TEST(Keys, UnusualButValidKeysRoundTrip) {
  const std::vector<std::string> keys = {
      "_",
      "a.b-c_d/e1",
      "\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac",  // été/日本
      "x\xcc\x81",                                   // a combining mark after a letter
      "\xf0\x90\x80\x80",                            // U+10000
      "Video/width/WIDTH",
      std::string(50000, 'n'),  // the longest name libxml2 reads
      "s/" + std::string(50000, 'm'),
      nested(256),  // as deep as libxml2 reads
  };
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  int i = 0;
  for (const std::string& key : keys) {
    EXPECT_EQ(QVL_SetInteger(file.get(), x(key), ++i), 0) << key.substr(0, 40);
  }
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  i = 0;
  for (const std::string& key : keys) {
    Sint32 value = 0;
    EXPECT_EQ(QVL_GetInteger(file.get(), x(key), &value), 0);
    EXPECT_EQ(value, ++i) << key.substr(0, 40);
  }
}

// A read of a missing value adds an element for it one level below the
// value's section; at the deepest level that element would not read back, so
// the read gives the empty text and adds nothing there.
TEST(Keys, ReadsAtTheDeepestLevelAddNoElementBelowIt) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), nested(256)), "");
  EXPECT_EQ(getString(file.get(), nested(255, "t")), "");
  ASSERT_EQ(QVL_SetString(file.get(), x("flush"), x("1")), 0);
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), nested(256)), "");
  EXPECT_EQ(getString(file.get(), nested(255, "t")), "");
  // The 255 sections of the deepest key were added, but not its value's element;
  // the shallower key has 254 sections and its value's element.
  const auto count = [&](const std::string& tag) {
    int n = 0;
    for (std::size_t at = stream.bytes().find(tag); at != std::string::npos;
         at = stream.bytes().find(tag, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("<s"), 255);
  EXPECT_EQ(count("<t"), 255);
  // The deepest level every supported libxml2 reads (256 elements) holds
  // element text written by hand.
  std::string deep;
  for (int i = 0; i < 256; ++i) deep += "<s>";
  deep += "text";
  for (int i = 0; i < 256; ++i) deep += "</s>";
  TestStream handWritten(deep);
  file = open(handWritten.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), nested(255)), "text");
}

}  // namespace

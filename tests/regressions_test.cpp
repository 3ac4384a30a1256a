// Faults that the sweeps found, each as the smallest case that shows it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "helpers.h"
#include "test_stream.h"

namespace {

// An empty stream used to be written twice at open, first with the new
// document's provisional root "root": when the second save failed, that
// document stayed on the stream.
TEST(Regression, AnEmptyStreamIsWrittenOnceAtOpen) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.writes, 1);
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel/>\n");
}

TEST(Regression, AFailedSaveAtOpenLeavesAnEmptyStreamEmpty) {
  // The save's rewind is the open's last seek (SDL 2 builds seek while reading too).
  TestStream probe;
  FilePtr probed = open(probe.rw());
  const long rewind = probe.seeks - 1;
  struct Case {
    const char* name;
    std::function<void(TestStream&)> arm;
  };
  const Case cases[] = {
      {"the save's seek refused", [rewind](TestStream& s) { s.refuseSeekNumber = rewind; }},
      {"first write fails", [](TestStream& s) {
         s.writeLimit = 0;
         s.writeErrorAtLimit = true;
         s.limitedWriteNumber = 0;
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStream stream;
    c.arm(stream);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(stream.bytes().find_first_not_of(' '), std::string::npos) << stream.bytes();
    ASSERT_EQ(QVL_SetInteger(file.get(), x("n"), 1), 0);
    EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel n=\"1\"/>\n");
  }
}

}  // namespace

namespace {

// Content ended by a NUL byte, with other bytes after it. A longer document
// used to be written over the NUL, leaving the bytes after it right behind the
// document: the stream no longer opened. It now ends with a NUL again.
TEST(Regression, ALongerDocumentOverContentEndedByANulEndsWithANul) {
  const std::string stored = std::string("<a v=\"1\"/>\0\0\0", 13) + std::string(100, '#');
  TestStream stream(stored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string document = kDeclaration + "<Quarvel v=\"1\"/>\n";
  EXPECT_EQ(stream.bytes(), document + '\0' + stored.substr(document.size() + 1));
  ASSERT_EQ(QVL_SetString(file.get(), x("v"), x("a longer value")), 0);
  const std::string longer = kDeclaration + "<Quarvel v=\"a longer value\"/>\n";
  EXPECT_EQ(stream.bytes(), longer + '\0' + stored.substr(longer.size() + 1));
  // A shorter one is padded up to the NUL, which stays.
  ASSERT_EQ(QVL_SetString(file.get(), x("v"), x("2")), 0);
  const std::string shorter = kDeclaration + "<Quarvel v=\"2\"/>\n";
  EXPECT_EQ(stream.bytes(), shorter + std::string(longer.size() - shorter.size(), ' ') + '\0' +
                                stored.substr(longer.size() + 1));
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "v"), "2");
}

TEST(Regression, AFailedLongerSaveOverContentEndedByANulLeavesAReadableStream) {
  const std::string stored = std::string("<a v=\"1\"/>\0", 11) + std::string(200, '#');
  for (std::size_t limit : {std::size_t{5}, std::size_t{30}, std::size_t{70}}) {
    SCOPED_TRACE(limit);
    TestStream stream(stored);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    stream.writeLimit = limit;
    stream.writeErrorAtLimit = true;
    stream.limitedWriteNumber = stream.writes;
    EXPECT_EQ(QVL_SetString(file.get(), x("w"), x(std::string(50, 'w'))), -1);
    TestStream copy(stream.bytes());
    FilePtr reopened = open(copy.rw());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(getString(reopened.get(), "v"), "1");
  }
}

}  // namespace

namespace {

// A document starting with a UTF-8 byte order mark used to be refused:
// libxml2, told the text is UTF-8, read the mark as content.
TEST(Regression, ADocumentWithAByteOrderMarkOpens) {
  for (const std::string& body :
       {std::string("<r a=\"1\"/>"),
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"1\"/>")}) {
    const std::string stored = "\xef\xbb\xbf" + body;
    SCOPED_TRACE(body);
    TestStream stream(stored);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(getString(file.get(), "a"), "1");
    const std::string document = kDeclaration + "<Quarvel a=\"1\"/>\n";
    EXPECT_EQ(stream.bytes(), document.size() >= stored.size()
                                  ? document
                                  : document + std::string(stored.size() - document.size(), ' '));
  }
}

}  // namespace

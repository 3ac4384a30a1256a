// Faults that the sweeps found, each as the smallest case that shows it.
#include <gtest/gtest.h>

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
  struct Case {
    const char* name;
    void (*arm)(TestStream&);
  };
  const Case cases[] = {{"second seek refused", [](TestStream& s) { s.refuseSeekNumber = 1; }},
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

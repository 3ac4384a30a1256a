// Values by key path: where they are stored, how they read back.
#include <gtest/gtest.h>

#include <string>

#include "helpers.h"
#include "test_stream.h"

namespace {

// Checks setting and getting values by key path through the library's calls, against both the
// values read back and the exact bytes in a test stream. SetUp opens a handle on the fixture's
// stream; load() puts other content there first, and reopen() replaces the handle so that later
// reads depend on what was stored. A set reaches the stream within the call itself, so the tests
// compare stream_.bytes() without a save step. What a get adds stays in the handle until a set
// writes it out.
class Values : public testing::Test {
 protected:
  void SetUp() override { reopen(); }

  // Opens a fresh handle on the stream as it is now.
  void reopen() {
    // The old handle goes first, so nothing it does on release can come after the rewind.
    file_.reset();
    stream_.setPosition(0);
    file_ = open(stream_.rw());
    // ASSERT_NE needs a function returning void and leaves only this one; a failure during SetUp()
    // also keeps the test body from running.
    ASSERT_NE(file_, nullptr);
  }
  void load(const std::string& content) {
    // The handle on the old content is dropped before the bytes change under it.
    file_.reset();
    stream_.setBytes(content);
    reopen();
  }
  QVL_File* file() { return file_.get(); }

  // Declared before file_, so it is destroyed after it: the handle is released while its stream
  // still exists.
  TestStream stream_;
  FilePtr file_;
};

// The last part of a path becomes an attribute and the parts before it become elements:
// "video/width" is width on video, while "volume" has one part and lands on the root.
TEST_F(Values, TheStoredLayoutOfTheExample) {
  ASSERT_EQ(QVL_SetInteger(file(), x("video/width"), 640), 0);
  ASSERT_EQ(QVL_SetInteger(file(), x("video/height"), 480), 0);
  ASSERT_EQ(QVL_SetString(file(), x("player/name"), x("Ann")), 0);
  ASSERT_EQ(QVL_SetDouble(file(), x("volume"), 0.5), 0);
  EXPECT_EQ(stream_.bytes(), kDeclaration +
                                 "<Quarvel volume=\"5.000000e-01\">\n"
                                 "  <video width=\"640\" height=\"480\"/>\n"
                                 "  <player name=\"Ann\"/>\n"
                                 "</Quarvel>\n");
  reopen();
  Sint32 width = 0, height = 0;
  double volume = 0;
  EXPECT_EQ(QVL_GetInteger(file(), x("video/width"), &width), 0);
  EXPECT_EQ(QVL_GetInteger(file(), x("video/height"), &height), 0);
  EXPECT_EQ(QVL_GetDouble(file(), x("volume"), &volume), 0);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  // Exact comparison works because 0.5 has an exact binary form and 5.000000e-01 loses none of it.
  EXPECT_EQ(volume, 0.5);
  EXPECT_EQ(getString(file(), "player/name"), "Ann");
}

TEST_F(Values, SettingAKeyAgainChangesItInPlace) {
  ASSERT_EQ(QVL_SetString(file(), x("a"), x("1")), 0);
  ASSERT_EQ(QVL_SetString(file(), x("b"), x("2")), 0);
  ASSERT_EQ(QVL_SetString(file(), x("c"), x("3")), 0);
  // The attribute b keeps its place between a and c; removing it and adding it again would put it
  // last.
  ASSERT_EQ(QVL_SetString(file(), x("b"), x("two")), 0);
  EXPECT_EQ(stream_.bytes(), kDeclaration + "<Quarvel a=\"1\" b=\"two\" c=\"3\"/>\n");
}

// Slashes at either end add no part to the path, so all the spellings used here lead to attribute
// b of element a, and the second set overwrites the first.
TEST_F(Values, LeadingAndTrailingSlashesNameTheSameValue) {
  ASSERT_EQ(QVL_SetString(file(), x("/a/b"), x("first")), 0);
  EXPECT_EQ(getString(file(), "a/b/"), "first");
  ASSERT_EQ(QVL_SetString(file(), x("a/b/"), x("second")), 0);
  EXPECT_EQ(getString(file(), "/a/b/"), "second");
  EXPECT_EQ(stream_.bytes(), kDeclaration + "<Quarvel>\n  <a b=\"second\"/>\n</Quarvel>\n");
}

TEST_F(Values, ReadingAMissingKeyGivesEmptyTextAndAddsItsElementsInMemory) {
  // Starts at 99 so that the 0 below must come from the call, which succeeds and reads the empty
  // text as zero.
  Sint32 number = 99;
  EXPECT_EQ(QVL_GetInteger(file(), x("missing"), &number), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(getString(file(), "absent/value"), "");
  // Reads write nothing ...
  EXPECT_EQ(stream_.bytes(), kDeclaration + "<Quarvel/>\n");
  // ... but what they added goes out with the next change.
  ASSERT_EQ(QVL_SetString(file(), x("other"), x("x")), 0);
  // A get adds an element even for the last part, so "absent/value" leaves value as a child of
  // absent, where a set would have made it an attribute.
  EXPECT_EQ(stream_.bytes(), kDeclaration +
                                 "<Quarvel other=\"x\">\n"
                                 "  <missing/>\n"
                                 "  <absent>\n"
                                 "    <value/>\n"
                                 "  </absent>\n"
                                 "</Quarvel>\n");
}

TEST_F(Values, NullArgumentsAreRefusedAndChangeNothing) {
  // Both outputs start at 5 so that the checks at the end can tell if a refused get wrote to them.
  Sint32 number = 5;
  double real = 5;
  EXPECT_EQ(QVL_SetString(nullptr, x("k"), x("v")), -1);
  EXPECT_EQ(QVL_SetString(file(), nullptr, x("v")), -1);
  EXPECT_EQ(QVL_SetString(file(), x("k"), nullptr), -1);
  EXPECT_EQ(QVL_SetInteger(nullptr, x("k"), 1), -1);
  EXPECT_EQ(QVL_SetInteger(file(), nullptr, 1), -1);
  EXPECT_EQ(QVL_SetDouble(nullptr, x("k"), 1), -1);
  EXPECT_EQ(QVL_SetDouble(file(), nullptr, 1), -1);
  EXPECT_EQ(QVL_GetString(nullptr, x("k")), nullptr);
  EXPECT_EQ(QVL_GetString(file(), nullptr), nullptr);
  EXPECT_EQ(QVL_GetInteger(nullptr, x("k"), &number), -1);
  EXPECT_EQ(QVL_GetInteger(file(), nullptr, &number), -1);
  // The handle and key are good here, so only the null output can cause the refusal, and it must
  // come before the path is walked.
  EXPECT_EQ(QVL_GetInteger(file(), x("no/out"), nullptr), -1);
  EXPECT_EQ(QVL_GetDouble(nullptr, x("k"), &real), -1);
  EXPECT_EQ(QVL_GetDouble(file(), nullptr, &real), -1);
  EXPECT_EQ(QVL_GetDouble(file(), x("no/out"), nullptr), -1);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(real, 5);
  // Nothing was walked or created: the next write shows no "no" element.
  ASSERT_EQ(QVL_SetString(file(), x("k"), x("v")), 0);
  EXPECT_EQ(stream_.bytes(), kDeclaration + "<Quarvel k=\"v\"/>\n");
}

TEST_F(Values, ElementTextReadsWhenThereIsNoAttribute) {
  load(
      "<r><a><b>x</b></a><both v=\"attribute\"><v>element</v></both>"
      "<deep>one<i>two<j>three</j></i></deep></r>");
  EXPECT_EQ(getString(file(), "a/b"), "x");
  // An attribute wins over a child element of the same name.
  EXPECT_EQ(getString(file(), "both/v"), "attribute");
  // Text is gathered from nested elements in document order: "one", then "two" from i, then
  // "three" from j.
  EXPECT_EQ(getString(file(), "deep"), "onetwothree");
  // The set adds attribute b to a and leaves the child element b with its old text; from then on
  // the attribute hides that child from reads.
  ASSERT_EQ(QVL_SetString(file(), x("a/b"), x("y")), 0);
  EXPECT_EQ(getString(file(), "a/b"), "y");
  // The serializer indents wherever an element holds no text.
  EXPECT_EQ(stream_.bytes(), kDeclaration +
                                 "<Quarvel>\n  <a b=\"y\">\n    <b>x</b>\n  </a>\n"
                                 "  <both v=\"attribute\">\n    <v>element</v>\n  </both>\n"
                                 "  <deep>one<i>two<j>three</j></i></deep>\n</Quarvel>\n");
}

// Both sets go to the first s: v is changed and w is added there. The second s, the comment and
// the loose text between them must survive the rewrite.
TEST_F(Values, OnlyTheFirstSectionOfANameIsAddressed) {
  load("<r>\n  <s v=\"1\"/>\n  <!-- c -->\n  text\n  <s v=\"2\"/>\n</r>\n");
  EXPECT_EQ(getString(file(), "s/v"), "1");
  ASSERT_EQ(QVL_SetString(file(), x("s/v"), x("changed")), 0);
  ASSERT_EQ(QVL_SetString(file(), x("s/w"), x("new")), 0);
  EXPECT_EQ(stream_.bytes(), kDeclaration +
                                 "<Quarvel>\n  <s v=\"changed\" w=\"new\"/>\n  <!-- c -->\n  text\n"
                                 "  <s v=\"2\"/>\n</Quarvel>\n");
}

TEST_F(Values, NamesMatchLocalNamesAndKeepTheirNamespace) {
  // Path parts carry no prefix: "video" finds p:video and "width" finds q:width.
  load("<p:r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><p:video q:width=\"1\"/></p:r>");
  EXPECT_EQ(getString(file(), "video/width"), "1");
  ASSERT_EQ(QVL_SetString(file(), x("video/width"), x("2")), 0);
  ASSERT_EQ(QVL_SetString(file(), x("video/depth"), x("3")), 0);
  ASSERT_EQ(QVL_SetString(file(), x("audio/rate"), x("4")), 0);
  EXPECT_EQ(getString(file(), "video/width"), "2");
  // The renamed root, the prefixed attribute and new sections keep the parent's
  // namespace; new attributes have none.
  EXPECT_EQ(stream_.bytes(), kDeclaration +
                                 "<p:Quarvel xmlns:p=\"urn:p\" xmlns:q=\"urn:q\">\n"
                                 "  <p:video q:width=\"2\" depth=\"3\"/>\n  <p:audio rate=\"4\"/>\n"
                                 "</p:Quarvel>\n");
  reopen();
  EXPECT_EQ(getString(file(), "video/width"), "2");
}

// Every text XML can carry comes back byte for byte after a reopen.
TEST_F(Values, TextsReadBackUnchangedAfterReopening) {
  // A parser turns raw tabs and line breaks in attribute values into spaces, so those texts return
  // intact only if they are stored as character references.
  const std::string texts[] = {
      "",
      "plain",
      "tab\there",
      "line\nfeed",
      "carriage\rreturn\r\n",
      "  leading and trailing  ",
      "<markup> & \"quotes\" 'apostrophes' ]]>",
      "&amp; is not decoded twice",
      "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",  // été € 🎮
      "\xef\xbf\xbd",                                     // U+FFFD
  };
  int i = 0;
  for (const std::string& text : texts) {
    // The counter gives each text its own key, t/v0 to t/v9, so none overwrites another before the
    // reopen.
    ASSERT_EQ(QVL_SetString(file(), x("t/v" + std::to_string(i++)), x(text)), 0) << text;
  }
  reopen();
  // Restarts the count so that each text meets the key it was stored under.
  i = 0;
  for (const std::string& text : texts) {
    EXPECT_EQ(getString(file(), "t/v" + std::to_string(i++)), text);
  }
}

TEST_F(Values, TextsThatCannotReadBackAreRefused) {
  ASSERT_EQ(QVL_SetString(file(), x("kept"), x("old")), 0);
  const std::string before = stream_.bytes();
  const std::string refused[] = {
      "\x01",              // XML 1.0 forbids it; libxml2 would drop it
      "a\x1f",             // another control character
      "\xef\xbf\xbe",      // U+FFFE
      "\xff",              // not UTF-8
      "\xc3",              // cut short
      "\xc0\xaf",          // overlong
      "\xed\xa0\x80",      // a surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
  };
  // Each text is tried on a key that holds a value and on a path that does not exist, since a
  // refusal must neither overwrite nor create.
  for (const std::string& text : refused) {
    // PrintToString escapes the bytes, which could not be printed as they are.
    EXPECT_EQ(QVL_SetString(file(), x("kept"), x(text)), -1) << testing::PrintToString(text);
    EXPECT_EQ(QVL_SetString(file(), x("fresh/key"), x(text)), -1);
  }
  EXPECT_EQ(stream_.bytes(), before);
  EXPECT_EQ(getString(file(), "kept"), "old");
  // The refused sets created nothing: the next write shows no "fresh" element.
  ASSERT_EQ(QVL_SetString(file(), x("kept"), x("new")), 0);
  EXPECT_EQ(stream_.bytes(), kDeclaration + "<Quarvel kept=\"new\"/>\n");
}

TEST_F(Values, ElementsAndWrappersAreReusedAcrossCalls) {
  // Each round sets s/a and then reads s/b, so a call that failed to find the existing nodes would
  // leave more than one s or b behind.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(QVL_SetInteger(file(), x("s/a"), i), 0);
    ASSERT_EQ(getString(file(), "s/b"), "");
  }
  // The b element was added by the first read and went out with the next set; a holds 2 from the
  // last round.
  EXPECT_EQ(stream_.bytes(),
            kDeclaration + "<Quarvel>\n  <s a=\"2\">\n    <b/>\n  </s>\n</Quarvel>\n");
}

}  // namespace

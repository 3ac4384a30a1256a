// Saves: a shorter document stays readable, a failed save is reported and
// leaves the last complete document, and the next save writes everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

// Opens a fresh handle on what the stream holds, and reads key.
std::optional<std::string> reopenAndRead(TestStream& stream, const std::string& key) {
  TestStream copy(stream.bytes());
  FilePtr file = open(copy.rw());
  if (!file) return std::nullopt;
  return getString(file.get(), key);
}

TEST(Save, AShorterDocumentIsPaddedWithBlanksToTheOldLength) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_EQ(QVL_SetString(file.get(), x("name"), x("a long value")), 0);
  const std::size_t longest = stream.bytes().size();
  ASSERT_EQ(QVL_SetString(file.get(), x("name"), x("short")), 0);
  const std::string document = kDeclaration + "<Quarvel name=\"short\"/>\n";
  EXPECT_EQ(stream.bytes(), document + std::string(longest - document.size(), ' '));
  EXPECT_EQ(reopenAndRead(stream, "name"), "short");
  // Growing again writes exactly the serializer's bytes over the padding.
  ASSERT_EQ(QVL_SetString(file.get(), x("name"), x("a much longer value than before")), 0);
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel name=\"a much longer value than before\"/>\n");
}

TEST(Save, ALongerRootNameReplacedAtOpenLeavesOneDocument) {
  const std::string stored = kDeclaration + "<configuration-of-the-game a=\"1\"/>\n";
  TestStream stream(stored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string document = kDeclaration + "<Quarvel a=\"1\"/>\n";
  EXPECT_EQ(stream.bytes(), document + std::string(stored.size() - document.size(), ' '));
  EXPECT_EQ(reopenAndRead(stream, "a"), "1");
}

struct Fault {
  const char* name;
  void (*apply)(TestStream&, std::size_t size);
};

// Each fault fails the save of a document of the given size.
const Fault kFaults[] = {
    {"short write", [](TestStream& s, std::size_t size) { s.writeLimit = size / 2; }},
    {"write error midway",
     [](TestStream& s, std::size_t size) {
       s.writeLimit = size / 2;
       s.writeErrorAtLimit = true;
     }},
    {"write error at once", [](TestStream& s, std::size_t) { s.refuseWrites = true; }},
    {"nothing taken", [](TestStream& s, std::size_t) { s.writeLimit = 0; }},
    {"seek refused", [](TestStream& s, std::size_t) { s.refuseSeeks = true; }},
    {"block too small", [](TestStream& s, std::size_t size) { s.capacity = size - 1; }},
};

TEST(Save, AFailedSaveIsReportedAndTheLastCompleteDocumentStays) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    TestStream stream;
    FilePtr file = open(stream.rw());
    ASSERT_EQ(QVL_SetString(file.get(), x("kept"), x("old")), 0);
    const std::string before = stream.bytes();
    const std::string after =
        kDeclaration + "<Quarvel kept=\"old\" added=\"a value that grows the document\"/>\n";
    fault.apply(stream, after.size());
    EXPECT_EQ(QVL_SetString(file.get(), x("added"), x("a value that grows the document")), -1);
    const std::string& bytes = stream.bytes();
    // The previous document, then only blanks over whatever the failed write reached.
    ASSERT_GE(bytes.size(), before.size());
    EXPECT_EQ(bytes.substr(0, before.size()), before);
    EXPECT_EQ(bytes.find_first_not_of(' ', before.size()), std::string::npos);
    EXPECT_EQ(reopenAndRead(stream, "kept"), "old");
    EXPECT_EQ(reopenAndRead(stream, "added"), "");
    // The value stays in memory, and the next save once the fault is gone writes it.
    EXPECT_EQ(getString(file.get(), "added"), "a value that grows the document");
  }
}

TEST(Save, TheNextSaveAfterAFaultWritesEveryAcceptedValue) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    TestStream stream;
    FilePtr file = open(stream.rw());
    ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 1), 0);
    fault.apply(stream, stream.bytes().size() + 2);
    EXPECT_EQ(QVL_SetInteger(file.get(), x("b"), 2), -1);
    stream.capacity = stream.writeLimit = std::string::npos;
    stream.refuseWrites = stream.refuseSeeks = stream.writeErrorAtLimit = false;
    ASSERT_EQ(QVL_SetInteger(file.get(), x("c"), 3), 0);
    EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel a=\"1\" b=\"2\" c=\"3\"/>\n");
  }
}

TEST(Save, AFullSdlMemoryBlockKeepsItsLastDocument) {
  std::vector<char> block(120, '\0');
  SDL_RWops* rw = SDL_RWFromMem(block.data(), static_cast<int>(block.size()));
  FilePtr file = open(rw);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetString(file.get(), x("a"), x("fits")), 0);
  const std::string fits = kDeclaration + "<Quarvel a=\"fits\"/>\n";
  ASSERT_EQ(std::string(block.data()), fits);
  EXPECT_EQ(QVL_SetString(file.get(), x("b"), x(std::string(200, 'b'))), -1);
  // The old document again, blanks to the end of the block.
  EXPECT_EQ(std::string(block.data(), block.size()),
            fits + std::string(block.size() - fits.size(), ' '));
  file.reset();
  SDL_RWseek(rw, 0, RW_SEEK_SET);
  file = open(rw);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "a"), "fits");
  file.reset();
  SDL_RWclose(rw);
}

TEST(Save, AFailedFirstWriteOfANewDocumentLeavesTheStreamEmpty) {
  TestStream stream;
  stream.writeLimit = 10;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  // Blanks only: the stream still counts as empty.
  EXPECT_EQ(stream.bytes(), std::string(10, ' '));
  stream.writeLimit = std::string::npos;
  ASSERT_EQ(QVL_SetInteger(file.get(), x("n"), 1), 0);
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel n=\"1\"/>\n");
}

TEST(Save, AFailedWriteAtOpenPutsTheDocumentThatWasReadBack) {
  const std::string stored = "<r a=\"1\"/>";
  TestStream stream(stored);
  stream.writeLimit = 5;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.bytes(), stored);
}

// libxml2 refuses to read some documents past ten million bytes; a value that
// would make the document one of them is refused like any other.
TEST(Save, AValueThatWouldMakeTheDocumentUnreadableIsRefused) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_EQ(QVL_SetString(file.get(), x("small"), x("kept")), 0);
  const std::string before = stream.bytes();
  EXPECT_EQ(QVL_SetString(file.get(), x("huge"), x(std::string(10000000, 'h'))), -1);
  EXPECT_EQ(QVL_SetString(file.get(), x("small"), x(std::string(10000000, 'h'))), -1);
  EXPECT_EQ(stream.bytes(), before);
  EXPECT_EQ(getString(file.get(), "small"), "kept");
  ASSERT_EQ(QVL_SetString(file.get(), x("other"), x("1")), 0);
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel small=\"kept\" other=\"1\"/>\n");
}

TEST(Save, LargeValuesThatReadBackAreAccepted) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  const std::string large(9000000, 'l');
  ASSERT_EQ(QVL_SetString(file.get(), x("large"), x(large)), 0);
  EXPECT_EQ(reopenAndRead(stream, "large"), large);
}

}  // namespace

namespace {

// Some libxml2 releases write declarations of an internal subset in a form
// they cannot read back (2.9.14 unescapes an attribute default). A save never
// leaves such a document: either it is refused with nothing written, or what
// it wrote opens again with the value.
TEST(Save, ADocumentThatWouldNotReadBackIsNeverWritten) {
  const std::string stored =
      "<!DOCTYPE foo [<!ATTLIST foo bar CDATA \"&lt;&gt;&quot;\">]>\n<foo a=\"1\"/>\n";
  TestStream stream(stored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string opened = stream.bytes();
  if (QVL_SetString(file.get(), x("a"), x("2")) != 0) {
    EXPECT_EQ(stream.bytes(), opened);
    EXPECT_EQ(getString(file.get(), "a"), "1");  // the change was taken back
    return;
  }
  file.reset();
  file = open(stream.rw());
  ASSERT_NE(file, nullptr) << stream.bytes();
  EXPECT_EQ(getString(file.get(), "a"), "2");
}

// libxml2 reads an attribute its document type declares as tokens with the
// spaces collapsed: a set of a value that would not read back exactly is
// refused and taken back, with nothing written; one that would is stored.
TEST(Save, AValueTheDocumentTypeWouldChangeOnReadingIsRefused) {
  const std::string stored =
      "<!DOCTYPE Quarvel [<!ATTLIST video w NMTOKENS #IMPLIED>"
      "<!ATTLIST Quarvel n NMTOKEN #IMPLIED>]>\n<Quarvel/>\n";
  TestStream stream(stored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string opened = stream.bytes();
  const std::pair<const char*, const char*> refused[] = {
      {"video/w", " a  b "}, {"video/w", "a  b"}, {"n", " x"}, {"n", "x "}};
  for (const auto& [key, value] : refused) {
    SCOPED_TRACE(value);
    EXPECT_EQ(QVL_SetString(file.get(), x(key), x(value)), -1);
    EXPECT_EQ(stream.bytes(), opened);
    EXPECT_EQ(QVL_Exists(file.get(), x(key)), 0);
  }
  ASSERT_EQ(QVL_SetString(file.get(), x("video/w"), x("a b")), 0);
  ASSERT_EQ(QVL_SetString(file.get(), x("video/h"), x(" a  b ")), 0);  // not declared: CDATA
  ASSERT_EQ(QVL_SetInteger(file.get(), x("n"), -5), 0);
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "video/w"), "a b");
  EXPECT_EQ(getString(file.get(), "video/h"), " a  b ");
  EXPECT_EQ(getString(file.get(), "n"), "-5");
}

// A refused set takes back the sections its walk made, not only its value:
// the next sets store what a handle that never tried it stores.
TEST(Save, ARefusedSetLeavesNoSectionBehind) {
  const std::string stored =
      "<!DOCTYPE Quarvel [<!ATTLIST c w NMTOKENS #IMPLIED>]>\n<Quarvel>\n  <a "
      "k=\"1\"/>\n</Quarvel>\n";
  TestStream tried(stored);
  TestStream untried(stored);
  FilePtr file = open(tried.rw());
  FilePtr fresh = open(untried.rw());
  ASSERT_NE(file, nullptr);
  ASSERT_NE(fresh, nullptr);
  const std::string opened = tried.bytes();
  for (const char* key : {"x/y/c/w", "a/b/c/w", "a/c/w"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(QVL_SetString(file.get(), x(key), x(" a  b ")), -1);
    EXPECT_EQ(tried.bytes(), opened);
    EXPECT_EQ(QVL_Exists(file.get(), x("x")), 0);
    EXPECT_EQ(QVL_Exists(file.get(), x("a/b")), 0);
    EXPECT_EQ(QVL_Exists(file.get(), x("a/c")), 0);
  }
  // Nothing left in memory to save: a removal of a missing key saves nothing.
  EXPECT_EQ(QVL_Remove(file.get(), x("missing")), 0);
  EXPECT_EQ(tried.bytes(), opened);
  for (FilePtr* handle : {&file, &fresh}) {
    ASSERT_EQ(QVL_SetString(handle->get(), x("a/b/v"), x("1")), 0);
    ASSERT_EQ(QVL_SetString(handle->get(), x("z"), x("2")), 0);
  }
  EXPECT_EQ(tried.bytes(), untried.bytes());
}

}  // namespace

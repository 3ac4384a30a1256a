// Nothing is printed, the program's libxml2 handlers are left alone, and
// hostile documents stay harmless.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "captured_output.h"
#include "helpers.h"
#include "test_stream.h"

namespace {

// Feeds malformed, oversized or file-referencing documents to the library through in-memory
// streams, then checks both what the calls return and which bytes the stream holds afterwards. The
// two Quiet tests share exerciseFailures as their source of errors: one watches the captured
// output, the other counts handler calls in these counters. The handlers ignore their context
// argument, so the counts live in globals, and a test that reads them has to zero them first. The
// Hostile tests each build their own document.
int genericReports = 0;
int structuredReports = 0;
void countGeneric(void*, const char*, ...) { ++genericReports; }
#if LIBXML_VERSION >= 21200
// The error parameter is const from libxml2 2.12 on; the signature has to match the library's
// handler type to be installed and compared.
void countStructured(void*, const xmlError*) { ++structuredReports; }
#else
void countStructured(void*, xmlErrorPtr) { ++structuredReports; }
#endif

// Runs bad input through every function.
void exerciseFailures() {
  for (const char* content : {"<unclosed", "<a>&undefined;</a>", "\xff\xfe", "<a b='<'/>"}) {
    TestStream stream(content);
    EXPECT_EQ(QVL_LoadRW(stream.rw()), nullptr);
  }
  TestStream stream("<r/>");
  FilePtr file = open(stream.rw());
  // A failed ASSERT returns from this helper only, so the calling test still goes on to its own
  // checks.
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(QVL_SetString(file.get(), x("a"), x("\xff\x01")), -1);
  EXPECT_EQ(QVL_SetString(file.get(), x("p:a"), x("v")), -1);
  EXPECT_EQ(QVL_GetString(file.get(), x("//")), nullptr);
  // Key and value are acceptable this time, so the failure has to come from the refused write.
  stream.refuseWrites = true;
  EXPECT_EQ(QVL_SetInteger(file.get(), x("a"), 1), -1);
}

TEST(Quiet, NothingIsPrintedForAnyFailure) {
  CapturedOutput output;
  exerciseFailures();
  EXPECT_EQ(output.text(), "");
}

TEST(Quiet, TheProgramsHandlersAreNotCalledAndStayInstalled) {
  int genericContext = 0, structuredContext = 0;
  // The addresses of two locals serve as contexts, so the pointer comparisons below show that
  // exactly these registrations survived.
  xmlSetGenericErrorFunc(&genericContext, countGeneric);
  xmlSetStructuredErrorFunc(&structuredContext, countStructured);
  genericReports = structuredReports = 0;
  exerciseFailures();
  EXPECT_EQ(genericReports, 0);
  EXPECT_EQ(structuredReports, 0);
  EXPECT_EQ(xmlGenericError, countGeneric);
  EXPECT_EQ(xmlGenericErrorContext, &genericContext);
  EXPECT_EQ(xmlStructuredError, countStructured);
  EXPECT_EQ(xmlStructuredErrorContext, &structuredContext);
  // libxml2 still reports to them outside the library's calls.
  xmlDocPtr doc = xmlReadMemory("<bad", 4, nullptr, nullptr, 0);
  EXPECT_EQ(doc, nullptr);
  // The sum accepts a report through either handler.
  EXPECT_GT(structuredReports + genericReports, 0);
  // The contexts are locals of this test, so the handlers must be gone before it returns.
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(Hostile, AnEntityExpansionBombFailsToLoadAndIsLeftAlone) {
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE bomb [\n <!ENTITY e0 \"boom\">\n";
  for (int i = 1; i < 10; ++i) {
    bomb += " <!ENTITY e" + std::to_string(i) + " \"";
    // Each entity names the previous one ten times: e1 is 10 copies of "boom", e9 is 10^9, about 4
    // GB from under a kilobyte of source.
    for (int j = 0; j < 10; ++j) bomb += "&e" + std::to_string(i - 1) + ";";
    bomb += "\">\n";
  }
  for (const char* body : {"<bomb>&e9;</bomb>", "<bomb v=\"&e9;\"/>"}) {
    const std::string content = bomb + "]>\n" + body;
    TestStream stream(content);
    EXPECT_EQ(QVL_LoadRW(stream.rw()), nullptr) << body;
    EXPECT_EQ(stream.bytes(), content);
  }
}

// However a release's own checks judge them, the parser makes a bounded
// number of entity lookups: a document that needs more is refused, one that
// needs a few thousand opens.
TEST(Hostile, EntityLookupsAreBounded) {
  // The three bytes of "&e;" become the single byte "v", so expansion shrinks the text and only
  // the number of lookups can cause the refusal.
  const std::string subset = "<!DOCTYPE r [<!ENTITY e \"v\">]>\n";
  auto withReferences = [&](int count) {
    std::string content = subset + "<r><x>";
    for (int i = 0; i < count; ++i) content += "&e;";
    return content + "</x></r>";
  };
  const std::string many = withReferences(150000);
  TestStream refused(many);
  EXPECT_EQ(QVL_LoadRW(refused.rw()), nullptr);
  EXPECT_EQ(refused.bytes(), many);
  TestStream opened(withReferences(5000));
  FilePtr file = open(opened.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "x"), std::string(5000, 'v'));
}

TEST(Hostile, AnExternalEntityNeverReadsAFile) {
  // mkstemp writes the final name over the X's, so this must be a writable array.
  char path[] = "/tmp/quarvel-secret-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "SECRET", 6), 6);
  close(fd);
  const std::string content = std::string("<!DOCTYPE r [<!ENTITY secret SYSTEM \"file://") + path +
                              "\">]>\n<r><leak>&secret;</leak></r>";
  TestStream stream(content);
  FilePtr file = open(stream.rw());
  // A refused load passes too; if it opens, the reference must read as empty and stay unexpanded
  // in the stream.
  if (file) {
    EXPECT_EQ(getString(file.get(), "leak"), "");
    EXPECT_EQ(stream.bytes().find("SECRET"), std::string::npos);
    EXPECT_NE(stream.bytes().find("&secret;"), std::string::npos);
  }
  file.reset();
  std::remove(path);
}

TEST(Hostile, AnExternalDtdIsNotLoaded) {
  char path[] = "/tmp/quarvel-dtd-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Had the DTD been loaded, this default would make "injected" read as "from the dtd" instead of
  // empty.
  const std::string dtd = "<!ATTLIST r injected CDATA \"from the dtd\">";
  ASSERT_EQ(write(fd, dtd.data(), dtd.size()), static_cast<ssize_t>(dtd.size()));
  close(fd);
  TestStream stream(std::string("<!DOCTYPE r SYSTEM \"file://") + path + "\"><r/>");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "injected"), "");
  std::remove(path);
}

TEST(Hostile, InternalEntitiesAreKeptAsReferences) {
  TestStream stream(
      "<!DOCTYPE r [<!ENTITY who \"world\">]><r><greeting>hello &who;</greeting></r>");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "greeting"), "hello world");
  // No setter has run, yet the stream is already rewritten: the root is now Quarvel while the
  // DOCTYPE still says r, and the reference stays although the value read above was expanded.
  EXPECT_EQ(stream.bytes(), kDeclaration +
                                "<!DOCTYPE r [\n<!ENTITY who \"world\">\n]>\n"
                                "<Quarvel>\n  <greeting>hello &who;</greeting>\n</Quarvel>\n");
}

}  // namespace

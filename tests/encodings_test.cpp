// Documents in the encodings hand-edited files come in are read in the
// encoding their byte order mark or declaration gives, and saved as UTF-8.
#include <gtest/gtest.h>
#include <libxml/xmlversion.h>

#include <string>

#include "helpers.h"
#include "test_stream.h"

namespace {

// UTF-16 of an ASCII or Latin-1 text, in the given byte order, with a BOM.
std::string utf16(const std::string& latin1, bool bigEndian) {
  std::string out = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char c : latin1) {
    const char units[2] = {c, '\0'};
    out += bigEndian ? std::string{units[1], units[0]} : std::string{units[0], units[1]};
  }
  return out;
}

struct Encoded {
  const char* name;
  std::string content;
  std::string value;  // of "name", in UTF-8
  bool builtIn;       // every libxml2 reads it without iconv or ICU
};

#ifdef LIBXML_ICONV_ENABLED
constexpr bool kOnlyBuiltIn = false;
#elif defined(LIBXML_ICU_ENABLED)
constexpr bool kOnlyBuiltIn = false;
#else
constexpr bool kOnlyBuiltIn = true;
#endif

TEST(Encodings, DocumentsInOtherEncodingsOpenReadTakeASetAndReopen) {
  const Encoded documents[] = {
      {"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r name=\"Caf\xe9 cr\xe8me\"/>\n",
       "Caf\xc3\xa9 cr\xc3\xa8me", true},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<r name=\"5 \x80\"/>\n",
       "5 \xe2\x82\xac", false},
      {"KOI8-R", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<r name=\"\xf0\xd2\xc9\"/>\n",
       "\xd0\x9f\xd1\x80\xd0\xb8", false},
      {"UTF-16LE with BOM",
       utf16("<r name=\"Gr\xfc\xdf"
             "e\"/>\n",
             false),
       "Gr\xc3\xbc\xc3\x9f"
       "e",
       true},
      {"UTF-16BE with BOM", utf16("<?xml version=\"1.0\"?><r name=\"\xe9t\xe9\"/>", true),
       "\xc3\xa9t\xc3\xa9", true},
      {"UTF-8 with BOM", "\xef\xbb\xbf<r name=\"\xc3\xa9\"/>", "\xc3\xa9", true},
  };
  for (const Encoded& document : documents) {
    SCOPED_TRACE(document.name);
    TestStream stream(document.content);
    FilePtr file = open(stream.rw());
    if (kOnlyBuiltIn && !document.builtIn && !file) {
      // A libxml2 without converters may lack this one: refused, left alone.
      EXPECT_EQ(stream.bytes(), document.content);
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(getString(file.get(), "name"), document.value);
    ASSERT_EQ(QVL_SetString(file.get(), x("other"), x("\xc3\xa5")), 0);
    // Saved as UTF-8, padded over the longer content that was read.
    std::string expected =
        kDeclaration + "<Quarvel name=\"" + document.value + "\" other=\"\xc3\xa5\"/>\n";
    if (expected.size() < document.content.size())
      expected.append(document.content.size() - expected.size(), ' ');
    EXPECT_EQ(stream.bytes(), expected);
    file.reset();
    file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(getString(file.get(), "name"), document.value);
    EXPECT_EQ(getString(file.get(), "other"), "\xc3\xa5");
  }
}

// A zero byte inside UTF-16 text is half of a code unit, not the end of the
// content; only a zero code unit, on a unit boundary, ends it.
TEST(Encodings, OnlyAZeroCodeUnitEndsUtf16Content) {
  // "x" then U+0100: 78 00 00 01, a zero pair across a unit boundary.
  const std::string text = utf16("<r a=\"x", false) + std::string("\0\x01", 2) +
                           utf16("\"/>", false).substr(2) + std::string(2, '\0') +
                           "anything after the end";
  TestStream stream(text);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "a"), "x\xc4\x80");
}

}  // namespace

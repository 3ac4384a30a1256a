// Documents with entities: those whose references, expanded, would exceed the
// bound or loop are refused at open and left alone; those with a few small
// entities open, and a read gives the expanded text. Each case is named in the
// output before it runs, so that one that hangs, which ctest's timeout ends,
// is known.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUARVEL_FIXTURES) + "/entities/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string repeated(const std::string& text, int count) {
  std::string result;
  result.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// One entity of size bytes referenced count times, in an element's text or in
// an attribute; padding bytes of plain text before, in another value (libxml2
// 2.12 and later measure the references against the bytes read so far).
std::string flat(std::size_t size, int count, bool inAttribute, std::size_t padding = 0) {
  std::string text = "<!DOCTYPE d [<!ENTITY e \"" + std::string(size, 'x') + "\">]>\n<d><p>" +
                     std::string(padding, 'p') + "</p>";
  const std::string references = repeated("&e;", count);
  return text + (inAttribute ? "<v v=\"" + references + "\"/>" : "<v>" + references + "</v>") +
         "</d>\n";
}

// One entity of size bytes referenced count times in text, and padding bytes
// of a comment after the references: libxml2 2.12 and later, measuring as
// they read, see the references before the bytes that bound them.
std::string referencesFirst(std::size_t size, int count, std::size_t padding) {
  return "<!DOCTYPE d [<!ENTITY e \"" + std::string(size, 'x') + "\">]>\n<d><v>" +
         repeated("&e;", count) + "</v><!--" + std::string(padding, 'p') + "--></d>\n";
}

struct Case {
  std::string name;
  std::string content;
  // The values a read must give, by key; none when the document is refused.
  std::optional<std::map<std::string, std::string>> reads;
  // Why the library refuses it, the same on every release (whatever
  // libxml2's own checks would have said).
  std::string why = {};
};

// A chain of entities count deep, e0 referring to e1 and so on to the last,
// whose text is "x"; e0 referred to in text or in an attribute.
std::string chain(int count, bool inAttribute) {
  std::string text = "<!DOCTYPE d [\n";
  for (int i = 0; i + 1 < count; ++i)
    text += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i + 1) + ";\">\n";
  text += "<!ENTITY e" + std::to_string(count - 1) + " \"x\">\n]>\n";
  return text + (inAttribute ? "<d v=\"&e0;\"/>\n" : "<d><v>&e0;</v></d>\n");
}

const std::string kData = "some internal data";
const std::string kFiveTimes = "entities expand to more than 5 times the document";
const std::string kTenMillion = "entities expand to more than 10000000 bytes";

std::vector<Case> cases() {
  using Reads = std::map<std::string, std::string>;
  std::vector<Case> list = {
      // Flat bombs: one entity, many references.
      {"bomb_text.xml", fixture("bomb_text.xml"), std::nullopt, kFiveTimes},
      {"bomb_attribute.xml", fixture("bomb_attribute.xml"), std::nullopt, kFiveTimes},
      {"100 KB, 5000 times, in text", flat(100000, 5000, false), std::nullopt, kTenMillion},
      {"100 KB, 5000 times, in an attribute", flat(100000, 5000, true), std::nullopt, kTenMillion},
      // Nested: ten levels of ten, of "ha" and of nothing (whose references
      // cost a walk each).
      {"laughs_text.xml", fixture("laughs_text.xml"), std::nullopt,
       "entity \"l9\" nests entities 10 deep (at most 8)"},
      {"laughs_attribute.xml", fixture("laughs_attribute.xml"), std::nullopt,
       "entity \"l9\" nests entities 10 deep (at most 8)"},
      {"laughs_empty.xml", fixture("laughs_empty.xml"), std::nullopt, kTenMillion},
      {"empty_many_attribute.xml", fixture("empty_many_attribute.xml"), std::nullopt, kFiveTimes},
      // Loops, direct and through others, in text, attributes and attribute
      // defaults, and one no value uses.
      {"loop_self_text.xml", fixture("loop_self_text.xml"), std::nullopt,
       "entity \"a\" refers to itself"},
      {"loop_self_attribute.xml", fixture("loop_self_attribute.xml"), std::nullopt,
       "entity \"a\" refers to itself"},
      {"loop_indirect_text.xml", fixture("loop_indirect_text.xml"), std::nullopt,
       "entity \"c\" refers to itself through \"a\""},
      {"loop_indirect_attribute.xml", fixture("loop_indirect_attribute.xml"), std::nullopt,
       "entity \"b\" refers to itself through \"a\""},
      {"loop_attribute.xml", fixture("loop_attribute.xml"), std::nullopt,
       "entity \"b\" refers to itself through \"a\""},
      {"loop_default.xml", fixture("loop_default.xml"), std::nullopt,
       "entity \"b\" refers to itself through \"a\""},
      {"loop_unused.xml", fixture("loop_unused.xml"), std::nullopt,
       "entity \"b\" refers to itself through \"a\""},
      // The first million bytes are allowed whatever the document's size;
      // past them, five times the document.
      {"900 KB from 100 KB, in text", flat(100000, 9, false),
       Reads{{"v", std::string(900000, 'x')}}},
      {"900 KB from 100 KB, in an attribute", flat(100000, 9, true),
       Reads{{"v/v", std::string(900000, 'x')}}},
      {"1.1 MB from 100 KB", flat(100000, 11, true), std::nullopt, kFiveTimes},
      {"2 MB from 500 KB", flat(100000, 20, false, 400000),
       Reads{{"v", std::string(2000000, 'x')}}},
      {"2.6 MB from 500 KB", flat(100000, 26, false, 400000), std::nullopt, kFiveTimes},
      // Never more than ten million bytes, however large the document.
      {"9 MB from 3 MB", flat(1000000, 9, true, 2000000),
       Reads{{"v/v", std::string(9000000, 'x')}}},
      {"11 MB from 3 MB", flat(1000000, 11, true, 2000000), std::nullopt, kTenMillion},
      // A few small entities, nested, with markup, CDATA, comments and
      // character references; in attribute values their white space is read
      // as spaces (but for a character reference in the entity's text), and
      // spaces collapse where the document type declares tokens.
      {"small.xml", fixture("small.xml"),
       Reads{{"who", "Hello, Ann!"},
             {"sign", "&<"},
             {"lines", "one two\nthree four"},
             {"player", "Hello, Ann!"},
             {"text", "bold & <raw &name;>"},
             {"literal", "&quoted;"},
             {"list/items", "a b c"}}},
      {"nested_text.xml", fixture("nested_text.xml"), Reads{{"v", repeated(kData, 3600)}}},
      {"nested_attribute.xml", fixture("nested_attribute.xml"),
       Reads{{"v", repeated(kData, 3600)}}},
      // References first: 1 012 020 bytes from 220 384, within the bounds.
      {"1 MB from 220 KB, the references first", referencesFirst(990, 1002, 218000),
       Reads{{"v", repeated(std::string(990, 'x'), 1002)}}},
      {"5.1 MB from 1 MB, the references first", referencesFirst(990, 5100, 1000000), std::nullopt,
       kFiveTimes},
      // Entities nest at most eight deep, in text and in attributes alike;
      // a long chain is no loop.
      {"8 deep, in text", chain(8, false), Reads{{"v", "x"}}},
      {"8 deep, in an attribute", chain(8, true), Reads{{"v", "x"}}},
      {"9 deep, in text", chain(9, false), std::nullopt,
       "entity \"e0\" nests entities 9 deep (at most 8)"},
      {"9 deep, in an attribute", chain(9, true), std::nullopt,
       "entity \"e0\" nests entities 9 deep (at most 8)"},
      {"a chain of 30 000", chain(30000, false), std::nullopt,
       "entity \"e0\" nests entities 30000 deep (at most 8)"},
      // At most 100 000 lookups, in text or split with an attribute.
      {"100 000 references in 600 KB",
       "<!DOCTYPE d [<!ENTITY e \"y\">]>\n<d><v>" + repeated("&e; z ", 100000) + "</v></d>\n",
       std::nullopt, "more than 100000 entity references"},
      {"100 000 references, half in an attribute",
       "<!DOCTYPE d [<!ENTITY e \"y\">]>\n<d v=\"" + repeated("&e; z ", 50000) + "\"><v>" +
           repeated("&e; z ", 50000) + "</v></d>\n",
       std::nullopt, "more than 100000 entity references"},
  };
  return list;
}

// What an open and the reads of a case gave.
struct Outcome {
  bool opened = false;
  bool untouched = false;  // nothing written, the bytes as they were
  std::string error;       // the text of a refused open
  std::map<std::string, std::optional<std::string>> reads;
};

Outcome run(const Case& each) {
  Outcome outcome;
  TestStream stream(each.content);
  FilePtr file = open(stream.rw());
  outcome.opened = file != nullptr;
  if (!file) outcome.error = QVL_GetError();
  outcome.untouched = stream.writes == 0 && stream.bytes() == each.content;
  if (file && each.reads) {
    for (const auto& [key, value] : *each.reads) outcome.reads[key] = getString(file.get(), key);
  }
  return outcome;
}

TEST(Entities, BombsAndLoopsAreRefusedAtOpenAndSmallEntitiesRead) {
  for (const Case& each : cases()) {
    SCOPED_TRACE(each.name);
    ASSERT_FALSE(each.content.empty());
    std::printf("case %s\n", each.name.c_str());
    std::fflush(stdout);
    const Outcome outcome = run(each);
    if (!each.reads) {
      EXPECT_FALSE(outcome.opened);
      EXPECT_TRUE(outcome.untouched);
      EXPECT_EQ(outcome.error, each.why);
      continue;
    }
    ASSERT_TRUE(outcome.opened);
    for (const auto& [key, value] : *each.reads) {
      SCOPED_TRACE(key);
      const std::optional<std::string>& read = outcome.reads.at(key);
      ASSERT_TRUE(read);
      // Texts of megabytes: compared without printing them.
      EXPECT_TRUE(*read == value) << "read " << read->size() << " bytes, expected " << value.size();
    }
  }
}

// A change that leaves the references outgrowing the smaller document is
// refused: the file would not open again.
TEST(Entities, ASaveThatWouldNotOpenAgainIsRefused) {
  // 2 MB from 500 KB; without its 400 KB value the document is 100 KB.
  const std::string content = flat(100000, 20, false, 400000);
  TestStream stream(content);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string opened = stream.bytes();
  EXPECT_EQ(QVL_Remove(file.get(), x("p")), -1);
  EXPECT_EQ(stream.bytes(), opened);
}

// Parameter entities nested in the document type count against the same
// budget of references: 2.12 expanded these 24 levels for seconds and opened
// the document. (Releases that stop them sooner say so in their own words.)
TEST(Entities, NestedParameterEntitiesAreBoundedToo) {
  std::string content = "<!DOCTYPE r [\n  <!ENTITY % pe1 \"<!---->\">\n";
  for (int level = 2; level <= 24; ++level) {
    const std::string below = "&#37;pe" + std::to_string(level - 1) + ";";
    content +=
        "  <!ENTITY % pe" + std::to_string(level) + " \"" + below + "<!---->" + below + "\">\n";
  }
  content += "  %pe24;\n]>\n<r/>\n";
  TestStream stream(content);
  const FilePtr file = open(stream.rw());
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(stream.writes, 0);
  EXPECT_EQ(stream.bytes(), content);
  EXPECT_STRNE(QVL_GetError(), "");
}

}  // namespace

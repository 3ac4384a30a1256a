// Configuration-shaped documents written by hand (comments, processing
// instructions, a DOCTYPE with entities, namespaces, mixed content, CDATA, a
// byte order mark, CRLF line ends, other root names) opened, changed and
// reopened: everything but the root's name and the values set stays as it was,
// compared in canonical form (C14N with comments).
#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

struct Edit {
  std::string key;
  std::string value;
};

struct Fixture {
  const char* file;
  std::vector<Edit> edits;
  std::vector<Edit> reads;                // values as they read before the edits
  std::vector<std::string> keptVerbatim;  // texts the saved bytes still hold
};

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> list = {
      {"game.xml",
       {{"version", "3"},
        {"video/width", "1024"},
        {"video/fullscreen", "no"},
        {"audio/music/volume", "7.500000e-01"},
        {"credits/by", "someone <else> & co"}},
       {{"video/height", "600"},
        {"credits/by", "Example & Sons"},
        {"credits", "Made by Example & Sons in 1998, with care."}},
       {"<!DOCTYPE game [", "&studio;", "&year;", "<?launcher profile=\"default\"?>",
        "<!-- the screen -->"}},
      {"namespaced.xml",
       {{"schema", "4"}, {"window/x", "15"}, {"window/new", "n"}, {"paths/path/value", "/tmp"}},
       {{"window/y", "20"}, {"window/title", "Main"}, {"paths/path/name", "home"}},
       {"xmlns:cfg=\"urn:example:config\"", "ui:x=\"15\"", "<cfg:Quarvel", "</cfg:Quarvel>"}},
      {"crlf_bom.xml",
       {{"player/level", "4"}, {"player/name", "Bea\r\nCarl"}},
       {{"script", "if a < b and c > d then go() end"}, {"script/lang", "lua"}},
       {"<![CDATA[if a < b and c > d then go() end]]>"}},
  };
  return list;
}

std::string readFixture(const char* name) {
  std::ifstream in(std::string(QUARVEL_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr int kCanonicalOptions =
    XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

xmlDocPtr parse(const std::string& bytes) {
  return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                       kCanonicalOptions);
}

std::string canonical(xmlDocPtr doc) {
  xmlChar* out = nullptr;
  const int size = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 1, &out);
  std::string text = size >= 0 ? std::string(reinterpret_cast<const char*>(out), size) : "";
  xmlFree(out);
  return text;
}

xmlNodePtr firstChild(xmlNodePtr parent, const std::string& name) {
  for (xmlNodePtr child = parent->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(child->name)) {
      return child;
    }
  }
  return nullptr;
}

// The edit made with libxml2 directly: the first element of each name on the
// way, then the first attribute of that local name, or a new one at the end.
void applyEdit(xmlDocPtr doc, const Edit& edit) {
  xmlNodePtr element = xmlDocGetRootElement(doc);
  std::string rest = edit.key;
  for (std::size_t slash; (slash = rest.find('/')) != std::string::npos;) {
    element = firstChild(element, rest.substr(0, slash));
    ASSERT_NE(element, nullptr) << edit.key;
    rest.erase(0, slash + 1);
  }
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    if (rest == reinterpret_cast<const char*>(attr->name)) {
      xmlSetNsProp(element, attr->ns, attr->name, x(edit.value));
      return;
    }
  }
  xmlNewProp(element, x(rest), x(edit.value));
}

TEST(Documents, ChangedAndReopenedKeepEverythingButTheRootNameAndTheValuesSet) {
  for (const Fixture& fixture : fixtures()) {
    SCOPED_TRACE(fixture.file);
    const std::string original = readFixture(fixture.file);
    ASSERT_FALSE(original.empty());
    TestStream stream(original);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    for (const Edit& read : fixture.reads) EXPECT_EQ(getString(file.get(), read.key), read.value);
    for (const Edit& edit : fixture.edits) {
      ASSERT_EQ(QVL_SetString(file.get(), x(edit.key), x(edit.value)), 0) << edit.key;
    }
    for (const std::string& text : fixture.keptVerbatim) {
      EXPECT_NE(stream.bytes().find(text), std::string::npos) << text;
    }

    xmlDocPtr expected = parse(original);
    ASSERT_NE(expected, nullptr);
    xmlNodeSetName(xmlDocGetRootElement(expected), x("Quarvel"));
    for (const Edit& edit : fixture.edits) applyEdit(expected, edit);
    xmlDocPtr saved = parse(stream.bytes());
    ASSERT_NE(saved, nullptr) << stream.bytes();
    EXPECT_EQ(canonical(saved), canonical(expected));
    xmlFreeDoc(saved);
    xmlFreeDoc(expected);

    // Reopened, the values read back and the document is written back as is.
    file.reset();
    const std::string written = stream.bytes();
    stream.setPosition(0);
    file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    for (const Edit& edit : fixture.edits) EXPECT_EQ(getString(file.get(), edit.key), edit.value);
    EXPECT_EQ(stream.bytes(), written);
  }
}

}  // namespace

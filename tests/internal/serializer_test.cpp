// The library's own serializer against libxml2's xmlSaveFormatFileTo, byte for
// byte, on the libxml2 the tests are built with: documents with each kind of
// node in exact bytes; the ones it must leave to libxml2; the fixtures, the
// load fuzzer's inputs and the documents of a libxml2 source tree's test/
// folder (QUARVEL_LIBXML2_SUITE or the one compiled in), each part a save
// may make again written alone as the whole text holds it; and generated
// documents edited through the element wrappers, where after every edit the
// next save's text (only the changed parts made again) must be the whole
// document's.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "saved_text_check.h"
#include "xml/document.h"
#include "xml/document_test_helper.h"
#include "xml/element.h"
#include "xml/formatted_writer.h"
#include "xml/libxml2_settings.h"

namespace {

namespace fs = std::filesystem;
using quarvel::Document;

std::size_t wholeTexts(const Document& document) {
  return quarvel::DocumentTestHelper::wholeTexts(document);
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files under folder, in path order.
std::vector<fs::path> filesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The content the library reads from a stream holding bytes: up to a NUL.
// A save as the handle makes one: the text made, then handed back to the
// document for the next save.
bool save(Document& document, std::string& text) {
  std::string lent;
  if (!document.serialize(lent, 0)) return false;
  text = lent;
  document.keep(lent);
  return true;
}

std::string contentOf(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// Where two texts part, with a little of each from there.
std::string firstDifference(const std::string& ours, const std::string& theirs) {
  const auto parted = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
  const auto at = static_cast<std::size_t>(parted.first - ours.begin());
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at byte " + std::to_string(at) + ": ours " +
         testing::PrintToString(ours.substr(from, 80)) + ", libxml2's " +
         testing::PrintToString(theirs.substr(from, 80));
}

struct Compared {
  bool covered = false;
  bool same = false;
  std::string difference;
};

// The document by the library's serializer (when it covers it) and by libxml2.
Compared compare(const Document& document) {
  Compared result;
  std::string ours, theirs;
  if (!document.serializeWithLibxml2(theirs, 0)) {
    result.difference = "libxml2 made no text";
    return result;
  }
  result.covered = quarvel::serializeWhole(document.xml(), ours);
  result.same = !result.covered || ours == theirs;
  if (!result.same) result.difference = firstDifference(ours, theirs);
  return result;
}

// A part written alone and the bytes of the whole text from where it lies.
std::string apart(const std::string& whole, std::size_t at, const std::string& alone) {
  return "at byte " + std::to_string(at) + ": alone " +
         testing::PrintToString(alone.substr(0, 80)) + ", in the whole text " +
         testing::PrintToString(whole.substr(at, 80));
}

// Empty when each part a save may make again, written alone, is the bytes the
// whole text of a covered document says it lies at: the root's start tag and
// each of the root's child elements. Else what differs.
std::string partsDifference(const Document& document) {
  const xmlDoc* doc = document.xml();
  std::string whole;
  quarvel::RootSpans spans;
  if (!quarvel::serializeWhole(doc, whole, spans)) return "no whole text";
  const xmlNode* root = quarvel::rootOf(doc);
  std::string alone;
  if (spans.tagEnd == 0) {
    if (root->children) return "no end of the root's start tag";
  } else if (!quarvel::writeStartTag(doc, root, alone) ||
             whole.compare(spans.start, spans.tagEnd - spans.start, alone) != 0) {
    return "the root's start tag " + apart(whole, spans.start, alone);
  }
  std::size_t next = 0;
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (next == spans.children.size() || spans.children[next].element != child)
      return "the spans miss a child element of the root";
    const quarvel::ElementSpan& span = spans.children[next++];
    alone.clear();
    if (!quarvel::writeElement(doc, child, 1, !quarvel::holdsText(root), alone) ||
        whole.compare(span.start, span.end - span.start, alone) != 0)
      return "a child element of the root " + apart(whole, span.start, alone);
  }
  if (next != spans.children.size()) return "spans of elements that are not the root's children";
  return {};
}

// Every document of a collection: those the library opens are compared, and
// the counts of covered and left ones reported.
struct Tally {
  int opened = 0;
  int covered = 0;
  std::vector<std::string> differing;

  void add(const std::string& name, const std::string& content) {
    // Opened as the library opens a configuration, within its entity bounds.
    std::unique_ptr<Document> document = Document::parse(content, name);
    if (!document) return;
    ++opened;
    const Compared compared = compare(*document);
    if (compared.covered) ++covered;
    if (!compared.same) differing.push_back(name + ": " + compared.difference);
    if (compared.covered) {
      const std::string parts = partsDifference(*document);
      if (!parts.empty()) differing.push_back(name + " (parts): " + parts);
    }
    // The save through the kept text takes the same way.
    std::string saved, theirs;
    ASSERT_TRUE(save(*document, saved));
    ASSERT_TRUE(document->serializeWithLibxml2(theirs, 0));
    if (saved != theirs) differing.push_back(name + " (saved): " + firstDifference(saved, theirs));
    // Two values set, as the library's suite test sets them: on the root and
    // on its first child element; only those parts are made again.
    quarvel::AttributeEdit edits[2];
    quarvel::Element& root = document->root();
    ASSERT_NE(root.setAttribute(BAD_CAST "suite", BAD_CAST "a & b", edits[0]), nullptr);
    for (const xmlNode* child = root.node()->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      quarvel::Element& first = root.childElement(reinterpret_cast<const char*>(child->name));
      const xmlAttr* attr = first.node()->properties;
      ASSERT_NE(first.setAttribute(attr ? attr->name : BAD_CAST "suite", BAD_CAST "<v>", edits[1]),
                nullptr);
      break;
    }
    const std::string difference = savedTextDifference(*document);
    if (!difference.empty()) differing.push_back(name + " (edited): " + difference.substr(0, 300));
  }

  void report(const char* what) const {
    std::printf("%s: %d opened, %d by the library's serializer, %d left to libxml2\n", what, opened,
                covered, opened - covered);
    for (const std::string& line : differing) ADD_FAILURE() << line;
  }
};

class Serializer : public testing::Test {
 protected:
  // Each test runs as a call does: libxml2 initialised, its reports nowhere.
  quarvel::CallScope scope;
};

// Documents and the exact bytes libxml2 2.9.14 to 2.15 save of them.
struct Exact {
  const char* what;
  const char* document;
  const char* saved;
};

const Exact kExact[] = {
    {"a new document's declaration and empty root", "<a/>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>\n"},
    {"elements without text indented by two spaces a level", "<a><b><c/><c x='1'/></b><d/></a>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b>\n    <c/>\n    <c x=\"1\"/>\n  "
     "</b>\n  <d/>\n</a>\n"},
    {"no indentation below an element that holds text, however deep",
     "<a><b>t<c><d/></c></b><e><f/></e></a>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b>t<c><d/></c></b>\n  <e>\n    "
     "<f/>\n  </e>\n</a>\n"},
    {"blank text kept as it is, which turns indentation off", "<a>\n <b/>\n</a>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n <b/>\n</a>\n"},
    {"text escaping: < > & and carriage returns; quotes as they are",
     "<a>&lt;&gt;&amp;&#13;\"'\t\n\xc3\xa9</a>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>&lt;&gt;&amp;&#13;\"'\t\n\xc3\xa9</a>\n"},
    {"attribute escaping: also quotes, tabs and line breaks",
     "<a v=\"&lt;&gt;&amp;&quot;'&#9;&#10;&#13;\xe4\xb8\xad\"/>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a v=\"&lt;&gt;&amp;&quot;'&#9;&#10;&#13;"
     "\xe4\xb8\xad\"/>\n"},
    {"CDATA sections as they are", "<a><![CDATA[x]]]]><![CDATA[>y<&\r\n]]></a>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><![CDATA[x]]]]><![CDATA[>y<&\n]]></a>\n"},
    {"comments and processing instructions, indented among elements",
     "<!--top--><?top?><a><!--c--><?p data  here?><b/></a><?after x?>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--top-->\n<?top?>\n<a>\n  <!--c-->\n  <?p "
     "data  here?>\n  <b/>\n</a>\n<?after x?>\n"},
    {"namespaces: declarations first, prefixes kept, the xml prefix undeclared",
     "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\" xml:lang=\"en\"><b p:y=\"2\"/></p:a>",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" "
     "p:x=\"1\" xml:lang=\"en\">\n  <b p:y=\"2\"/>\n</p:a>\n"},
    {"a standalone declaration and another version",
     "<?xml version=\"1.1\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><a>\xe9</a>",
     "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a>\xc3\xa9</a>\n"},
    {"indentation stops growing past 30 levels",
     "<l0><l1><l2><l3><l4><l5><l6><l7><l8><l9><l10><l11><l12><l13><l14><l15><l16><l17><l18>"
     "<l19><l20><l21><l22><l23><l24><l25><l26><l27><l28><l29><l30><l31><l32/></l31></l30></l29>"
     "</l28></l27></l26></l25></l24></l23></l22></l21></l20></l19></l18></l17></l16></l15></l14>"
     "</l13></l12></l11></l10></l9></l8></l7></l6></l5></l4></l3></l2></l1></l0>",
     nullptr},
};

TEST_F(Serializer, WritesEachKindOfNodeAsLibxml2Does) {
  for (const Exact& exact : kExact) {
    SCOPED_TRACE(exact.what);
    std::unique_ptr<Document> document = Document::readBack(exact.document);
    ASSERT_NE(document, nullptr);
    std::string ours;
    ASSERT_TRUE(quarvel::serializeWhole(document->xml(), ours));
    std::string theirs;
    ASSERT_TRUE(document->serializeWithLibxml2(theirs, 0));
    EXPECT_EQ(ours, theirs);
    if (exact.saved) {
      EXPECT_EQ(ours, exact.saved);
    }
  }
  // The deepest levels, spelled out: level 30 and below all take 60 spaces.
  std::unique_ptr<Document> deep = Document::readBack(kExact[std::size(kExact) - 1].document);
  std::string text;
  ASSERT_TRUE(quarvel::serializeWhole(deep->xml(), text));
  EXPECT_NE(text.find("\n" + std::string(58, ' ') + "<l29>\n" + std::string(60, ' ') + "<l30>\n" +
                      std::string(60, ' ') + "<l31>\n" + std::string(60, ' ') + "<l32/>\n" +
                      std::string(60, ' ') + "</l31>\n"),
            std::string::npos)
      << text;
}

// What the serializer leaves to libxml2, and the save still writes libxml2's bytes.
TEST_F(Serializer, LeavesToLibxml2WhatItDoesNotCover) {
  const char* const uncovered[] = {
      // a document type declaration, with or without entities
      "<!DOCTYPE a><a/>",
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      // namespace names that libxml2 2.13 and later escape and earlier ones do not
      "<a xmlns:p=\"urn:&amp;\"/>",
      "<a xmlns=\"urn:&lt;\"/>",
      "<a xmlns=\"urn:&quot;\"/>",
      "<a xmlns:p=\"urn:&#9;x\"/>",
  };
  for (const char* text : uncovered) {
    SCOPED_TRACE(text);
    std::unique_ptr<Document> document = Document::readBack(text);
    ASSERT_NE(document, nullptr);
    std::string ours;
    EXPECT_FALSE(quarvel::serializeWhole(document->xml(), ours));
    std::string saved, theirs;
    ASSERT_TRUE(save(*document, saved));
    ASSERT_TRUE(document->serializeWithLibxml2(theirs, 0));
    EXPECT_EQ(saved, theirs);
    // Later saves too.
    quarvel::AttributeEdit edit;
    ASSERT_NE(document->root().setAttribute(BAD_CAST "later", BAD_CAST "1", edit), nullptr);
    EXPECT_EQ(savedTextDifference(*document), "");
  }
}

// Trees no parse makes, built with libxml2's own functions: the serializer
// writes them as libxml2 does, or leaves them to it.
TEST_F(Serializer, WritesTreesNoParseMakesAsLibxml2DoesOrLeavesThem) {
  struct Tree {
    const char* what;
    bool covered;
    void (*build)(xmlDocPtr doc, xmlNodePtr root);
  };
  const Tree trees[] = {
      {"a CDATA section holding its own end, and an empty one", true,
       [](xmlDocPtr doc, xmlNodePtr root) {
         xmlAddChild(root, xmlNewCDataBlock(doc, BAD_CAST "a]]>b]]>]]>c", 12));
         xmlAddChild(root, xmlNewCDataBlock(doc, BAD_CAST "", 0));
       }},
      {"a text marked not to be escaped", true,
       [](xmlDocPtr doc, xmlNodePtr root) {
         xmlNodePtr text = xmlNewDocText(doc, BAD_CAST "<raw & text>");
         text->name = xmlStringTextNoenc;
         xmlAddChild(root, text);
       }},
      {"a processing instruction and a comment without content", true,
       [](xmlDocPtr doc, xmlNodePtr root) {
         xmlAddChild(root, xmlNewDocPI(doc, BAD_CAST "p", nullptr));
         xmlAddChild(root, xmlNewDocComment(doc, nullptr));
         xmlAddChild(root, xmlNewDocNode(doc, nullptr, BAD_CAST "e", nullptr));
       }},
      {"attributes of several texts, and of none", true,
       [](xmlDocPtr doc, xmlNodePtr root) {
         xmlAttrPtr attr = xmlNewProp(root, BAD_CAST "v", BAD_CAST "a<");
         xmlAddChild(reinterpret_cast<xmlNodePtr>(attr), xmlNewDocText(doc, BAD_CAST "\"b"));
         xmlNewProp(root, BAD_CAST "empty", nullptr);
       }},
      {"a control character in a text", false,
       [](xmlDocPtr doc, xmlNodePtr root) {
         xmlAddChild(root, xmlNewDocText(doc, BAD_CAST "a\x01"));
       }},
      {"a control character in an attribute", false,
       [](xmlDocPtr, xmlNodePtr root) { xmlNewProp(root, BAD_CAST "v", BAD_CAST "\x1f"); }},
      {"an entity reference in an attribute", false,
       [](xmlDocPtr doc, xmlNodePtr root) {
         xmlAttrPtr attr = xmlNewProp(root, BAD_CAST "v", nullptr);
         xmlAddChild(reinterpret_cast<xmlNodePtr>(attr), xmlNewReference(doc, BAD_CAST "&e;"));
       }},
      {"an entity reference among elements", false,
       [](xmlDocPtr doc, xmlNodePtr root) {
         xmlAddChild(root, xmlNewReference(doc, BAD_CAST "&e;"));
       }},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.what);
    quarvel::XmlDoc doc(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "r", nullptr);
    xmlDocSetRootElement(doc.get(), root);
    tree.build(doc.get(), root);
    Document document(std::move(doc), root);
    const Compared compared = compare(document);
    EXPECT_EQ(compared.covered, tree.covered);
    EXPECT_TRUE(compared.same) << compared.difference;
    std::string saved, theirs;
    ASSERT_TRUE(save(document, saved));
    ASSERT_TRUE(document.serializeWithLibxml2(theirs, 0));
    EXPECT_EQ(saved, theirs);
  }
}

TEST_F(Serializer, MatchesLibxml2OnTheFixturesAndTheLoadFuzzerInputs) {
  Tally tally;
  const fs::path source(QUARVEL_SOURCE_DIR);
  std::vector<fs::path> files = filesUnder(source / "tests" / "fixtures");
  files.push_back(source / "tests" / "cross_release" / "expected.xml");
  for (const fs::path& file : filesUnder(source / "fuzz" / "corpus" / "load"))
    files.push_back(file);
  for (const fs::path& file : filesUnder(source / "fuzz" / "corpus" / "serializer"))
    files.push_back(file);
  for (const fs::path& file : files) {
    tally.add(fs::relative(file, source).generic_string(), contentOf(readAll(file)));
    if (HasFatalFailure()) return;
  }
  tally.report("fixtures and fuzz inputs");
  EXPECT_GT(tally.covered, 20);
}

fs::path suiteFolder() {
  const char* folder = std::getenv("QUARVEL_LIBXML2_SUITE");
  return folder && *folder ? fs::path(folder) : fs::path(QUARVEL_LIBXML2_SUITE_DIR);
}

TEST_F(Serializer, MatchesLibxml2OnTheDocumentsOfItsTestFolder) {
  const fs::path folder = suiteFolder();
  if (folder.empty() || !fs::is_directory(folder))
    GTEST_SKIP() << "no libxml2 test/ folder (set QUARVEL_LIBXML2_SUITE)";
  Tally tally;
  for (const fs::path& file : filesUnder(folder)) {
    tally.add(fs::relative(file, folder).generic_string(), contentOf(readAll(file)));
    if (HasFatalFailure()) return;
  }
  tally.report((std::string("libxml2 ") + xmlParserVersion + " test folder").c_str());
  EXPECT_GT(tally.covered, 500);
}

// xmlSaveFormatFileTo's own bytes of document, or "" when it made none.
std::string formatFileTo(const Document& document) {
  std::string text;
  quarvel::SerializerDefaults defaults;
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(
      [](void* context, const char* buffer, int length) {
        static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
        return length;
      },
      [](void*) { return 0; }, &text, nullptr);
  if (!out || xmlSaveFormatFileTo(out, const_cast<xmlDoc*>(document.xml()), "UTF-8", 1) < 0)
    return {};
  return text;
}

// Whether libxml2 writes document by its XHTML 1.0 rules.
bool ofXhtmlType(const Document& document) {
  const xmlDtd* type = document.xml()->intSubset;
  return type && xmlIsXHTML(type->SystemID, type->ExternalID) == 1;
}

// The text libxml2 writes for the library is xmlSaveFormatFileTo's, to the
// byte, for every document but those of an XHTML 1.0 type, which it writes
// as XML: there XHTML's rules would change values (compact="" written as
// compact="compact").
TEST_F(Serializer, Libxml2WritesXmlSaveFormatFileTosBytesButForXhtml) {
  const fs::path source(QUARVEL_SOURCE_DIR);
  std::vector<fs::path> files = filesUnder(source / "tests" / "fixtures");
  for (const fs::path& file : filesUnder(source / "fuzz" / "corpus" / "load"))
    files.push_back(file);
  const fs::path folder = suiteFolder();
  const bool suite = !folder.empty() && fs::is_directory(folder);
  if (suite) {
    for (const fs::path& file : filesUnder(folder)) files.push_back(file);
  }
  int compared = 0;
  int xhtml = 0;
  for (const fs::path& file : files) {
    std::unique_ptr<Document> document =
        Document::parse(contentOf(readAll(file)), file.generic_string());
    if (!document) continue;
    std::string ours;
    ASSERT_TRUE(document->serializeWithLibxml2(ours, 0)) << file;
    if (ofXhtmlType(*document)) {
      // (xmlSaveFormatFileTo is not called on it: its XHTML rules rewrite the
      // tree's attributes as they write them.)
      ++xhtml;
      std::unique_ptr<Document> back = Document::readBack(ours);
      ASSERT_NE(back, nullptr) << file;
      EXPECT_TRUE(document->sameValues(*back)) << file;
      continue;
    }
    ++compared;
    EXPECT_EQ(ours, formatFileTo(*document)) << file;
  }
  std::printf("%d documents compared with xmlSaveFormatFileTo, %d of an XHTML type read back\n",
              compared, xhtml);
  EXPECT_GT(compared, suite ? 500 : 20);
}

// Random documents of the kinds a configuration holds, and of a few it may.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return random_() % n; }
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& list) {
    return list[below(list.size())];
  }

  std::string document() {
    pretty_ = chance(50);
    std::string text;
    if (chance(70)) {
      text += "<?xml version=\"" + std::string(chance(90) ? "1.0" : "1.1") + "\"";
      if (chance(40)) text += " encoding=\"UTF-8\"";
      if (chance(20)) text += chance(50) ? " standalone=\"yes\"" : " standalone=\"no\"";
      text += "?>\n";
    }
    if (chance(15)) text += "<!--" + textOf(false) + "-->\n";
    if (chance(10)) text += "<?top " + textOf(false) + "?>\n";
    text += element(0, "");
    if (chance(10)) text += "\n<!-- after -->";
    return text + "\n";
  }

  // A name from a few, so that edits find them again.
  std::string name() {
    static const std::vector<std::string> names = {
        "video", "audio", "a", "b", "key", "x1", "\xc3\xa9t\xc3\xa9", "long_name.with-marks"};
    return pick(names);
  }

  // A text with what needs escaping, as an element's or attribute's value.
  std::string value() {
    static const std::vector<std::string> pieces = {
        "1",   "640", " ",  "word",     "\"",           "'",
        "<",   ">",   "&",  "\t",       "\n",           "\r",
        "]]>", "--",  "?>", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x8e\xae",
        "x y"};
    std::string text;
    for (std::size_t i = below(6); i > 0; --i) text += pick(pieces);
    return text;
  }

 private:
  // Character data for the document's text: references for what must be
  // escaped; raw = for a comment or processing instruction.
  std::string textOf(bool escaped) {
    std::string text;
    for (char c : value()) {
      if (!escaped && (c == '-' || c == '?' || c == '>' || c == '<' || c == '&')) continue;
      if (escaped && c == '<') {
        text += "&lt;";
      } else if (escaped && c == '&') {
        text += "&amp;";
      } else if (escaped && c == '>' &&
                 (chance(50) ||
                  (text.size() >= 2 && text.compare(text.size() - 2, 2, "]]") == 0))) {
        text += "&gt;";
      } else if (escaped && c == '"') {
        text += "&quot;";
      } else if (escaped && c == '\r') {
        text += "&#13;";
      } else if (escaped && c == '\t' && chance(50)) {
        text += "&#9;";
      } else if (escaped && c == '\n' && chance(50)) {
        text += "&#10;";
      } else {
        text += c;
      }
    }
    return text;
  }

  std::string indentation(int depth) {
    return pretty_ ? "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') : "";
  }

  std::string element(int depth, const std::string& prefix) {
    std::string open = prefix + name();
    std::string text = "<" + open;
    std::string inner = prefix;
    if (chance(8)) {
      text += " xmlns:p=\"urn:example:" + name() + "\"";
      inner = chance(50) ? "p:" : prefix;
    }
    if (chance(5)) text += " xmlns=\"urn:default\"";
    std::vector<std::string> used;
    for (std::size_t i = below(depth == 0 ? 3 : 5); i > 0; --i) {
      std::string attribute = (inner == "p:" && chance(30) ? "p:" : "") + name();
      if (std::find(used.begin(), used.end(), attribute) != used.end()) continue;
      used.push_back(attribute);
      text += " " + attribute + "=\"" + textOf(true) + "\"";
    }
    if (depth > 6 || chance(depth == 0 ? 5 : 30)) return text + "/>";
    text += ">";
    for (std::size_t i = below(5); i > 0; --i) {
      const std::size_t kind = below(100);
      if (kind < 55) {
        text += indentation(depth + 1) + element(depth + 1, inner);
      } else if (kind < 75) {
        text += textOf(true);
      } else if (kind < 82) {
        std::string data = value();
        for (std::size_t end; (end = data.find("]]>")) != std::string::npos;) data.erase(end, 3);
        text += "<![CDATA[" + data + "]]>";
      } else if (kind < 91) {
        text += indentation(depth + 1) + "<!--" + textOf(false) + "-->";
      } else {
        text += indentation(depth + 1) + "<?pi " + textOf(false) + "?>";
      }
    }
    return text + indentation(depth) + "</" + open + ">";
  }

  std::mt19937 random_;
  bool pretty_ = false;
};

TEST_F(Serializer, MatchesLibxml2OnGeneratedDocuments) {
  Tally tally;
  Generator generate(7);
  for (int i = 0; i < 3000; ++i) {
    tally.add("generated " + std::to_string(i), generate.document());
    if (HasFatalFailure()) return;
  }
  tally.report("generated documents");
  EXPECT_GT(tally.opened, 2500);
  EXPECT_GT(tally.covered, 2500);
}

// Random edits through the wrappers, as the handle makes them: sets and
// removals of attributes and child elements anywhere, and saves now and
// then. After every edit the next save's text must be the whole document's;
// the saves in between move what is kept.
void editAtRandom(Generator& generate, Document& document, int edits, int& saves) {
  for (int edit = 0; edit < edits; ++edit) {
    // Down a random path of one to three elements, made where missing.
    quarvel::Element* element = &document.root();
    for (std::size_t depth = generate.below(4); depth > 0; --depth) {
      element = generate.chance(70) ? &element->childElement(generate.name())
                                    : element->findChild(generate.name());
      if (!element) break;
    }
    if (!element) continue;
    const std::size_t kind = generate.below(100);
    std::string what;
    if (kind < 60) {
      quarvel::AttributeEdit change;
      const std::string value = generate.value();
      ASSERT_NE(
          element->setAttribute(BAD_CAST generate.name().c_str(), BAD_CAST value.c_str(), change),
          nullptr);
      // Now and then taken back after its save, as a set whose document would
      // not read back.
      if (generate.chance(10)) {
        std::string text;
        ASSERT_TRUE(save(document, text));
        ++saves;
        change.revert();
      }
    } else if (kind < 75) {
      element->removeAttributes(BAD_CAST generate.name().c_str());
    } else if (kind < 85) {
      element->removeChildren(generate.name());
    } else {
      element->childElement(generate.name());
    }
    const std::string difference = savedTextDifference(document);
    ASSERT_EQ(difference, "") << "after edit " << edit;
    if (generate.chance(60)) {
      std::string text;
      ASSERT_TRUE(save(document, text));
      ++saves;
    }
  }
}

TEST_F(Serializer, SavesOfOnlyTheChangedPartsMatchWholeOnes) {
  Generator generate(11);
  int documents = 0;
  for (int i = 0; i < 400; ++i) {
    std::unique_ptr<Document> document = Document::readBack(generate.document());
    if (!document) continue;
    ++documents;
    std::string first;
    ASSERT_TRUE(save(*document, first));
    int saves = 0;
    editAtRandom(generate, *document, 30, saves);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(documents, 300);
  // And on a document made from nothing, as the library makes a new one; once
  // its few names are there, most saves make only a part again.
  std::unique_ptr<Document> created = Document::create(BAD_CAST "Quarvel");
  ASSERT_NE(created, nullptr);
  int saves = 0;
  editAtRandom(generate, *created, 300, saves);
  EXPECT_LT(wholeTexts(*created), static_cast<std::size_t>(saves / 2)) << saves << " saves";
}

// The parts a save makes again, each in its place among the bytes it keeps.
TEST_F(Serializer, ASaveOfSomeChangedPartsPutsEachInItsPlace) {
  std::unique_ptr<Document> document =
      Document::readBack("<r a=\"1\">\n  <s x=\"1\"/>\n  <t><u y=\"2\"/></t>\n  <v/>\n</r>");
  ASSERT_NE(document, nullptr);
  // The first text is made whole and kept; the second is the same.
  std::string text;
  ASSERT_TRUE(save(*document, text));
  ASSERT_TRUE(save(*document, text));
  ASSERT_EQ(wholeTexts(*document), 1u);
  quarvel::Element& root = document->root();
  quarvel::AttributeEdit edits[4];
  // Two parts in one save, one of them longer, and the root's start tag.
  ASSERT_NE(
      root.findChild("t")->findChild("u")->setAttribute(BAD_CAST "y", BAD_CAST "22", edits[0]),
      nullptr);
  ASSERT_NE(root.findChild("v")->setAttribute(BAD_CAST "z", BAD_CAST "&", edits[1]), nullptr);
  ASSERT_NE(root.setAttribute(BAD_CAST "a", BAD_CAST "", edits[2]), nullptr);
  ASSERT_TRUE(save(*document, text));
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"\">\n  <s x=\"1\"/>\n  <t><u "
            "y=\"22\"/></t>\n  <v z=\"&amp;\"/>\n</r>\n");
  // The moved parts are found where they now are.
  ASSERT_NE(root.findChild("v")->setAttribute(BAD_CAST "z", BAD_CAST "<<", edits[3]), nullptr);
  root.findChild("s")->removeAttributes(BAD_CAST "x");
  ASSERT_TRUE(save(*document, text));
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"\">\n  <s/>\n  <t><u "
            "y=\"22\"/></t>\n  <v z=\"&lt;&lt;\"/>\n</r>\n");
  EXPECT_EQ(wholeTexts(*document), 1u);
  // A new child of the root: the whole text again.
  root.childElement("w");
  ASSERT_TRUE(save(*document, text));
  EXPECT_EQ(wholeTexts(*document), 2u);
  EXPECT_EQ(savedTextDifference(*document), "");
  EXPECT_NE(text.find("  <v z=\"&lt;&lt;\"/>\n  <w/>\n</r>\n"), std::string::npos) << text;
}

// A text lent for a save and never handed back (a save that threw) leaves
// the next save to make the whole text again, which is still right.
TEST_F(Serializer, ATextNeverHandedBackIsMadeWholeAgain) {
  std::unique_ptr<Document> document = Document::readBack("<r a=\"1\">\n  <s x=\"1\"/>\n</r>");
  ASSERT_NE(document, nullptr);
  std::string text;
  ASSERT_TRUE(save(*document, text));
  const std::size_t whole = wholeTexts(*document);
  std::string lost;
  ASSERT_TRUE(document->serialize(lost, 0));
  quarvel::AttributeEdit edit;
  ASSERT_NE(document->root().findChild("s")->setAttribute(BAD_CAST "x", BAD_CAST "22", edit),
            nullptr);
  ASSERT_TRUE(save(*document, text));
  EXPECT_EQ(wholeTexts(*document), whole + 1);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1\">\n  <s x=\"22\"/>\n</r>\n");
  EXPECT_EQ(savedTextDifference(*document), "");
}

// Values set one after another in one element, empty ones among them, each
// save making only the value again in its place.
TEST_F(Serializer, ValuesSetOneAfterAnotherEachTakeTheirPlace) {
  std::unique_ptr<Document> document =
      Document::readBack("<r v=\"\">\n  <s e=\"\" f=\"\" g=\"1\"/>\n  <t/>\n</r>");
  ASSERT_NE(document, nullptr);
  std::string text;
  ASSERT_TRUE(save(*document, text));
  ASSERT_TRUE(save(*document, text));
  const std::size_t whole = wholeTexts(*document);
  quarvel::Element& s = *document->root().findChild("s");
  const struct {
    quarvel::Element* element;
    const char* name;
    const char* value;
  } sets[] = {{&s, "e", "abc"}, {&s, "f", "x"},  {&s, "e", ""},
              {&s, "g", ""},    {&s, "e", "<>"}, {&document->root(), "v", "&"},
              {&s, "f", ""},    {&s, "g", "22"}, {&document->root(), "v", ""}};
  for (const auto& set : sets) {
    SCOPED_TRACE(std::string(set.name) + "=" + set.value);
    quarvel::AttributeEdit edit;
    ASSERT_NE(set.element->setAttribute(BAD_CAST set.name, BAD_CAST set.value, edit), nullptr);
    ASSERT_TRUE(save(*document, text));
    std::string theirs;
    ASSERT_TRUE(document->serializeWithLibxml2(theirs, 0));
    ASSERT_EQ(text, theirs);
  }
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r v=\"\">\n  <s e=\"&lt;&gt;\" f=\"\" "
            "g=\"22\"/>\n  <t/>\n</r>\n");
  EXPECT_EQ(wholeTexts(*document), whole);
}

}  // namespace

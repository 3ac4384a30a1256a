// Configuration-shaped documents written by hand (comments, processing
// instructions, a DOCTYPE with entities, namespaces, mixed content, CDATA, a
// byte order mark, CRLF line ends, other root names) opened, changed and
// reopened: everything but the root's name, the values set and the elements
// added stays as it was, compared in canonical form (C14N with comments) without
// the whitespace text beside the elements added.
#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <optional>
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
  std::vector<Edit> reads;                // values as they read before the edits, in order
  std::vector<std::string> keptVerbatim;  // texts the saved bytes still hold
};

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> list = {
      {"game.xml",
       {{"version", "3"},
        {"video/width", "1024"},
        {"video/fullscreen", "no"},
        {"audio/music/volume", "7.500000e-01"},
        {"credits/by", "someone <else> & co"},
        {"audio/voice/volume", "0.8"},
        {"network/proxy/port", "8080"},
        {"video/mode/name", "window"}},
       {{"video/height", "600"},
        {"credits/by", "Example & Sons"},
        {"credits", "Made by Example & Sons in 1998, with care."},
        {"credits/em/note", ""},
        {"paths/cache/dir", ""}},
       {"<!DOCTYPE game [", "&studio;", "&year;", "<?launcher profile=\"default\"?>",
        "<!-- the screen -->"}},
      {"namespaced.xml",
       {{"schema", "4"},
        {"window/x", "15"},
        {"window/new", "n"},
        {"paths/path/value", "/tmp"},
        {"window/pane/size", "3"},
        {"paths/extra/value", "/opt"}},
       {{"window/y", "20"},
        {"window/title", "Main"},
        {"paths/path/name", "home"},
        {"cache/dir", ""}},
       {"xmlns:cfg=\"urn:example:config\"", "ui:x=\"15\"", "<cfg:Quarvel", "</cfg:Quarvel>"}},
      {"crlf_bom.xml",
       {{"player/level", "4"},
        {"player/name", "Bea\r\nCarl"},
        {"player/stats/hp", "9"},
        {"window/size/w", "640"}},
       {{"script", "if a < b and c > d then go() end"},
        {"script/lang", "lua"},
        {"script/meta", ""}},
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

xmlAttrPtr findAttribute(xmlNodePtr element, const std::string& name) {
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    if (name == reinterpret_cast<const char*>(attr->name)) return attr;
  }
  return nullptr;
}

// Paths of the elements added, from the root ("audio/voice").
using Added = std::vector<std::string>;

// The first child element named name, appended when there is none.
xmlNodePtr child(xmlNodePtr parent, const std::string& path, const std::string& name,
                 Added& added) {
  if (xmlNodePtr found = firstChild(parent, name)) return found;
  added.push_back(path);
  return xmlNewChild(parent, nullptr, x(name), nullptr);
}

// The section elements of key made with libxml2 directly; the last component
// is left in rest.
xmlNodePtr sections(xmlDocPtr doc, const std::string& key, std::string& rest, Added& added) {
  xmlNodePtr element = xmlDocGetRootElement(doc);
  rest = key;
  for (std::size_t slash; (slash = rest.find('/')) != std::string::npos;) {
    element = child(element, key.substr(0, key.size() - rest.size() + slash), rest.substr(0, slash),
                    added);
    rest.erase(0, slash + 1);
  }
  return element;
}

// The edit made with libxml2 directly: the first element of each name on the
// way, appended when missing, then the first attribute of that local name, or
// a new one at the end.
void applyEdit(xmlDocPtr doc, const Edit& edit, Added& added) {
  std::string rest;
  xmlNodePtr element = sections(doc, edit.key, rest, added);
  if (xmlAttrPtr attr = findAttribute(element, rest)) {
    xmlSetNsProp(element, attr->ns, attr->name, x(edit.value));
  } else {
    xmlNewProp(element, x(rest), x(edit.value));
  }
}

// What a read adds: the sections on the way and, without an attribute of the
// last name, the element of that name.
void applyRead(xmlDocPtr doc, const Edit& read, Added& added) {
  std::string rest;
  xmlNodePtr element = sections(doc, read.key, rest, added);
  if (!findAttribute(element, rest)) child(element, read.key, rest, added);
}

bool isBlankText(const xmlNode* node) {
  if (!node || node->type != XML_TEXT_NODE) return false;
  const std::string text = node->content ? reinterpret_cast<const char*>(node->content) : "";
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Takes out the whitespace-only texts right before and after each added element.
void dropWhitespaceBeside(xmlDocPtr doc, const Added& added) {
  for (const std::string& path : added) {
    std::string rest;
    Added none;
    xmlNodePtr parent = sections(doc, path, rest, none);
    xmlNodePtr element = firstChild(parent, rest);
    ASSERT_TRUE(element && none.empty()) << path;
    for (xmlNodePtr side : {element->prev, element->next}) {
      if (!isBlankText(side)) continue;
      xmlUnlinkNode(side);
      xmlFreeNode(side);
    }
  }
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
    Added added;
    for (const Edit& read : fixture.reads) applyRead(expected, read, added);
    for (const Edit& edit : fixture.edits) applyEdit(expected, edit, added);
    EXPECT_FALSE(added.empty());
    xmlDocPtr saved = parse(stream.bytes());
    ASSERT_NE(saved, nullptr) << stream.bytes();
    dropWhitespaceBeside(saved, added);
    dropWhitespaceBeside(expected, added);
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

namespace {

// Documents that libxml2's serializer writes (a document type, entity
// references, namespace names that need escaping, an XHTML 1.0 type), and
// one the library's serializer indents from a tree without whitespace. For
// each call: one handle and a handle opened on the bytes stored before it
// answer alike and store the same bytes; a refused call leaves the bytes and
// every value as they were; a stored document reopens with every value as the
// handle reads it, the one just set as set.
struct Call {
  std::string key;
  std::optional<std::string> value;  // nullopt: a removal
};

struct StoredCase {
  const char* name;
  std::string document;
  std::vector<Call> calls;
  std::vector<std::string> keys;  // every value the document holds or the calls make
};

const std::vector<StoredCase>& storedCases() {
  static const std::vector<StoredCase> list = {
      {"an undeclared entity in a value, under an external DTD",
       "<!DOCTYPE r SYSTEM \"r.dtd\">\n<r>\n  <e a=\"x&u;y\"/>\n</r>\n",
       {{"k", "1"}, {"e/b", "2"}, {"k", std::nullopt}},
       {"e/a", "e/b", "k"}},
      {"a namespace name holding '<'",
       "<r xmlns:p=\"a&lt;b\">\n  <p:e v=\"1\"/>\n</r>\n",
       {{"k", "1"}, {"e/w", "2"}},
       {"e/v", "e/w", "k"}},
      {"an empty attribute under an XHTML 1.0 type",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><dl compact=\"\"><dt>t</dt></dl>"
       "<br/></body></html>\n",
       {{"k", "1"},
        {"body/dl/compact", ""},
        {"body/dl/compact", "compact"},
        {"body/dl/compact", ""}},
       {"body/dl/compact", "body/dl/dt", "k"}},
      {"a DTD default holding an escaped '&'",
       "<!DOCTYPE r [\n<!ATTLIST video mode CDATA \"a&amp;b\">\n]>\n<r>\n  <video/>\n</r>\n",
       {{"k", "1"}, {"k", "2"}, {"video/w", "3"}},
       {"video/mode", "video/w", "k"}},
      {"a namespace name holding a tab",
       "<r xmlns:p=\"a&#9;b\">\n  <p:e v=\"1\"/>\n</r>\n",
       {{"e/w", "1"}, {"n/m", "2"}, {"e/w", "3"}},
       {"e/v", "e/w", "n/m"}},
      {"a DTD default declaring a namespace",
       "<!DOCTYPE r [\n<!ATTLIST e xmlns:p CDATA \"urn:p\">\n]>\n<r/>\n",
       {{"e/a", "1"}, {"e/b", "2"}, {"f/e/c", "3"}, {"f/e/d", "4"}},
       {"e/a", "e/b", "f/e/c", "f/e/d"}},
      {"a content model libxml2 rewrites as it reads",
       "<!DOCTYPE r [\n<!ELEMENT r (a|b|c|d?|e?|f?)+>\n]>\n<r/>\n",
       {{"a/x", "1"}, {"b/y", "2"}, {"a/z", "3"}},
       {"a/x", "b/y", "a/z"}},
      {"a blank section in a document without whitespace",
       "<r><a><b> </b></a></r>",
       {{"a/b/c/v", "1"}, {"a/b/d/v", "2"}, {"a/e/v", "3"}},
       {"a/b/c/v", "a/b/d/v", "a/e/v"}},
  };
  return list;
}

// The value of key, without adding anything: a read of a missing one would
// add its sections.
std::optional<std::string> valueOf(QVL_File* file, const std::string& key) {
  if (QVL_Exists(file, x(key)) != 1) return std::nullopt;
  return getString(file, key);
}

std::vector<std::optional<std::string>> valuesOf(QVL_File* file,
                                                 const std::vector<std::string>& keys) {
  std::vector<std::optional<std::string>> values;
  for (const std::string& key : keys) values.push_back(valueOf(file, key));
  return values;
}

int apply(QVL_File* file, const Call& call) {
  return call.value ? QVL_SetString(file, x(call.key), x(*call.value))
                    : QVL_Remove(file, x(call.key));
}

// One case's calls; a failed assertion ends that case only.
void checkCalls(const StoredCase& c) {
  TestStream stream(c.document);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  for (std::size_t i = 0; i < c.calls.size(); ++i) {
    const Call& call = c.calls[i];
    SCOPED_TRACE("call " + std::to_string(i) + ": " + call.key);
    const std::string before = stream.bytes();
    const std::vector<std::optional<std::string>> held = valuesOf(file.get(), c.keys);
    TestStream freshStream(before);
    FilePtr fresh = open(freshStream.rw());
    ASSERT_NE(fresh, nullptr) << before;
    EXPECT_EQ(valuesOf(fresh.get(), c.keys), held);
    const int result = apply(file.get(), call);
    EXPECT_EQ(apply(fresh.get(), call), result);
    EXPECT_EQ(stream.bytes(), freshStream.bytes());
    if (result != 0) {
      EXPECT_EQ(stream.bytes(), before);
      EXPECT_EQ(valuesOf(file.get(), c.keys), held);
      EXPECT_STRNE(QVL_GetError(), "");
      continue;
    }
    EXPECT_EQ(valueOf(file.get(), call.key), call.value);
    TestStream again(stream.bytes());
    FilePtr reopened = open(again.rw());
    ASSERT_NE(reopened, nullptr) << stream.bytes();
    EXPECT_EQ(valuesOf(reopened.get(), c.keys), valuesOf(file.get(), c.keys)) << stream.bytes();
  }
}

TEST(Documents, WhatLibxml2WritesIsStoredExactlyOrRefused) {
  for (const StoredCase& c : storedCases()) {
    SCOPED_TRACE(c.name);
    checkCalls(c);
  }
}

// libxml2's XHTML rules wrote compact="" as compact="compact" at the first
// save: the document is written as XML, every empty value stays empty.
TEST(Documents, AnXhtmlDocumentIsWrittenAsXml) {
  TestStream stream(storedCases()[2].document);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetString(file.get(), x("body/dl/compact"), x("")), 0) << QVL_GetError();
  EXPECT_NE(stream.bytes().find("<dl compact=\"\">"), std::string::npos) << stream.bytes();
  EXPECT_NE(stream.bytes().find("<br/>"), std::string::npos) << stream.bytes();
  EXPECT_EQ(getString(file.get(), "body/dl/compact"), "");
}

}  // namespace

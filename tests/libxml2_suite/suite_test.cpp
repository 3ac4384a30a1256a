// Every document of a libxml2 source tree's test/ folder that libxml2 reads on
// its own, without external files, opened through the library, given two
// values (on the root and on its first child element), and reopened. The saved
// document must reopen, hold the values and, in canonical form (C14N with
// comments), equal the original with the same edits made through libxml2
// directly and the root renamed, and the values a read finds must be those
// libxml2 gives with entities substituted. Documents are many and varied (DTDs, entities,
// namespaces, encodings, mixed content), which the hand-written fixtures are
// not. A summary at the end lists each failing document with the reason.
//
// The folder is QUARVEL_LIBXML2_SUITE (environment) or the one compiled in.
#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

namespace fs = std::filesystem;

fs::path suiteFolder() {
  const char* folder = std::getenv("QUARVEL_LIBXML2_SUITE");
  return folder && *folder ? fs::path(folder) : fs::path(QUARVEL_LIBXML2_SUITE_DIR);
}

struct Document {
  std::string path;  // relative to the folder
  std::string name;  // for the test's name
};
void PrintTo(const Document& document, std::ostream* out) { *out << document.path; }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How the library reads: no network, no DTD loading, no entity substitution.
constexpr int kLibraryOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// For the comparison, entities substituted so that a reference and its text
// compare equal.
constexpr int kCanonicalOptions = kLibraryOptions | XML_PARSE_NOENT;

std::string s(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

struct DocFree {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// libxml2's message for the last failed parse, on one line.
std::string lastError() {
  const xmlError* error = xmlGetLastError();
  if (!error || !error->message) return "no message";
  std::string text = error->message;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text + " (line " + std::to_string(error->line) + ")";
}

DocPtr parse(const std::string& bytes, int options) {
  xmlResetLastError();
  return DocPtr(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "suite.xml", nullptr, options));
}

std::optional<std::string> canonical(xmlDocPtr doc) {
  xmlChar* out = nullptr;
  const int size = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 1, &out);
  if (size < 0) {
    xmlFree(out);
    return std::nullopt;
  }
  std::string text(reinterpret_cast<const char*>(out), size);
  xmlFree(out);
  return text;
}

void findExternal(void* payload, void* data, const xmlChar*) {
  const auto* entity = static_cast<const xmlEntity*>(payload);
  if (entity->etype != XML_INTERNAL_GENERAL_ENTITY &&
      entity->etype != XML_INTERNAL_PARAMETER_ENTITY &&
      entity->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
    *static_cast<bool*>(data) = true;
  }
}

// Why a document is left out, or empty when it is in.
std::string whySkipped(const std::string& bytes, xmlDocPtr doc) {
  if (!doc) return "libxml2 refuses it";
  if (bytes.find('\0') != std::string::npos) return "holds a NUL byte";
  const xmlDtd* dtd = doc->intSubset;
  if (doc->extSubset || (dtd && (dtd->ExternalID || dtd->SystemID))) return "external DTD";
  bool external = false;
  if (dtd && dtd->entities) {
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), findExternal, &external);
  }
  if (dtd && dtd->pentities) {
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->pentities), findExternal, &external);
  }
  if (external) return "external entity";
  if (!xmlDocGetRootElement(doc)) return "no root element";
  // The stored document is UTF-8: the library refuses other bytes.
  if (!xmlCheckUTF8(x(bytes))) return "not UTF-8";
  DocPtr substituted = parse(bytes, kCanonicalOptions);
  if (!substituted || !canonical(substituted.get())) return "libxml2 cannot canonicalise it";
  return {};
}

// Documents left out, by reason, for the summary.
std::map<std::string, int> skipReasons;

// The documents of the folder the library is tried on, in path order.
std::vector<Document> documents() {
  std::vector<std::string> paths;
  const fs::path folder = suiteFolder();
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file()) paths.push_back(fs::relative(it->path(), folder).generic_string());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Document> list;
  skipReasons.clear();
  for (const std::string& path : paths) {
    const std::string bytes = readAll(folder / path);
    DocPtr doc = parse(bytes, kLibraryOptions);
    const std::string skipped = whySkipped(bytes, doc.get());
    if (!skipped.empty()) {
      ++skipReasons[skipped];
      continue;
    }
    std::string name;
    for (char c : path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    list.push_back({path, name + "_" + std::to_string(list.size())});
  }
  return list;
}

// The edits: a value on the root, and one on its first child element when
// that has a name a key can address.
struct Edit {
  std::string key;
  xmlNodePtr element;
};
constexpr const char* kAttribute = "quarvelProbe";
constexpr const char* kValue = "1 < 2 & \"3\" > 'x'";

std::vector<Edit> editsFor(xmlDocPtr doc) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  std::vector<Edit> edits = {{kAttribute, root}};
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(child->name);
    if (name.find(':') == std::string::npos && xmlValidateNCName(child->name, 0) == 0) {
      // The library addresses the first child element of that local name.
      xmlNodePtr first = root->children;
      while (first->type != XML_ELEMENT_NODE ||
             name != reinterpret_cast<const char*>(first->name)) {
        first = first->next;
      }
      edits.push_back({name + "/" + kAttribute, first});
    }
    break;
  }
  return edits;
}

// Where two texts first differ, with some context of each.
std::string difference(const std::string& got, const std::string& expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at > 40 ? at - 40 : 0;
  return "canonical forms differ at byte " + std::to_string(at) + ": saved \"" +
         got.substr(from, 100) + "\", expected \"" + expected.substr(from, 100) + "\"";
}

// The outcome of each document, for the summary.
std::map<std::string, std::string> failures;
int passed = 0;

class Suite : public testing::TestWithParam<Document> {};

// doc as libxml2 saves it directly (formatted, as the library saves).
std::string formattedSave(xmlDocPtr doc) {
  xmlChar* out = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &out, &size, "UTF-8", 1);
  const std::string bytes = out ? std::string(reinterpret_cast<const char*>(out), size) : "";
  xmlFree(out);
  return bytes;
}

// The edited document as libxml2 saves it directly (formatted, as the
// library saves), read back for the comparison.
DocPtr savedDirectly(xmlDocPtr doc) { return parse(formattedSave(doc), kCanonicalOptions); }

// Documents whose saves the library refused because libxml2 writes them in a
// form it cannot read again (some releases mishandle parts of a DTD).
int refusedRightly = 0;

// True when libxml2 reads its own formatted save of doc back.
bool readsBack(xmlDocPtr doc) { return parse(formattedSave(doc), kLibraryOptions) != nullptr; }

// A name a key can address as one component.
bool addressable(const xmlChar* name) {
  return xmlValidateNCName(name, 0) == 0 && !xmlStrEqual(name, x("xmlns"));
}

// libxml2 before 2.13 makes a space of a character reference to white space
// in the replacement text of an entity it substitutes in an attribute value;
// XML keeps the character, as the releases from 2.13 on do.
constexpr bool kSubstitutesAttributesRightly = LIBXML_VERSION >= 21300;

// The values a read finds on the root (its attributes) and under its first
// child element (that element's attributes, and its text), each as libxml2
// gives it with entities substituted: key to value. Only values a key finds
// without doubt: attributes without a namespace whose local name no other
// attribute of the element has, and the text of an element no entity
// reference precedes (libxml2 would put an element of the entity's before
// it).
std::map<std::string, std::string> substitutedValues(xmlDocPtr tree, xmlDocPtr substituted) {
  std::map<std::string, std::string> values;
  auto attributesOf = [&](xmlNodePtr kept, xmlNodePtr expanded, const std::string& prefix) {
    if (!kSubstitutesAttributesRightly) return;
    for (xmlAttrPtr attr = kept->properties; attr; attr = attr->next) {
      if (attr->ns || !addressable(attr->name)) continue;
      int sameName = 0;
      for (xmlAttrPtr other = kept->properties; other; other = other->next) {
        sameName += xmlStrEqual(other->name, attr->name);
      }
      xmlChar* value = xmlGetNoNsProp(expanded, attr->name);
      if (sameName == 1 && value)
        values[prefix + reinterpret_cast<const char*>(attr->name)] = s(value);
      xmlFree(value);
    }
  };
  xmlNodePtr root = xmlDocGetRootElement(tree);
  xmlNodePtr expandedRoot = xmlDocGetRootElement(substituted);
  attributesOf(root, expandedRoot, "");
  xmlNodePtr child = root->children;
  while (child && child->type != XML_ELEMENT_NODE && child->type != XML_ENTITY_REF_NODE) {
    child = child->next;
  }
  xmlNodePtr expanded = expandedRoot->children;
  while (expanded && expanded->type != XML_ELEMENT_NODE) expanded = expanded->next;
  if (!child || child->type != XML_ELEMENT_NODE || !expanded || child->ns ||
      !addressable(child->name) || !xmlStrEqual(child->name, expanded->name)) {
    return values;
  }
  const std::string name = reinterpret_cast<const char*>(child->name);
  attributesOf(child, expanded, name + "/");
  if (!values.count(name)) {
    xmlChar* text = xmlNodeGetContent(expanded);
    if (text) values[name] = s(text);
    xmlFree(text);
  }
  return values;
}

// Checks one document; empty when it passed, else why it failed.
std::string check(const std::string& original) {
  // The edits on the tree as the library reads it, entity references kept.
  DocPtr tree = parse(original, kLibraryOptions);
  const std::vector<Edit> edits = editsFor(tree.get());

  TestStream stream(original);
  FilePtr file = open(stream.rw());
  if (!file) {
    const std::string declared =
        tree->encoding ? reinterpret_cast<const char*>(tree->encoding) : "";
    return "QVL_LoadRW refused it" +
           (declared.empty() ? "" : " (declared encoding " + declared + ")");
  }
  const std::string opened = stream.bytes();
  for (const Edit& edit : edits) {
    if (QVL_SetString(file.get(), x(edit.key), x(kValue)) != 0) {
      // A refused save is right only when it wrote nothing and libxml2 could
      // not read back its own save of the edited document.
      if (stream.bytes() != opened) return "a refused save changed the stream";
      xmlNodeSetName(xmlDocGetRootElement(tree.get()), x("Quarvel"));
      for (const Edit& each : edits) xmlNewProp(each.element, x(kAttribute), x(kValue));
      if (readsBack(tree.get())) return "QVL_SetString(\"" + edit.key + "\") failed";
      ++refusedRightly;
      return {};
    }
  }
  file.reset();
  const std::string saved = stream.bytes();
  stream.setPosition(0);
  file = open(stream.rw());
  if (!file) {
    DocPtr again = parse(saved, kLibraryOptions);
    return "the saved document does not reopen: " +
           (again ? std::string("libxml2 reads it") : lastError());
  }
  for (const Edit& edit : edits) {
    if (getString(file.get(), edit.key) != kValue) return "\"" + edit.key + "\" reads back wrong";
  }
  if (stream.bytes() != saved) return "reopening rewrote the saved document differently";
  // Reads give the values with entity references expanded, as libxml2 gives
  // them when it substitutes entities.
  DocPtr kept = parse(saved, kLibraryOptions);
  DocPtr substituted = parse(saved, kCanonicalOptions);
  if (!kept || !substituted) return "libxml2 cannot read the saved document: " + lastError();
  for (const auto& [key, value] : substitutedValues(kept.get(), substituted.get())) {
    const std::optional<std::string> read = getString(file.get(), key);
    if (read != value) {
      return "\"" + key + "\" reads \"" + read.value_or("(null)").substr(0, 60) +
             "\", libxml2 substitutes \"" + value.substr(0, 60) + "\"";
    }
  }

  xmlNodeSetName(xmlDocGetRootElement(tree.get()), x("Quarvel"));
  for (const Edit& edit : edits) xmlNewProp(edit.element, x(kAttribute), x(kValue));
  DocPtr expected = savedDirectly(tree.get());
  DocPtr reread = parse(saved, kCanonicalOptions);
  if (!reread) return "libxml2 cannot read the saved document: " + lastError();
  if (!expected) return "libxml2 cannot read its own save of the edited document: " + lastError();
  const std::optional<std::string> got = canonical(reread.get());
  const std::optional<std::string> want = canonical(expected.get());
  if (!got || !want) return "libxml2 cannot canonicalise the saved document";
  if (*got != *want) return difference(*got, *want);
  return {};
}

TEST_P(Suite, OpenedChangedAndReopenedKeepsTheDocument) {
  const std::string failure = check(readAll(suiteFolder() / GetParam().path));
  if (failure.empty()) {
    ++passed;
  } else {
    failures[GetParam().path] = failure;
    ADD_FAILURE() << GetParam().path << ": " << failure;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, Suite, testing::ValuesIn(documents()),
                         [](const testing::TestParamInfo<Document>& info) {
                           return info.param.name;
                         });

// A wrong or empty folder is a failure, not an empty pass.
TEST(SuiteFolder, HoldsDocumentsTheLibraryIsTriedOn) {
  EXPECT_GT(documents().size(), 100u) << suiteFolder();
}

class Summary : public testing::Environment {
 public:
  void TearDown() override {
    int skipped = 0;
    for (const auto& [reason, count] : skipReasons) skipped += count;
    std::printf(
        "\nlibxml2 %s, documents of %s: %d passed (%d of them saves refused that libxml2 would not "
        "read back), %zu failed, %d left out\n",
        xmlParserVersion, suiteFolder().c_str(), passed, refusedRightly, failures.size(), skipped);
    for (const auto& [reason, count] : skipReasons) {
      std::printf("  left out, %s: %d\n", reason.c_str(), count);
    }
    for (const auto& [path, reason] : failures) {
      std::printf("  FAILED %s: %s\n", path.c_str(), reason.c_str());
    }
  }
};

// XML_PARSE_NOERROR leaves some of libxml2 2.9.14's validity reports on
// stderr; the comparison's own parses need none of them.
void ignore(void*, const char*, ...) {}

}  // namespace

int main(int argc, char** argv) {
  xmlSetGenericErrorFunc(nullptr, ignore);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new Summary);
  return RUN_ALL_TESTS();
}

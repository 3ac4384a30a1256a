// Removing a key, asking whether one exists, and listing a section: what each
// touches, what each leaves alone, and calls made from inside a listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

// A stored configuration with a value of each kind: attributes, a section
// with children, a value kept as element text.
const std::string kStored = kDeclaration +
                            "<Quarvel version=\"3\" mode=\"full\">\n"
                            "  <video width=\"640\" height=\"480\">\n"
                            "    <window x=\"1\"/>\n"
                            "  </video>\n"
                            "  <name>Ann</name>\n"
                            "  <audio volume=\"5.000000e-01\"/>\n"
                            "</Quarvel>\n";

struct Removal {
  const char* key;
  int result;
  std::string stored;  // the stream after the call, before padding
};

TEST(Remove, RemovesTheValueOrTheFirstElementOfThatNameAndSaves) {
  const Removal removals[] = {
      {"mode", 0,
       kDeclaration + "<Quarvel version=\"3\">\n  <video width=\"640\" height=\"480\">\n"
                      "    <window x=\"1\"/>\n  </video>\n  <name>Ann</name>\n"
                      "  <audio volume=\"5.000000e-01\"/>\n</Quarvel>\n"},
      {"video", 0,
       kDeclaration + "<Quarvel version=\"3\" mode=\"full\">\n  <name>Ann</name>\n"
                      "  <audio volume=\"5.000000e-01\"/>\n</Quarvel>\n"},
      {"video/window", 0,
       kDeclaration +
           "<Quarvel version=\"3\" mode=\"full\">\n  <video width=\"640\" height=\"480\"/>\n"
           "  <name>Ann</name>\n  <audio volume=\"5.000000e-01\"/>\n</Quarvel>\n"},
      {"name", 0,
       kDeclaration +
           "<Quarvel version=\"3\" mode=\"full\">\n  <video width=\"640\" height=\"480\">\n"
           "    <window x=\"1\"/>\n  </video>\n  <audio volume=\"5.000000e-01\"/>\n</Quarvel>\n"},
      {"audio", 0,
       kDeclaration +
           "<Quarvel version=\"3\" mode=\"full\">\n  <video width=\"640\" height=\"480\">\n"
           "    <window x=\"1\"/>\n  </video>\n  <name>Ann</name>\n</Quarvel>\n"},
      // Missing: nothing to remove, and nothing created on the way.
      {"missing", 0, kStored},
      {"nowhere/deeper/key", 0, kStored},
      // Refused keys change nothing.
      {"a//b", -1, kStored},
      {"p:name", -1, kStored},
  };
  for (const Removal& removal : removals) {
    SCOPED_TRACE(removal.key);
    TestStream stream(kStored);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    const int writes = stream.writes;
    EXPECT_EQ(QVL_Remove(file.get(), x(removal.key)), removal.result);
    // Removing what is not there saves nothing.
    if (removal.stored == kStored) {
      EXPECT_EQ(stream.writes, writes);
    }
    std::string expected = removal.stored;
    expected.append(kStored.size() - expected.size(), ' ');
    EXPECT_EQ(stream.bytes(), expected);
    EXPECT_EQ(QVL_Exists(file.get(), x(removal.key)), removal.result == 0 ? 0 : -1);
  }
}

// A read finds the next element of a name once the first is gone: a removal
// takes them all, and the last child leaves an empty element.
TEST(Remove, EveryElementOfThatNameGoesAndTheLastChildLeavesAnEmptyElement) {
  TestStream stream("<r>\n  <s a=\"1\"/>\n  <s a=\"2\"/>\n</r>\n");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_Remove(file.get(), x("s")), 0);
  EXPECT_EQ(QVL_Exists(file.get(), x("s")), 0);
  EXPECT_EQ(stream.bytes().substr(0, kDeclaration.size() + 12), kDeclaration + "<Quarvel/>\n ");
  ASSERT_EQ(QVL_SetInteger(file.get(), x("n"), 1), 0);
  EXPECT_EQ(stream.bytes().substr(0, kDeclaration.size() + 18),
            kDeclaration + "<Quarvel n=\"1\"/>\n ");
}

// Where a configuration is kept: a stream, or a settings file.
class Place {
 public:
  Place(bool file, const std::string& content) : stream_(content) {
    if (!file) return;
    path_ = (std::filesystem::temp_directory_path() /
             ("quarvel-remove-" + std::to_string(std::random_device()()) + ".xml"))
                .string();
    std::ofstream(path_, std::ios::binary) << content;
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (!path_.empty()) std::filesystem::remove(path_);
  }

  FilePtr open() {
    if (path_.empty()) {
      stream_.setPosition(0);
      return ::open(stream_.rw());
    }
    return FilePtr(QVL_Load(path_.c_str()));
  }

 private:
  TestStream stream_;
  std::string path_;
};

struct KeyKinds {
  const char* name;
  std::string content;
  std::vector<std::pair<std::string, std::string>> sets;  // made before the removal
  std::string key;
  std::vector<std::string> gone;  // keys the removal takes with it
};

// After a removal that returned 0, no read finds the key, whatever kind of
// value it held, in the handle and once it is opened again; other values stay.
TEST(Remove, NoReadFindsTheKeyAfterwardsInStreamsAndFiles) {
  const KeyKinds cases[] = {
      {"an attribute", "<r keep=\"1\" v=\"old\"/>", {}, "v", {}},
      {"element text", "<r keep=\"1\"><v>old</v></r>", {}, "v", {}},
      {"element text and the attribute a set added",
       "<r keep=\"1\"><v>old</v></r>",
       {{"v", "new"}},
       "v",
       {}},
      {"the same, deeper", "<r keep=\"1\"><s><v>old</v></s></r>", {{"s/v", "new"}}, "s/v", {}},
      {"an attribute and a section", "<r keep=\"1\" v=\"1\"><v a=\"2\"/></r>", {}, "v", {"v/a"}},
      {"attributes of one local name",
       "<r xmlns:p=\"urn:p\" keep=\"1\" p:v=\"1\" v=\"2\"/>",
       {},
       "v",
       {}},
      {"elements of one name", "<r keep=\"1\"><v>1</v><v a=\"2\"/></r>", {}, "v", {"v/a"}},
  };
  for (const bool inFile : {false, true}) {
    for (const KeyKinds& each : cases) {
      SCOPED_TRACE(std::string(each.name) + (inFile ? ", in a file" : ", in a stream"));
      Place place(inFile, each.content);
      FilePtr file = place.open();
      ASSERT_NE(file, nullptr);
      for (const auto& [key, value] : each.sets) {
        ASSERT_EQ(QVL_SetString(file.get(), x(key), x(value)), 0);
      }
      ASSERT_EQ(QVL_Exists(file.get(), x(each.key)), 1);
      ASSERT_EQ(QVL_Remove(file.get(), x(each.key)), 0);
      EXPECT_EQ(QVL_Exists(file.get(), x(each.key)), 0);
      for (const std::string& key : each.gone) EXPECT_EQ(QVL_Exists(file.get(), x(key)), 0) << key;
      file = place.open();
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(QVL_Exists(file.get(), x(each.key)), 0);
      for (const std::string& key : each.gone) EXPECT_EQ(QVL_Exists(file.get(), x(key)), 0) << key;
      EXPECT_EQ(getString(file.get(), "keep"), "1");
    }
  }
}

// A default the document type gives would still be read: such a key cannot
// be removed, and the call changes nothing.
TEST(Remove, AKeyWithADefaultOfTheDocumentTypeIsRefusedAndKept) {
  const std::string content =
      "<!DOCTYPE Quarvel [<!ATTLIST Quarvel v CDATA \"d\"><!ATTLIST s w CDATA \"e\">]>\n"
      "<Quarvel v=\"1\"><s w=\"2\"/><t/></Quarvel>\n";
  const std::pair<const char*, const char*> keys[] = {{"v", "1"}, {"s/w", "2"}};
  for (const auto& [key, value] : keys) {
    SCOPED_TRACE(key);
    TestStream stream(content);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    const std::string opened = stream.bytes();
    EXPECT_EQ(QVL_Remove(file.get(), x(key)), -1);
    EXPECT_EQ(stream.bytes(), opened);
    EXPECT_EQ(getString(file.get(), key), value);
  }
  // Without a declaration for its element the attribute goes.
  TestStream stream(content);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetString(file.get(), x("t/w"), x("3")), 0);
  EXPECT_EQ(QVL_Remove(file.get(), x("t/w")), 0);
  EXPECT_EQ(QVL_Exists(file.get(), x("t/w")), 0);
}

// A failed save keeps the removal in memory, the last document on the
// stream, and the next save writes the removal.
TEST(Remove, AFailedSaveLeavesTheKeyInTheStreamAndTheHandle) {
  TestStream stream(kStored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string before = stream.bytes();
  stream.refuseWrites = true;
  EXPECT_EQ(QVL_Remove(file.get(), x("video")), -1);
  EXPECT_NE(std::string(QVL_GetError()), "");
  EXPECT_EQ(stream.bytes(), before);
  EXPECT_EQ(QVL_Exists(file.get(), x("video/window")), 1);
  stream.refuseWrites = false;
  // The next save stores what the answer said: the key is still there.
  ASSERT_EQ(QVL_SetString(file.get(), x("mode"), x("lite")), 0);
  file.reset();
  file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "video/window/x"), "1");
  EXPECT_EQ(getString(file.get(), "mode"), "lite");
}

TEST(Exists, FindsWhatAReadWouldFindAndCreatesNothing) {
  const std::pair<const char*, int> cases[] = {
      {"version", 1}, {"video", 1},   {"video/width", 1}, {"video/window", 1},
      {"name", 1},    {"missing", 0}, {"video/depth", 0}, {"no/such/section", 0},
      {"a//b", -1},   {"1abc", -1},   {"xmlns", -1},
  };
  TestStream stream(kStored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string opened = stream.bytes();
  for (const auto& [key, found] : cases) EXPECT_EQ(QVL_Exists(file.get(), x(key)), found) << key;
  // Nothing was added in memory either: the next set writes only itself.
  ASSERT_EQ(QVL_SetString(file.get(), x("mode"), x("full")), 0);
  EXPECT_EQ(stream.bytes(), opened);
  // A read still adds the missing key's element, as it always has.
  EXPECT_EQ(getString(file.get(), "missing"), "");
  EXPECT_EQ(QVL_Exists(file.get(), x("missing")), 1);
  EXPECT_EQ(QVL_Exists(nullptr, x("version")), -1);
  EXPECT_EQ(QVL_Exists(file.get(), nullptr), -1);
}

// A read of a key under a missing section makes the section, which then has
// the document type's defaults: QVL_Exists says so before the read.
TEST(Exists, AgreesWithAReadOfADefaultUnderAMissingSection) {
  TestStream stream(
      "<!DOCTYPE Quarvel [<!ATTLIST n t CDATA \"d\"><!ATTLIST m u CDATA #IMPLIED>]>\n<Quarvel/>\n");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::pair<const char*, int> cases[] = {
      {"n/t", 1}, {"s/n/t", 1}, {"n/u", 0}, {"m/u", 0}, {"t", 0}, {"n/t/x", 0},
  };
  for (const auto& [key, found] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(QVL_Exists(file.get(), x(key)), found);
    const std::optional<std::string> read = getString(file.get(), key);
    EXPECT_EQ(read, std::optional<std::string>(found ? "d" : ""));
  }
}

// What the callback saw, and when to stop.
struct Listing {
  std::vector<std::string> names;
  std::size_t stopAfter = 1000;
  QVL_File* file = nullptr;
  std::vector<int> innerResults;
  bool freeInside = false;
};

int record(void* userdata, const xmlChar* name, int isSection) {
  auto& listing = *static_cast<Listing*>(userdata);
  listing.names.push_back(std::string(reinterpret_cast<const char*>(name)) +
                          (isSection ? "/" : ""));
  if (listing.file) {
    // Every call on the same handle fails while the listing runs.
    Sint32 n = 0;
    double d = 0;
    xmlChar* text = QVL_GetString(listing.file, x("version"));
    listing.innerResults = {QVL_SetString(listing.file, x("a"), x("b")),
                            QVL_SetInteger(listing.file, x("a"), 1),
                            QVL_SetDouble(listing.file, x("a"), 1),
                            QVL_GetInteger(listing.file, x("version"), &n),
                            QVL_GetDouble(listing.file, x("version"), &d),
                            text ? 0 : -1,
                            QVL_Remove(listing.file, x("version")),
                            QVL_Exists(listing.file, x("version")),
                            QVL_EnumerateKeys(listing.file, x(""), record, userdata)};
    xmlFree(text);
    if (listing.freeInside) QVL_Free(listing.file);
  }
  return listing.names.size() >= listing.stopAfter ? 1 : 0;
}

TEST(EnumerateKeys, ListsValuesThenSectionsEachNameOnce) {
  TestStream stream(
      "<r xmlns:q=\"urn:q\" b=\"1\" a=\"2\" q:c=\"3\">\n"
      "  <video w=\"1\"/>\n  <name>Ann</name>\n  <video w=\"2\"/>\n"
      "  <empty/>\n  <!-- a comment -->\n  <name>Bob</name>\n</r>\n");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string opened = stream.bytes();
  const std::pair<const char*, std::vector<std::string>> sections[] = {
      {"", {"b", "a", "c", "video/", "name", "empty/"}},
      {"/", {"b", "a", "c", "video/", "name", "empty/"}},
      {"video", {"w"}},
      {"empty", {}},
  };
  for (const auto& [section, expected] : sections) {
    Listing listing;
    EXPECT_EQ(QVL_EnumerateKeys(file.get(), x(section), record, &listing), 0) << section;
    EXPECT_EQ(listing.names, expected) << section;
  }
  Listing missing;
  EXPECT_EQ(QVL_EnumerateKeys(file.get(), x("nothing/here"), record, &missing), -1);
  EXPECT_EQ(QVL_EnumerateKeys(file.get(), x("a//b"), record, &missing), -1);
  EXPECT_EQ(QVL_EnumerateKeys(file.get(), x(""), nullptr, &missing), -1);
  EXPECT_TRUE(missing.names.empty());
  // Listing created nothing.
  ASSERT_EQ(QVL_SetString(file.get(), x("a"), x("2")), 0);
  EXPECT_EQ(stream.bytes(), opened);
}

TEST(EnumerateKeys, StopsWhenTheCallbackSaysSo) {
  TestStream stream(kStored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  Listing listing;
  listing.stopAfter = 3;
  EXPECT_EQ(QVL_EnumerateKeys(file.get(), x(""), record, &listing), 0);
  EXPECT_EQ(listing.names, (std::vector<std::string>{"version", "mode", "video/"}));
}

TEST(EnumerateKeys, CallsIntoTheSameHandleFailAndAFreeWaits) {
  TestStream stream(kStored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string opened = stream.bytes();
  Listing listing;
  listing.file = file.get();
  listing.stopAfter = 1;
  EXPECT_EQ(QVL_EnumerateKeys(file.get(), x(""), record, &listing), 0);
  EXPECT_EQ(listing.innerResults, std::vector<int>(9, -1));
  EXPECT_EQ(stream.bytes(), opened);
  EXPECT_EQ(getString(file.get(), "version"), "3");  // usable again afterwards
  // A handle freed from inside its listing stays whole for the rest of it and
  // goes once the listing returns (AddressSanitizer and valgrind see both).
  Listing freeing;
  freeing.file = file.release();
  freeing.freeInside = true;
  freeing.stopAfter = 2;
  EXPECT_EQ(QVL_EnumerateKeys(freeing.file, x(""), record, &freeing), 0);
  EXPECT_EQ(freeing.names, (std::vector<std::string>{"version", "mode"}));
}

}  // namespace

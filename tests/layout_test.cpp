// Where new elements go in a document that was read back: libxml2's formatter
// indents nothing there, so the library adds the whitespace. The same sets give
// the same bytes with or without a reopen, hand-indented documents keep their
// own layout, and running out of memory never leaves stray whitespace.
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

// A set of key to value, or a read of key when read is true.
struct Call {
  std::string key;
  std::string value;
  bool read = false;
};

Call set(std::string key, std::string value) { return {std::move(key), std::move(value), false}; }
Call get(std::string key) { return {std::move(key), {}, true}; }

testing::AssertionResult make(QVL_File* file, const Call& call) {
  if (call.read) {
    if (getString(file, call.key) == std::string()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "read of " << call.key << " gave no empty text";
  }
  if (QVL_SetString(file, x(call.key), x(call.value)) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "set of " << call.key << " failed";
}

// Frees the handle and opens the stream again from its start.
void reopen(FilePtr& file, TestStream& stream) {
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  ASSERT_NE(file, nullptr);
}

// Sections at depths 1 to 4, keys into sections that exist (empty ones and ones
// with children) and a read that adds three elements.
const std::vector<Call>& sessionCalls() {
  static const std::vector<Call> calls = {
      set("volume", "0.5"),          set("video/width", "640"),
      set("video/height", "480"),    set("audio/music/track", "intro"),
      set("audio/volume", "0.8"),    set("a/b/c/d/level", "4"),
      get("missing/deeper/key"),     set("a/b/x/name", "n"),
      set("a/b/c/d/gain", "2"),      set("a/b/c/note", "hi"),
      set("player/name", "Ann"),     set("a/e/f", "1"),
      set("video/mode/size", "big"),
  };
  return calls;
}

// libxml2's formatted serializer lays out a document built in one session.
const std::string kOneSession = kDeclaration +
                                "<Quarvel volume=\"0.5\">\n"
                                "  <video width=\"640\" height=\"480\">\n"
                                "    <mode size=\"big\"/>\n"
                                "  </video>\n"
                                "  <audio volume=\"0.8\">\n"
                                "    <music track=\"intro\"/>\n"
                                "  </audio>\n"
                                "  <a>\n"
                                "    <b>\n"
                                "      <c note=\"hi\">\n"
                                "        <d level=\"4\" gain=\"2\"/>\n"
                                "      </c>\n"
                                "      <x name=\"n\"/>\n"
                                "    </b>\n"
                                "    <e f=\"1\"/>\n"
                                "  </a>\n"
                                "  <missing>\n"
                                "    <deeper>\n"
                                "      <key/>\n"
                                "    </deeper>\n"
                                "  </missing>\n"
                                "  <player name=\"Ann\"/>\n"
                                "</Quarvel>\n";

// Runs the calls on an empty stream, reopening it before each call whose index
// reopenBefore holds.
std::string runSessions(const std::vector<bool>& reopenBefore) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  EXPECT_NE(file, nullptr);
  if (!file) return {};
  const std::vector<Call>& calls = sessionCalls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (reopenBefore[i]) reopen(file, stream);
    EXPECT_TRUE(make(file.get(), calls[i]));
  }
  return stream.bytes();
}

TEST(Layout, TheSameSetsGiveTheSameBytesWithOrWithoutAReopen) {
  const std::size_t count = sessionCalls().size();
  EXPECT_EQ(runSessions(std::vector<bool>(count, false)), kOneSession);
  // A reopen between a read and the next set would drop what the read added
  // in memory only.
  std::vector<bool> everywhere(count, true);
  for (std::size_t k = 0; k < count; ++k) {
    SCOPED_TRACE("reopened before call " + std::to_string(k));
    if (k > 0 && sessionCalls()[k - 1].read) {
      everywhere[k] = false;
      continue;
    }
    std::vector<bool> once(count, false);
    once[k] = true;
    EXPECT_EQ(runSessions(once), kOneSession);
  }
  SCOPED_TRACE("reopened before every call");
  EXPECT_EQ(runSessions(everywhere), kOneSession);
}

std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(QUARVEL_FIXTURES) + "/layout/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct HandWritten {
  const char* name;  // layout/NAME.xml, changed by the calls into layout/NAME.expected.xml
  std::vector<Call> calls;
};

const std::vector<HandWritten>& handWritten() {
  static const std::vector<HandWritten> list = {
      {"four_spaces",
       {set("video/height", "600"), set("audio/effects/level", "3"),
        set("video/mode/name", "window"), set("network/proxy/port", "8080")}},
      {"tabs",
       {set("input/keyboard/layout", "de"), set("input/mouse/buttons/left", "primary"),
        get("paths/cache/dir"), set("display/gamma", "1.0")}},
      {"blank_lines_comments",
       {set("audio/voice/volume", "0.8"), set("player/name", "Ann"),
        set("video/modes/list", "a b")}},
      {"nested",
       {set("a/b/c/e/f", "1"), set("a/b/g/h", "2"), set("a/i/j/k", "3"), set("a/b/c/e/z", "4")}},
      // No whitespace text: libxml2's formatter lays it out.
      {"one_line",
       {set("audio/effects/on", "1"), set("video/mode/name", "w"), set("player/name", "Ann")}},
      {"one_line_spaced", {set("player/name", "Ann"), set("network/port", "80")}},
      // Nothing is added among text, nor below a section that holds some.
      {"mixed",
       {get("credits/em/note"), set("credits/staff/lead/name", "Bo"), set("credits/extra/x", "1"),
        set("script/meta/author", "me"), set("audio/music/track", "intro")}},
  };
  return list;
}

TEST(Layout, HandIndentedDocumentsKeepTheirLayout) {
  for (const HandWritten& fixture : handWritten()) {
    SCOPED_TRACE(fixture.name);
    const std::string original = readFixture(std::string(fixture.name) + ".xml");
    const std::string expected = readFixture(std::string(fixture.name) + ".expected.xml");
    ASSERT_FALSE(original.empty());
    ASSERT_FALSE(expected.empty());
    TestStream stream(original);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    for (const Call& call : fixture.calls) EXPECT_TRUE(make(file.get(), call));
    EXPECT_EQ(stream.bytes(), expected);
  }
}

TEST(Layout, TextsOfSectionsAreUnchanged) {
  TestStream stream(readFixture("mixed.xml"));
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string credits = "Made by us and  in 1998";
  ASSERT_EQ(getString(file.get(), "credits"), credits);
  for (const Call& call : handWritten().back().calls) EXPECT_TRUE(make(file.get(), call));
  EXPECT_EQ(getString(file.get(), "credits"), credits);
  EXPECT_EQ(getString(file.get(), "credits/em"), "us");
  EXPECT_EQ(getString(file.get(), "script"), "go()");
}

// A removal takes whitespace only where the layout adds it: beside other
// text it belongs to a value, whose text stays as it was.
TEST(Layout, ARemovalLeavesTheTextOfOtherValues) {
  struct Case {
    std::string content;
    std::vector<Call> before;  // made before the removal
    std::string removed;
    std::string kept;  // whose text must not change
  };
  const Case cases[] = {
      {"<Quarvel><v><![CDATA[x]]> </v></Quarvel>", {set("v/a/b", "1")}, "v/a", "v"},
      {"<!DOCTYPE Quarvel [<!ENTITY e \"x\">]><Quarvel><v>&e; </v></Quarvel>",
       {set("v/a/b", "1")},
       "v/a",
       "v"},
      {"<Quarvel><v>x <a b=\"1\"/> </v></Quarvel>", {}, "v/a", "v"},
      {"<Quarvel><s>text<v>\n  <a/>\n</v></s></Quarvel>", {}, "s/v/a", "s"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.content);
    TestStream stream(each.content);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    const std::optional<std::string> text = getString(file.get(), each.kept);
    ASSERT_TRUE(text);
    for (const Call& call : each.before) ASSERT_TRUE(make(file.get(), call));
    ASSERT_EQ(QVL_Remove(file.get(), x(each.removed)), 0);
    EXPECT_EQ(getString(file.get(), each.kept), text);
    reopen(file, stream);
    EXPECT_EQ(getString(file.get(), each.kept), text);
  }
}

// libxml2's allocator with the n-th allocation failed while armed. It hands
// out blocks of malloc, so blocks made before or after stay compatible.
class FailingAllocator {
 public:
  FailingAllocator() {
    xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
    xmlMemSetup(std::free, allocate, resize, copy);
  }
  ~FailingAllocator() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
  FailingAllocator(const FailingAllocator&) = delete;
  FailingAllocator& operator=(const FailingAllocator&) = delete;

  void arm(long failAt) {
    count_ = 0;
    failAt_ = failAt;
    fired_ = false;
    armed_ = true;
  }
  void disarm() { armed_ = false; }
  bool fired() const { return fired_; }

 private:
  static bool failsNow() {
    if (!armed_ || ++count_ != failAt_) return false;
    fired_ = true;
    return true;
  }
  static void* allocate(std::size_t size) { return failsNow() ? nullptr : std::malloc(size); }
  static void* resize(void* block, std::size_t size) {
    return failsNow() ? nullptr : std::realloc(block, size);
  }
  static char* copy(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    void* block = allocate(size);
    return block ? static_cast<char*>(std::memcpy(block, text, size)) : nullptr;
  }

  xmlFreeFunc free_ = nullptr;
  xmlMallocFunc malloc_ = nullptr;
  xmlReallocFunc realloc_ = nullptr;
  xmlStrdupFunc strdup_ = nullptr;
  static inline bool armed_ = false;
  static inline bool fired_ = false;
  static inline long count_ = 0;
  static inline long failAt_ = 0;
};

TEST(Layout, RunningOutOfMemoryLeavesNoStrayWhitespace) {
  FailingAllocator allocator;
  for (const HandWritten& fixture : handWritten()) {
    const std::string original = readFixture(std::string(fixture.name) + ".xml");
    const std::string expected = readFixture(std::string(fixture.name) + ".expected.xml");
    ASSERT_FALSE(original.empty());
    const std::vector<Call>& calls = fixture.calls;
    // Each call with each of its libxml2 allocations failed in turn: a failed
    // call leaves the stream as it was, and the calls made again give the
    // layout of a run without failures.
    for (std::size_t c = 0; c < calls.size(); ++c) {
      bool fired = true;
      for (long n = 1; fired; ++n) {
        SCOPED_TRACE(std::string(fixture.name) + ", " + calls[c].key + ", allocation " +
                     std::to_string(n));
        TestStream stream(original);
        FilePtr file = open(stream.rw());
        ASSERT_NE(file, nullptr);
        for (std::size_t before = 0; before < c; ++before) {
          ASSERT_TRUE(make(file.get(), calls[before]));
        }
        const std::string stored = stream.bytes();
        allocator.arm(n);
        const bool ok = make(file.get(), calls[c]);
        allocator.disarm();
        fired = allocator.fired();
        if (!ok) {
          EXPECT_TRUE(fired);
          EXPECT_EQ(stream.bytes(), stored);
        }
        for (std::size_t after = c; after < calls.size(); ++after) {
          ASSERT_TRUE(make(file.get(), calls[after]));
        }
        EXPECT_EQ(stream.bytes(), expected);
      }
    }
  }
}

}  // namespace

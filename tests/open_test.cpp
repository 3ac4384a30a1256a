// Opening a configuration: what is read, what is written back, what is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

const std::string kEmptyConfiguration = kDeclaration + "<Quarvel/>\n";

TEST(Open, NullStreamGivesNull) { EXPECT_EQ(QVL_LoadRW(nullptr), nullptr); }

TEST(Open, EmptyStreamReceivesAnEmptyQuarvelRootFromOffsetZero) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.bytes(), kEmptyConfiguration);
}

// The library reads a stream in chunks of growing sizes: content ends at its
// first NUL, or at the stream's end, wherever the chunks split it (sizes on
// both sides of where the first chunks end), read whole or a byte at a time.
TEST(Open, ContentEndsAtItsFirstNulWhereverTheReadsSplitIt) {
  const std::string head = "<a v=\"";
  const std::string tail = "\"/>";
  for (const std::size_t size : {4095u, 4096u, 4097u, 12288u, 12289u, 61440u, 126977u, 300000u}) {
    for (const bool ended : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (ended ? ", then a NUL" : ""));
      const std::string value(size - head.size() - tail.size(), 'v');
      const std::string document = head + value + tail;
      TestStream stream(ended ? document + std::string("\0<b/>", 5) : document);
      FilePtr file = open(stream.rw());
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(getString(file.get(), "v"), value);
    }
  }
  TestStream slow(head + std::string(5000, 'w') + tail + std::string("\0<b/>", 5));
  slow.oneByteReads = true;
  FilePtr file = open(slow.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "v"), std::string(5000, 'w'));
}

TEST(Open, BlankOrZeroFilledStreamsCountAsEmpty) {
  for (const std::string& content : {std::string(" \n\t\r "), std::string(64, '\0'),
                                     std::string("\n\n") + std::string(10, '\0') + "junk"}) {
    SCOPED_TRACE(testing::PrintToString(content));
    TestStream stream(content);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    const std::string& bytes = stream.bytes();
    ASSERT_GE(bytes.size(), kEmptyConfiguration.size());
    EXPECT_EQ(bytes.substr(0, kEmptyConfiguration.size()), kEmptyConfiguration);
    // Whatever the stream held beyond the new document is left as it was.
    EXPECT_EQ(bytes.substr(kEmptyConfiguration.size()),
              content.size() > kEmptyConfiguration.size()
                  ? content.substr(kEmptyConfiguration.size())
                  : std::string());
  }
}

TEST(Open, RenamesTheRootAndWritesTheDocumentBack) {
  TestStream stream(
      "<?xml version=\"1.0\"?>\n<settings>\n  <!-- keep me -->\n  <video w=\"1\"/>\n</settings>\n");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.bytes(),
            kDeclaration + "<Quarvel>\n  <!-- keep me -->\n  <video w=\"1\"/>\n</Quarvel>\n");
}

TEST(Open, WritesBackEvenWhenNothingChanged) {
  const std::string stored = kDeclaration + "<Quarvel a=\"1\"/>\n";
  TestStream stream(stored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.bytes(), stored);
  EXPECT_EQ(stream.writes, 1);
}

TEST(Open, KeepsTheDeclarationsVersionAndStandaloneFlag) {
  TestStream stream("<?xml version=\"1.1\" standalone=\"yes\"?><r/>");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.bytes(),
            "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Quarvel/>\n");
}

// The document is stored from offset 0, so it is read from there whatever
// position the program left the stream at (at its end, to learn its size).
TEST(Open, ReadsFromOffsetZeroWhereverTheStreamStands) {
  const std::string stored = "<cfg v=\"7\"/>";
  for (std::size_t position : {std::size_t{0}, std::size_t{5}, stored.size()}) {
    TestStream stream(stored);
    stream.setPosition(position);
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr) << position;
    Sint32 v = 0;
    EXPECT_EQ(QVL_GetInteger(file.get(), x("v"), &v), 0);
    EXPECT_EQ(v, 7) << position;
    EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel v=\"7\"/>\n") << position;
  }
}

// Content from offset 0 that is not a document, such as a header before one,
// is refused like any other, and nothing is written over it.
TEST(Open, AHeaderBeforeTheDocumentIsRefusedAndKept) {
  const std::string stored = "HEADER<cfg v=\"7\"/>";
  TestStream stream(stored);
  stream.setPosition(6);
  EXPECT_EQ(QVL_LoadRW(stream.rw()), nullptr);
  EXPECT_EQ(stream.bytes(), stored);
  EXPECT_EQ(stream.writes, 0);
}

TEST(Open, AStreamThatRefusesWritesStillGivesAWorkingHandle) {
  TestStream stream("<r greeting=\"hello\"/>");
  stream.refuseWrites = true;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "greeting"), "hello");
  EXPECT_EQ(stream.bytes(), "<r greeting=\"hello\"/>");
}

TEST(Open, ReadOnlySdlMemoryStillGivesAWorkingHandle) {
  static const char kStored[] = "<r greeting=\"hello\"/>";
  SDL_RWops* rw = SDL_RWFromConstMem(kStored, sizeof kStored - 1);
  FilePtr file = open(rw);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "greeting"), "hello");
  file.reset();
  SDL_RWclose(rw);
}

// Anything that is not a document is someone's data: it is never overwritten.
TEST(Open, UnreadableContentIsRefusedAndLeftAlone) {
  const std::vector<std::string> unreadable = {
      "not xml at all",
      "<a><b></a>",
      "<a/><b/>",
      "<?xml version=\"1.0\"?>",
      "<!-- only a comment -->",
      "<a>&undefined;</a>",
      std::string("\xff\xfe<\0a\0>\0", 8),  // UTF-16 cut short
      "<a attr=\"\x80\"/>",
  };
  for (const std::string& content : unreadable) {
    SCOPED_TRACE(testing::PrintToString(content));
    TestStream stream(content);
    EXPECT_EQ(QVL_LoadRW(stream.rw()), nullptr);
    EXPECT_EQ(stream.bytes(), content);
    EXPECT_EQ(stream.writes, 0);
  }
}

TEST(Open, AReadErrorIsRefusedAndNothingIsWritten) {
  const std::string stored = kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n";
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, stored.size() / 2, stored.size() - 1}) {
    TestStream stream(stored);
    stream.readErrorAt = at;
    EXPECT_EQ(QVL_LoadRW(stream.rw()), nullptr) << at;
    EXPECT_EQ(stream.writes, 0);
    EXPECT_EQ(stream.bytes(), stored);
  }
#if SDL_MAJOR_VERSION != 2
  // SDL 2 reports a read error as the end of the stream: on an empty stream the
  // two cannot be told apart. SDL 1.2 reports -1, SDL3 an error status.
  TestStream empty;
  empty.readErrorAt = 0;
  EXPECT_EQ(QVL_LoadRW(empty.rw()), nullptr);
  EXPECT_EQ(empty.writes, 0);
#endif
}

TEST(Open, OneByteReadsLoadTheSameDocument) {
  const std::string stored = kDeclaration + "<Quarvel>\n  <video width=\"640\"/>\n</Quarvel>\n";
  TestStream stream(stored);
  stream.oneByteReads = true;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.bytes(), stored);
}

TEST(Open, ANulByteEndsTheContent) {
  // A zero-filled SDL memory block holding a document loads again and again.
  std::vector<char> block(512, '\0');
  SDL_RWops* rw = SDL_RWFromMem(block.data(), static_cast<int>(block.size()));
  FilePtr file = open(rw);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetInteger(file.get(), x("video/width"), 640), 0);
  file.reset();
  const std::string expected = kDeclaration + "<Quarvel>\n  <video width=\"640\"/>\n</Quarvel>\n";
  EXPECT_EQ(std::string(block.data()), expected);

  SDL_RWseek(rw, 0, RW_SEEK_SET);
  file = open(rw);
  ASSERT_NE(file, nullptr);
  Sint32 width = 0;
  EXPECT_EQ(QVL_GetInteger(file.get(), x("video/width"), &width), 0);
  EXPECT_EQ(width, 640);
  file.reset();
  EXPECT_EQ(std::string(block.data()), expected);
  SDL_RWclose(rw);
}

TEST(Open, FreeWritesNothingAndLeavesTheStreamWhereItWas) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(getString(file.get(), "added/by/reading"), "");
  const std::string before = stream.bytes();
  const int writes = stream.writes, seeks = stream.seeks;
  const long position = stream.position();
  file.reset();
  QVL_Free(nullptr);
  EXPECT_EQ(stream.bytes(), before);
  EXPECT_EQ(stream.writes, writes);
  EXPECT_EQ(stream.seeks, seeks);
  EXPECT_EQ(stream.position(), position);
  EXPECT_FALSE(stream.closed);
}

#ifndef QVL_SDL3  // SDL3 has no stream on a FILE of the program's own
TEST(Open, FileStreamRoundTrip) {
  char path[] = "/tmp/quarvel-open-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* fp = fdopen(fd, "w+b");
  SDL_RWops* rw = SDL_RWFromFP(fp, SDL_FALSE);
  FilePtr file = open(rw);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetString(file.get(), x("player/name"), x("Ann")), 0);
  file.reset();
  SDL_RWclose(rw);
  fclose(fp);

  rw = SDL_RWFromFile(path, "r+b");
  ASSERT_NE(rw, nullptr);
  file = open(rw);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "player/name"), "Ann");
  file.reset();
  SDL_RWclose(rw);
  std::remove(path);
}
#endif

#ifndef QVL_SDL3  // SDL3's version is a number (sdl3_stream_test.cpp)
TEST(Version, ConstantRecordAtOneAddress) {
  const SDL_version* first = QVL_Linked_Version();
  const SDL_version* second = QVL_Linked_Version();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->major, 0);
  EXPECT_EQ(first->minor, 3);
  EXPECT_EQ(first->patch, 0);
  SDL_version compiled;
  QVL_VERSION(&compiled);
  EXPECT_EQ(compiled.major, first->major);
  EXPECT_EQ(compiled.minor, first->minor);
  EXPECT_EQ(compiled.patch, first->patch);
}
#endif

}  // namespace

// What differs on SDL3's streams (the SDL3 build only): a stream handed over
// with closeio belongs to the handle, a read that fails is never the end of
// the stream, every save is flushed with SDL_FlushIO, and the version is one
// number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "helpers.h"
#include "test_stream.h"

namespace {

const std::string kStored = kDeclaration + "<Quarvel a=\"1\"/>\n";

// Content QVL_LoadIO must refuse, each with what makes the stream refuse it.
struct Refusal {
  const char* name;
  std::string content;
  std::size_t readErrorAt = std::string::npos;
  SDL_IOStatus endStatus = SDL_IO_STATUS_EOF;
};

std::vector<Refusal> refusals() {
  return {{"not a document", "not xml"},
          {"a read error at the start", kStored, 0},
          {"a read error halfway", kStored, kStored.size() / 2},
          {"a read error at the end", kStored, kStored.size()},
          {"a read error on an empty stream", "", 0},
          {"an end without SDL_IO_STATUS_EOF", kStored, std::string::npos, SDL_IO_STATUS_READY},
          {"an empty stream without SDL_IO_STATUS_EOF", "", std::string::npos, SDL_IO_STATUS_READY},
          {"an end that is not ready", "", std::string::npos, SDL_IO_STATUS_NOT_READY}};
}

TEST(Sdl3Stream, NullStreamGivesNull) {
  EXPECT_EQ(QVL_LoadIO(nullptr, false), nullptr);
  EXPECT_EQ(QVL_LoadIO(nullptr, true), nullptr);
}

TEST(Sdl3Stream, WithoutCloseioTheCallerKeepsTheStream) {
  TestStream stream(kStored);
  QVL_File* file = QVL_LoadIO(stream.rw(), false);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetInteger(file, x("b"), 2), 0);
  QVL_Free(file);
  EXPECT_FALSE(stream.closed);
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
}

TEST(Sdl3Stream, WithCloseioQvlFreeClosesTheStream) {
  TestStream stream(kStored);
  QVL_File* file = QVL_LoadIO(stream.rw(), true);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetInteger(file, x("b"), 2), 0);
  EXPECT_FALSE(stream.closed);
  const int writes = stream.writes;
  QVL_Free(file);
  EXPECT_TRUE(stream.closed);
  EXPECT_EQ(stream.writes, writes);  // closing writes nothing more
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
}

// Whatever makes the open fail, a stream handed over is closed and one the
// caller keeps is not; neither is written.
TEST(Sdl3Stream, AFailedOpenClosesAStreamHandedOverOnly) {
  for (const Refusal& refusal : refusals()) {
    for (bool closeio : {false, true}) {
      SCOPED_TRACE(std::string(refusal.name) + (closeio ? ", closeio" : ""));
      TestStream stream(refusal.content);
      stream.readErrorAt = refusal.readErrorAt;
      stream.endStatus = refusal.endStatus;
      EXPECT_EQ(QVL_LoadIO(stream.rw(), closeio), nullptr);
      EXPECT_EQ(stream.closed, closeio);
      EXPECT_EQ(stream.writes, 0);
      EXPECT_EQ(stream.bytes(), refusal.content);
    }
  }
}

// SDL3 reports the end of a stream as a status: an empty stream whose read
// fails is refused, never given a new document (SDL 2 cannot tell the two
// apart).
TEST(Sdl3Stream, OnlyTheEndOfTheStreamEndsTheContent) {
  TestStream empty;
  FilePtr file = open(empty.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(empty.bytes(), kDeclaration + "<Quarvel/>\n");
  file.reset();
  for (SDL_IOStatus status : {SDL_IO_STATUS_READY, SDL_IO_STATUS_NOT_READY, SDL_IO_STATUS_ERROR}) {
    TestStream stream;
    stream.endStatus = status;
    EXPECT_EQ(QVL_LoadIO(stream.rw(), false), nullptr) << status;
    EXPECT_EQ(stream.writes, 0) << status;
  }
}

// The handle a callback frees inside its own listing closes its stream when
// the listing returns, not before.
struct Listing {
  QVL_File* file;
  TestStream* stream;
  bool closedInside = true;
};

int freeInside(void* userdata, const xmlChar*, int) {
  auto* listing = static_cast<Listing*>(userdata);
  QVL_Free(listing->file);
  listing->closedInside = listing->stream->closed;
  return 1;
}

TEST(Sdl3Stream, AHandleFreedInItsOwnListingClosesItsStreamWhenTheListingEnds) {
  TestStream stream(kStored);
  Listing listing{QVL_LoadIO(stream.rw(), true), &stream};
  ASSERT_NE(listing.file, nullptr);
  EXPECT_EQ(QVL_EnumerateKeys(listing.file, x(""), freeInside, &listing), 0);
  EXPECT_FALSE(listing.closedInside);
  EXPECT_TRUE(stream.closed);
}

TEST(Sdl3Stream, EverySaveIsFlushed) {
  TestStream stream;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(stream.flushes, 1);
  ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 1), 0);
  ASSERT_EQ(QVL_SetString(file.get(), x("b"), x("2")), 0);
  EXPECT_EQ(stream.flushes, 3);
  ASSERT_EQ(getString(file.get(), "c"), "");
  EXPECT_EQ(stream.flushes, 3);  // reads save nothing
}

// A flush that fails has not handed the bytes on: the set fails, the last
// document is written back, and the value waits for the next save.
TEST(Sdl3Stream, AFailedFlushIsAFailedSave) {
  TestStream stream(kStored);
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  stream.refuseFlushNumber = stream.flushes;
  EXPECT_EQ(QVL_SetString(file.get(), x("b"), x("a long value that grows the document")), -1);
  std::string restored = kStored;
  restored.append(stream.bytes().size() - kStored.size(), ' ');
  EXPECT_EQ(stream.bytes(), restored);
  ASSERT_EQ(QVL_SetInteger(file.get(), x("c"), 3), 0);
  EXPECT_EQ(getString(file.get(), "b"), "a long value that grows the document");
  const std::string saved =
      kDeclaration + "<Quarvel a=\"1\" b=\"a long value that grows the document\" c=\"3\"/>\n";
  EXPECT_EQ(stream.bytes().substr(0, saved.size()), saved);
}

// An open whose flush fails still gives a working handle, as a refused write
// does.
TEST(Sdl3Stream, AStreamThatCannotFlushStillOpens) {
  TestStream stream(kStored);
  stream.refuseFlushes = true;
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(getString(file.get(), "a"), "1");
  EXPECT_EQ(QVL_SetInteger(file.get(), x("b"), 2), -1);
  // The last document again, padded over the bytes of the one that failed.
  std::string restored = kStored;
  restored.append(stream.bytes().size() - kStored.size(), ' ');
  EXPECT_EQ(stream.bytes(), restored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// SDL_IOFromFile's streams name their FILE: one opened for appending is
// refused before anything is written, and closed when handed over (on
// Windows, found by its first write).
TEST(Sdl3Stream, AnAppendingFileIsRefusedAtOpen) {
  const std::string path = testing::TempDir() + "quarvel_sdl3_" + std::to_string(getpid()) + ".xml";
  std::ofstream(path, std::ios::binary) << kStored;
#ifdef _WIN32
  // SDL's Windows file streams append by seeking to the end themselves, which
  // nothing outside them can see: the open's write is the one misplaced write,
  // seen by the offset it leaves, and the handle writes nothing more. (Those
  // streams share nothing with other readers: the file is read once closed.)
  {
    SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "a+b");
    ASSERT_NE(io, nullptr);
    QVL_File* file = QVL_LoadIO(io, true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QVL_SetInteger(file, x("b"), 2), -1);
    EXPECT_EQ(QVL_SetInteger(file, x("c"), 3), -1);
    QVL_Free(file);
    EXPECT_EQ(readFile(path), kStored + kStored);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kStored;
  }
#else
  for (bool closeio : {false, true}) {
    SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "a+b");
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(QVL_LoadIO(io, closeio), nullptr);
    if (!closeio) SDL_CloseIO(io);
    EXPECT_EQ(readFile(path), kStored);
  }
#endif
  // The same file opened for update is taken, and closed by QVL_Free.
  SDL_IOStream* io = SDL_IOFromFile(path.c_str(), "r+b");
  ASSERT_NE(io, nullptr);
  QVL_File* file = QVL_LoadIO(io, true);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(QVL_SetInteger(file, x("b"), 2), 0);
#ifndef _WIN32
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
#endif
  QVL_Free(file);
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
  std::remove(path.c_str());
}

TEST(Sdl3Version, OneNumberTheHeaderAndTheLibraryAgreeOn) {
  const int version = QVL_Version();
  EXPECT_EQ(version, QVL_VERSION);
  EXPECT_EQ(SDL_VERSIONNUM_MAJOR(version), QVL_MAJOR_VERSION);
  EXPECT_EQ(SDL_VERSIONNUM_MINOR(version), QVL_MINOR_VERSION);
  EXPECT_EQ(SDL_VERSIONNUM_MICRO(version), QVL_MICRO_VERSION);
  EXPECT_EQ(QVL_VERSION, SDL_VERSIONNUM(QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_MICRO_VERSION));
  EXPECT_TRUE(QVL_VERSION_ATLEAST(0, 0, 0));
  EXPECT_TRUE(QVL_VERSION_ATLEAST(QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_MICRO_VERSION));
  EXPECT_FALSE(QVL_VERSION_ATLEAST(QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_MICRO_VERSION + 1));
  EXPECT_FALSE(QVL_VERSION_ATLEAST(QVL_MAJOR_VERSION, QVL_MINOR_VERSION + 1, 0));
  EXPECT_FALSE(QVL_VERSION_ATLEAST(QVL_MAJOR_VERSION + 1, 0, 0));
}

}  // namespace

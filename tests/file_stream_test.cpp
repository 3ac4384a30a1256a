// Real files through SDL's stdio streams: what a set returned 0 for is in the
// file at once, a writer killed right after its set leaves exactly that
// document, and a stream that appends is never written past its document.
// Its own program: it forks, and valgrind need not see it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "helpers.h"
#include "test_stream.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class FileStream : public testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "quarvel_file_stream_" + std::to_string(getpid()) + ".xml";
  }
  void TearDown() override { std::remove(path_.c_str()); }

  std::string path_;
};

// Nothing waits in the C library's buffer once the setter returns: another
// reader of the file sees the new document while the stream is still open.
TEST_F(FileStream, ASetIsInTheFileBeforeTheStreamIsClosed) {
  writeFile(path_, "<r/>");
  SDL_RWops* rw = SDL_RWFromFile(path_.c_str(), "r+b");
  ASSERT_NE(rw, nullptr);
  FilePtr file = open(rw);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readFile(path_), kDeclaration + "<Quarvel/>\n");
  ASSERT_EQ(QVL_SetInteger(file.get(), x("video/width"), 640), 0);
  EXPECT_EQ(readFile(path_), kDeclaration + "<Quarvel>\n  <video width=\"640\"/>\n</Quarvel>\n");
  file.reset();
  SDL_RWclose(rw);
}

// The document a set of round = value makes from content.
std::string afterSet(const std::string& content, int value) {
  TestStream stream(content);
  FilePtr file = open(stream.rw());
  if (!file || QVL_SetInteger(file.get(), x("progress/round"), value) != 0) return "failed";
  return stream.bytes();
}

// A child opens the file, sets a value, tells the parent the setter returned
// 0 and is killed at once with SIGKILL: its document is in the file, byte for
// byte, every time.
TEST_F(FileStream, AWriterKilledRightAfterASetLeavesItsDocument) {
  std::string content = largeDocument();
  ASSERT_GE(content.size(), 1u << 20);
  writeFile(path_, content);
  std::mt19937 random(20261222);
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const int value = static_cast<int>(random() % 1000000);
    const std::string expected = afterSet(content, value);
    ASSERT_NE(expected, "failed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      SDL_RWops* rw = SDL_RWFromFile(path_.c_str(), "r+b");
      QVL_File* file = rw ? QVL_LoadRW(rw) : nullptr;
      const char result = file && QVL_SetInteger(file, x("progress/round"), value) == 0 ? 'y' : 'n';
      if (write(ready[1], &result, 1) != 1) _exit(2);
      pause();  // killed here, with the stream still open
      _exit(3);
    }
    close(ready[1]);
    char result = 0;
    const bool told = read(ready[0], &result, 1) == 1;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_TRUE(told) << "round " << round;
    ASSERT_EQ(result, 'y') << "round " << round;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
    const std::string stored = readFile(path_);
    ASSERT_EQ(stored.size(), expected.size()) << "round " << round;
    ASSERT_TRUE(stored == expected) << "round " << round;
    content = stored;
  }
}

#if SDL_MAJOR_VERSION >= 2
// SDL 2 tells a stdio stream apart, so one opened for appending is refused
// before anything is written.
TEST_F(FileStream, AnAppendingStreamIsRefusedAtOpen) {
  const std::string stored = "<r a=\"1\"/>";
  writeFile(path_, stored);
  SDL_RWops* rw = SDL_RWFromFile(path_.c_str(), "a+b");
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(QVL_LoadRW(rw), nullptr);
  SDL_RWclose(rw);
  EXPECT_EQ(readFile(path_), stored);
}
#else
// SDL 1.2 cannot tell: the first write that lands at the end is seen by the
// offset it leaves, fails, and is the last one that handle makes.
TEST_F(FileStream, AnAppendingStreamFailsAndIsWrittenNoMore) {
  writeFile(path_, "");
  SDL_RWops* rw = SDL_RWFromFile(path_.c_str(), "a+b");
  ASSERT_NE(rw, nullptr);
  FilePtr file = open(rw);
  ASSERT_NE(file, nullptr);
  const std::string opened = readFile(path_);
  EXPECT_EQ(opened, kDeclaration + "<Quarvel/>\n");  // an empty file: its end is offset 0
  EXPECT_EQ(QVL_SetInteger(file.get(), x("a"), 1), -1);
  const std::string misplaced = readFile(path_);
  EXPECT_EQ(misplaced, opened + kDeclaration + "<Quarvel a=\"1\"/>\n");
  EXPECT_EQ(QVL_SetInteger(file.get(), x("b"), 2), -1);
  EXPECT_EQ(QVL_SetInteger(file.get(), x("a"), 3), -1);
  EXPECT_EQ(readFile(path_), misplaced);
  file.reset();
  SDL_RWclose(rw);
}
#endif

// A memory stream that takes the bytes but cannot be sought afterwards has
// not shown where they went: the set fails and the last document is put back.
// The first write over bytes the stream held is the one that must show it
// (the open's write into an empty stream cannot: one that appends would put
// it there too).
TEST(StreamFlush, AFailedFlushIsAFailedSave) {
  TestStream stream("");
  FilePtr file = open(stream.rw());
  ASSERT_NE(file, nullptr);
  const std::string before = stream.bytes();
  // The save seeks to 0, writes, then seeks again to hand the bytes on.
  stream.refuseSeekNumber = stream.seeks + 1;
  EXPECT_EQ(QVL_SetString(file.get(), x("a"), x("new")), -1);
  // Put back, with blanks over the bytes the failed write reached.
  const std::string failed = kDeclaration + "<Quarvel a=\"new\"/>\n";
  EXPECT_EQ(stream.bytes(), before + std::string(failed.size() - before.size(), ' '));
  EXPECT_EQ(QVL_SetString(file.get(), x("b"), x("2")), 0);
  EXPECT_EQ(getString(file.get(), "a"), "new");
  EXPECT_EQ(stream.bytes(), kDeclaration + "<Quarvel a=\"new\" b=\"2\"/>\n");
#if SDL_MAJOR_VERSION < 3
  // Later saves only flush, by a seek to offset 0 (an SDL_RWops has no
  // flush of its own): a refused one fails the save just the same.
  const std::string saved = stream.bytes();
  stream.refuseSeekNumber = stream.seeks + 1;
  EXPECT_EQ(QVL_SetString(file.get(), x("c"), x("3")), -1);
  const std::string refused = kDeclaration + "<Quarvel a=\"new\" b=\"2\" c=\"3\"/>\n";
  EXPECT_EQ(stream.bytes(), saved + std::string(refused.size() - saved.size(), ' '));
  EXPECT_STREQ(QVL_GetError(), "stream: refused the seek that flushes the write");
#endif
}

}  // namespace

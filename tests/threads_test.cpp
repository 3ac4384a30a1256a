// Several threads at once, each with its own handle on its own stream.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

TEST(Threads, HandlesOnSeparateStreamsWorkSideBySide) {
  startSdl();
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      int& failed = failures[t];
      TestStream stream;
      FilePtr file = open(stream.rw());
      if (!file) {
        ++failed;
        return;
      }
      for (int i = 0; i < kRounds; ++i) {
        const std::string key = "t" + std::to_string(t) + "/k" + std::to_string(i % 17);
        failed += QVL_SetInteger(file.get(), x(key + "/n"), t * 100000 + i) != 0;
        failed += QVL_SetDouble(file.get(), x(key + "/d"), i + 0.25) != 0;
        failed += QVL_SetString(file.get(), x(key + "/s"), x(std::to_string(i))) != 0;
        Sint32 n = 0;
        double d = 0;
        failed += QVL_GetInteger(file.get(), x(key + "/n"), &n) != 0 || n != t * 100000 + i;
        failed += QVL_GetDouble(file.get(), x(key + "/d"), &d) != 0 || d != i + 0.25;
        failed += getString(file.get(), key + "/s") != std::to_string(i);
        failed += !linkedVersionIsTheHeaders();
      }
      file.reset();
      stream.setPosition(0);
      file = open(stream.rw());
      Sint32 n = 0;
      failed += !file ||
                QVL_GetInteger(file.get(), x("t" + std::to_string(t) + "/k0/n"), &n) != 0 ||
                n != t * 100000 + 136;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// Two threads that fail differently at the same time each read their own
// text, every time.
TEST(Threads, EachReadsItsOwnErrorText) {
  startSdl();
  constexpr int kRounds = 2000;
  std::atomic<int> ready{0};
  // Counts the rounds that went wrong and keeps what the first one answered.
  struct Wrong {
    int count = 0;
    std::string first;
    void note(int round, int result) {
      if (count++ == 0)
        first = "round " + std::to_string(round) + ": " + std::to_string(result) + ", \"" +
                QVL_GetError() + "\"";
    }
  };
  auto failRepeatedly = [&](const char* key, const char* value, const std::string& expected,
                            Wrong& wrong) {
    TestStream stream;
    const FilePtr file = open(stream.rw());
    ++ready;
    while (ready < 2) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) {
      const int failed = QVL_SetString(file.get(), x(key), x(value));
      if (failed != -1 || QVL_GetError() != expected) wrong.note(i, failed);
      // A success in between changes nothing.
      const int succeeded = QVL_SetInteger(file.get(), x("ok"), i);
      if (succeeded != 0 || QVL_GetError() != expected) wrong.note(i, succeeded);
    }
  };
  QVL_ClearError();
  Wrong wrongKeys;
  Wrong wrongValues;
  // Each thread ends once its handle and stream are gone.
  std::thread keys([&] {
    failRepeatedly("a//b", "v", "key \"a//b\": empty component", wrongKeys);
    endThread();
  });
  std::thread values([&] {
    failRepeatedly("k", "caf\xff", "value for \"k\": not valid UTF-8 at byte 3", wrongValues);
    endThread();
  });
  keys.join();
  values.join();
  EXPECT_EQ(wrongKeys.count, 0) << wrongKeys.first;
  EXPECT_EQ(wrongValues.count, 0) << wrongValues.first;
  // Nor does this thread read theirs.
  EXPECT_STREQ(QVL_GetError(), "");
}

}  // namespace

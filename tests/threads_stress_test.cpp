// Eight threads, each with its own handle on its own stream, making thousands
// of mixed calls: sets of every type, gets of set and missing keys, refused
// keys and values, and reopens; every result is checked against what the
// thread stored. Run under ThreadSanitizer by scripts/stages/50-tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"
#include "test_stream.h"

namespace {

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 5000;

std::atomic<long> callsMade{0};

// One thread's work; returns the number of wrong results.
int mixedCalls(int thread) {
  std::mt19937 random(1000 + thread);
  TestStream stream(thread % 2 ? "<cfg owner=\"t\"/>" : "");
  FilePtr file = open(stream.rw());
  if (!file) return 1;
  std::map<std::string, std::string> texts;
  std::map<std::string, Sint32> integers;
  int wrong = 0;
  long calls = 1;
  const auto key = [&](const char* kind) {
    return std::string(kind) + "/t" + std::to_string(thread) + "/k" + std::to_string(random() % 23);
  };
  while (calls < kCallsPerThread) {
    ++calls;
    switch (random() % 8) {
      case 0: {
        const std::string k = key("s"), v = "v" + std::to_string(random());
        wrong += QVL_SetString(file.get(), x(k), x(v)) != 0;
        texts[k] = v;
        break;
      }
      case 1: {
        const std::string k = key("n");
        const auto v = static_cast<Sint32>(random());
        wrong += QVL_SetInteger(file.get(), x(k), v) != 0;
        integers[k] = v;
        break;
      }
      case 2: {
        const double v = random() / 7.0;
        wrong += QVL_SetDouble(file.get(), x("d/t" + std::to_string(thread)), v) != 0;
        double back = 0;
        ++calls;
        wrong +=
            QVL_GetDouble(file.get(), x("d/t" + std::to_string(thread)), &back) != 0 || back != v;
        break;
      }
      case 3: {
        const std::string k = key("s");
        const auto found = texts.find(k);
        wrong += getString(file.get(), k) != (found == texts.end() ? "" : found->second);
        break;
      }
      case 4: {
        const std::string k = key("n");
        Sint32 back = -1;
        const auto found = integers.find(k);
        wrong += QVL_GetInteger(file.get(), x(k), &back) != 0 ||
                 back != (found == integers.end() ? 0 : found->second);
        break;
      }
      case 5:
        // Refused keys and values change nothing.
        wrong += QVL_SetString(file.get(), x("bad//key"), x("v")) != -1;
        ++calls;
        wrong += QVL_SetString(file.get(), x("good"), x("\x01")) != -1;
        break;
      case 6:
        wrong += !linkedVersionIsTheHeaders();
        break;
      default:
        if (random() % 20 == 0) {
          file.reset();
          stream.setPosition(0);
          file = open(stream.rw());
          if (!file) return wrong + 1;
        } else {
          wrong += getString(file.get(), "missing/m" + std::to_string(random() % 5)) != "";
        }
    }
  }
  // Everything stored reads back from a fresh handle on the stream.
  file.reset();
  stream.setPosition(0);
  file = open(stream.rw());
  if (!file) return wrong + 1;
  for (const auto& [k, v] : texts) wrong += getString(file.get(), k) != v;
  for (const auto& [k, v] : integers) {
    Sint32 back = 0;
    wrong += QVL_GetInteger(file.get(), x(k), &back) != 0 || back != v;
  }
  callsMade += calls + static_cast<long>(texts.size() + integers.size());
  return wrong;
}

TEST(ThreadsStress, EightHandlesOnEightStreamsMakeThousandsOfCallsEach) {
  startSdl();
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  callsMade = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      wrong[t] = mixedCalls(t);
      endThread();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_GE(callsMade.load(), kThreads * kCallsPerThread);
  std::printf("calls made by %d threads: %ld\n", kThreads, callsMade.load());
}

}  // namespace

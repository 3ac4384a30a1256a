// Writers killed with SIGKILL while they set values in a file of more than a
// megabyte: at random moments, and, through strace, on entering the rename
// that ends a save. After every kill the file opens and holds, byte for byte,
// the last acknowledged document or the one in flight.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace files {
namespace {

const std::string kName = "settings.xml";
const std::string kKey = "progress/round";
constexpr int kRandomKills = 300;
constexpr int kTracedKills = 15;

// The documents the sets of kKey can leave, as the library itself writes
// them: made from one set of the marker on a copy of start.
SetOutcomes outcomesOf(const std::string& start) {
  ScratchDir copy;
  const std::string path = copy / kName;
  writeFile(path, start);
  const Handle file = load(path);
  if (!file || QVL_SetInteger(file.get(), x(kKey), static_cast<Sint32>(SetOutcomes::kMarker)) != 0)
    return SetOutcomes(start, std::nullopt);
  return SetOutcomes(start, readFile(path));
}

// What a reader sees of kKey in the document holding value.
std::string shown(long value) { return value < 0 ? "" : std::to_string(value); }

bool killedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

class Crash : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    writeFile(path_, largeDocument());
    outcomes_ = std::make_unique<SetOutcomes>(outcomesOf(readFile(path_)));
    ASSERT_TRUE(outcomes_->ready());
    ASSERT_GE(readFile(path_).size(), 1u << 20);
  }

  // After a kill: the file opens and holds the document of acknowledged or of
  // inFlight (when there was one), and at most the one temporary file the
  // killed save left. Returns the value it holds.
  long expectOneOf(long acknowledged, std::optional<long> inFlight, int round) {
    const std::optional<long> held = outcomes_->valueOf(readFile(path_));
    EXPECT_TRUE(held) << "round " << round << ": the file holds neither document";
    if (!held) return -2;
    EXPECT_TRUE(*held == acknowledged || (inFlight && *held == *inFlight))
        << "round " << round << ": holds " << *held << ", acknowledged " << acknowledged;
    EXPECT_EQ(valueInFile(path_, kKey), shown(*held)) << "round " << round;
    EXPECT_LE(temporaries(dir_.path(), kName).size(), 1u) << "round " << round;
    return *held;
  }

  // A last set through a new handle clears what the kills left.
  void expectCleanAfterOneMoreSet(long last) {
    const Handle file = load(path_);
    ASSERT_TRUE(file);
    ASSERT_EQ(QVL_SetInteger(file.get(), x(kKey), static_cast<Sint32>(last + 1)), 0);
    EXPECT_EQ(readFile(path_), outcomes_->after(last + 1));
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{kName});
  }

  std::vector<std::string> strace(int when) const {
    const std::string renames = "/^rename(at2?)?$";
    return {kStrace,
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + renames,
            "-e",
            "inject=" + renames + ":signal=KILL:when=" + std::to_string(when)};
  }

  ScratchDir dir_;
  std::string path_ = dir_ / kName;
  std::unique_ptr<SetOutcomes> outcomes_;
  std::mt19937 random_{20251222};
};

// The time one save takes here, from a writer that makes a few: the range
// the random kills are spread over.
std::chrono::microseconds saveTime(const std::string& path, long first) {
  constexpr int kSets = 4;
  Process writer({kSetLoop, path, kKey, std::to_string(first), std::to_string(kSets)});
  if (writer.readLine() != "ready") return std::chrono::microseconds(20000);
  const auto start = std::chrono::steady_clock::now();
  writer.readLines();
  writer.wait();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start) /
         kSets;
}

// Starts a set loop with args, kills it with SIGKILL after pause, and returns
// the last value it said it saved, counting on from last; nullopt, with the
// failure added, when it did not start, was not killed, or said anything else.
std::optional<long> killedWriter(const std::vector<std::string>& args,
                                 std::chrono::microseconds pause, long last, int round) {
  Process writer(args);
  if (writer.readLine() != "ready") {
    ADD_FAILURE() << "round " << round << ": the writer did not start";
    return std::nullopt;
  }
  std::this_thread::sleep_for(pause);
  writer.kill(SIGKILL);
  const int status = writer.wait();
  if (!killedBy(status, SIGKILL)) {
    ADD_FAILURE() << "round " << round << ": status " << status;
    return std::nullopt;
  }
  long acknowledged = last;
  for (const std::string& told : writer.readLines()) {
    if (told != std::to_string(acknowledged + 1)) {
      ADD_FAILURE() << "round " << round << ": told " << told << " after " << acknowledged;
      return std::nullopt;
    }
    ++acknowledged;
  }
  return acknowledged;
}

TEST_F(Crash, WritersKilledAtRandomMomentsLeaveTheLastOrTheInFlightDocument) {
  const std::chrono::microseconds save = saveTime(path_, 0);
  long last = outcomes_->valueOf(readFile(path_)).value_or(-2);
  ASSERT_GE(last, 0);
  // Kills within the first two saves of each writer, anywhere in them.
  std::uniform_int_distribution<long> delay(0, save.count() + save.count() / 2);
  int inFlight = 0;
  for (int round = 0; round < kRandomKills; ++round) {
    const std::optional<long> told =
        killedWriter({kSetLoop, path_, kKey, std::to_string(last + 1)},
                     std::chrono::microseconds(delay(random_)), last, round);
    ASSERT_TRUE(told);
    const long acknowledged = *told;
    const long held = expectOneOf(acknowledged, acknowledged + 1, round);
    ASSERT_FALSE(HasFailure());
    inFlight += held != acknowledged;
    last = held;
  }
  RecordProperty("in_flight_documents_kept", inFlight);
  expectCleanAfterOneMoreSet(last);
}

// Writers committing batches of kBatch values: after every kill each key of
// the batch holds the last acknowledged value or every one the value in
// flight, never some of each.
TEST_F(Crash, BatchWritersKilledAtRandomMomentsLeaveTheLastOrTheInFlightBatchWhole) {
  constexpr int kBatch = 20;
  constexpr int kRounds = kRandomKills / 3;
  const std::string keys = "batch";
  const std::chrono::microseconds save = saveTime(path_, 0);
  std::uniform_int_distribution<long> delay(0, 2 * save.count());
  // The batch's values in the file, which must all be the same.
  const auto held = [&](int round) -> long {
    const Handle file = load(path_);
    EXPECT_TRUE(file) << "round " << round << ": the file does not open";
    if (!file) return -2;
    const std::optional<std::string> first = get(file.get(), keys + "/k0");
    for (int k = 1; k < kBatch; ++k) {
      EXPECT_EQ(get(file.get(), keys + "/k" + std::to_string(k)), first)
          << "round " << round << ": part of a batch, key " << k;
    }
    return first && !first->empty() ? std::stol(*first) : -1;
  };
  long last = -1;
  int inFlight = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::optional<long> told = killedWriter(
        {kSetLoop, path_, keys, std::to_string(last + 1), "-1", std::to_string(kBatch)},
        std::chrono::microseconds(delay(random_)), last, round);
    ASSERT_TRUE(told);
    const long acknowledged = *told;
    const long now = held(round);
    EXPECT_TRUE(now == acknowledged || now == acknowledged + 1)
        << "round " << round << ": holds " << now << ", acknowledged " << acknowledged;
    EXPECT_LE(temporaries(dir_.path(), kName).size(), 1u) << "round " << round;
    ASSERT_FALSE(HasFailure());
    inFlight += now != acknowledged;
    last = now;
  }
  RecordProperty("in_flight_batches_kept", inFlight);
}

TEST_F(Crash, ToolSetsKilledAtRandomMomentsLeaveTheLastOrTheInFlightDocument) {
  long last = -1;
  // The time one whole run of the tool takes: kills are spread over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run({kTool, "set", "--int", path_, kKey, "0"}), 0);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  last = 0;
  std::uniform_int_distribution<long> delay(0, runTime.count() + runTime.count() / 20);
  int kills = 0;
  for (int round = 0; kills < kRandomKills && round < 3 * kRandomKills; ++round) {
    const long value = last + 1;
    Process tool({kTool, "set", "--int", path_, kKey, std::to_string(value)});
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random_)));
    tool.kill(SIGKILL);
    const int status = tool.wait();
    const bool killed = killedBy(status, SIGKILL);
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "round " << round << ": status " << status;
    kills += killed;
    last = expectOneOf(killed ? last : value, killed ? std::optional<long>(value) : std::nullopt,
                       round);
    ASSERT_FALSE(HasFailure());
  }
  EXPECT_GE(kills, kRandomKills);
  expectCleanAfterOneMoreSet(last);
}

// The kill comes on entering the rename: the temporary file holds the whole
// new document, flushed, and the file still the last acknowledged one; the
// next save removes the temporary file.
TEST_F(Crash, WritersKilledBeforeTheRenameLeaveTheLastDocumentAndAFullTemporary) {
  if (kStrace.empty()) GTEST_SKIP() << "strace was not found when the tests were configured";
  long last = -1;
  std::uniform_int_distribution<int> when(1, 4);
  for (int round = 0; round < kTracedKills; ++round) {
    const int rename = when(random_);
    std::vector<std::string> args = strace(rename);
    args.insert(args.end(), {kSetLoop, path_, kKey, std::to_string(last + 1)});
    Process traced(args);
    ASSERT_EQ(traced.readLine(), "ready") << "round " << round;
    const std::vector<std::string> told = traced.readLines();
    traced.wait();
    ASSERT_EQ(told.size(), static_cast<std::size_t>(rename - 1)) << "round " << round;
    const long acknowledged = last + rename - 1;
    EXPECT_EQ(readFile(path_), outcomes_->after(acknowledged)) << "round " << round;
    const std::vector<std::string> left = temporaries(dir_.path(), kName);
    ASSERT_EQ(left.size(), 1u) << "round " << round;
    EXPECT_EQ(readFile(dir_ / left[0]), outcomes_->after(acknowledged + 1)) << "round " << round;
    ASSERT_FALSE(HasFailure());
    last = acknowledged;
  }
  expectCleanAfterOneMoreSet(last);
}

// A batch writer killed on entering its save's rename: the file is the last
// acknowledged batch, the temporary file the whole batch in flight.
TEST_F(Crash, BatchWritersKilledBeforeTheRenameLeaveTheLastBatchAndTheWholeNextOne) {
  if (kStrace.empty()) GTEST_SKIP() << "strace was not found when the tests were configured";
  constexpr int kBatch = 20;
  // The value every key of the batch holds in a document, or -1 when the
  // keys disagree or none is there.
  const auto batchIn = [&](const std::string& document) -> long {
    ScratchDir copy;
    const std::string path = copy / kName;
    writeFile(path, document);
    const Handle file = load(path);
    if (!file) return -2;
    const std::optional<std::string> first = get(file.get(), "batch/k0");
    for (int k = 1; k < kBatch; ++k) {
      if (get(file.get(), "batch/k" + std::to_string(k)) != first) return -1;
    }
    return first && !first->empty() ? std::stol(*first) : -1;
  };
  long last = -1;
  std::uniform_int_distribution<int> when(1, 3);
  for (int round = 0; round < kTracedKills; ++round) {
    const int rename = when(random_);
    std::vector<std::string> args = strace(rename);
    args.insert(args.end(),
                {kSetLoop, path_, "batch", std::to_string(last + 1), "-1", std::to_string(kBatch)});
    Process traced(args);
    ASSERT_EQ(traced.readLine(), "ready") << "round " << round;
    const std::vector<std::string> told = traced.readLines();
    traced.wait();
    ASSERT_EQ(told.size(), static_cast<std::size_t>(rename - 1)) << "round " << round;
    const long acknowledged = last + rename - 1;
    EXPECT_EQ(batchIn(readFile(path_)), acknowledged) << "round " << round;
    const std::vector<std::string> left = temporaries(dir_.path(), kName);
    ASSERT_EQ(left.size(), 1u) << "round " << round;
    EXPECT_EQ(batchIn(readFile(dir_ / left[0])), acknowledged + 1) << "round " << round;
    ASSERT_FALSE(HasFailure());
    last = acknowledged;
  }
}

TEST_F(Crash, ToolSetsKilledBeforeTheRenameLeaveTheLastDocumentAndAFullTemporary) {
  if (kStrace.empty()) GTEST_SKIP() << "strace was not found when the tests were configured";
  long last = -1;
  for (int round = 0; round < kTracedKills; ++round) {
    std::vector<std::string> args = strace(1);
    args.insert(args.end(), {kTool, "set", "--int", path_, kKey, std::to_string(last + 1)});
    const int status = run(args);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    EXPECT_EQ(readFile(path_), outcomes_->after(last)) << "round " << round;
    const std::vector<std::string> left = temporaries(dir_.path(), kName);
    ASSERT_EQ(left.size(), 1u) << "round " << round;
    EXPECT_EQ(readFile(dir_ / left[0]), outcomes_->after(last + 1)) << "round " << round;
    ASSERT_FALSE(HasFailure());
    // The next run's save clears it and stores the value.
    ASSERT_EQ(run({kTool, "set", "--int", path_, kKey, std::to_string(last + 1)}), 0);
    EXPECT_EQ(readFile(path_), outcomes_->after(last + 1));
    EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{kName});
    ++last;
  }
}

}  // namespace
}  // namespace files

// Writers ended with TerminateProcess at random moments while they set values
// in a file of more than a megabyte. After every termination the file opens
// and holds, byte for byte, the last acknowledged document or the one in
// flight, and at most the one temporary file the ended save left.
#include <SDL3/SDL_iostream.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "support.h"

namespace files {
namespace {

const std::string kName = "settings.xml";
const std::string kKey = "progress/round";
constexpr int kRounds = 100;
// Rounds stop early past this, so that a slow machine still ends in time.
constexpr auto kBudget = std::chrono::seconds(30);

// The document start holds after one set of kKey to value, made on a copy in
// memory: the stream's content ends at its first NUL, so the spare zeros
// after it mark where the written document ends.
std::optional<std::string> afterSetInMemory(const std::string& start, long value) {
  std::string buffer = start + std::string(4096, '\0');
  SDL_IOStream* stream = SDL_IOFromMem(&buffer[0], buffer.size());
  const Qvl file(QVL_LoadIO(stream, true));
  if (!file || QVL_SetInteger(file.get(), x(kKey), static_cast<Sint32>(value)) != 0)
    return std::nullopt;
  return buffer.substr(0, buffer.find('\0'));
}

// The time one save takes here, from a writer that makes a few: the range
// the random terminations are spread over.
std::chrono::microseconds saveTime(const std::string& path) {
  constexpr int kSets = 4;
  Process writer({"loop", path, kKey, "0", std::to_string(kSets)});
  if (writer.readLine() != "ready") return std::chrono::microseconds(20000);
  const auto start = std::chrono::steady_clock::now();
  writer.readLines();
  writer.wait();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start) /
         kSets;
}

TEST(Crash, TerminatedWritersLeaveTheLastAcknowledgedDocumentOrTheOneInFlight) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / kName;
  ASSERT_TRUE(writeFile(path, largeDocument()));
  const std::string stored = *readFile(path);
  const SetOutcomes outcomes(stored, afterSetInMemory(stored, SetOutcomes::kMarker));
  ASSERT_TRUE(outcomes.ready());
  ASSERT_GE(readFile(path)->size(), 1u << 20);

  std::mt19937 random(20260101);
  const auto spread = saveTime(path) * 3;
  // The file now holds what the measuring writer left.
  std::optional<long> held = outcomes.valueOf(*readFile(path));
  ASSERT_TRUE(held);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> left;  // temporary files the previous round left
  int rounds = 0, inFlight = 0, leftTemporary = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - start < kBudget; ++rounds) {
    const long first = *held + 1;
    Process writer({"loop", path, kKey, std::to_string(first)});
    ASSERT_EQ(writer.readLine(), "ready") << "round " << rounds;
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, static_cast<long>(spread.count()))(random)));
    writer.terminate();
    ASSERT_EQ(writer.wait(), 99u) << "round " << rounds << ": the writer ended by itself";
    long acknowledged = first - 1;
    for (const std::string& line : writer.readLines()) acknowledged = std::stol(line);

    const std::optional<std::string> content = readFile(path);
    ASSERT_TRUE(content) << "round " << rounds;
    held = outcomes.valueOf(*content);
    ASSERT_TRUE(held) << "round " << rounds << ": the file holds neither document";
    ASSERT_TRUE(*held == acknowledged || *held == acknowledged + 1)
        << "round " << rounds << ": holds " << *held << ", acknowledged " << acknowledged;
    inFlight += *held == acknowledged + 1;
    const Qvl fresh = load(path);
    ASSERT_TRUE(fresh) << "round " << rounds;
    EXPECT_EQ(get(fresh.get(), kKey), *held < 0 ? "" : std::to_string(*held));

    const std::vector<std::string> now = temporaries(dir.path(), kName);
    EXPECT_LE(now.size(), 1u) << "round " << rounds;
    // A save that succeeded removed what an earlier one left.
    if (acknowledged >= first) {
      for (const std::string& name : left)
        EXPECT_EQ(std::count(now.begin(), now.end(), name), 0) << "round " << rounds << " " << name;
    }
    leftTemporary += !now.empty();
    left = now;
  }
  std::cout << rounds << " rounds, " << inFlight << " with the document in flight, "
            << leftTemporary << " left a temporary file\n";

  // One more set through a new handle clears what the terminations left.
  const Qvl last = load(path);
  ASSERT_TRUE(last);
  ASSERT_EQ(QVL_SetInteger(last.get(), x(kKey), static_cast<Sint32>(*held + 1)), 0);
  EXPECT_EQ(readFile(path), outcomes.after(*held + 1));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName});
}

}  // namespace
}  // namespace files

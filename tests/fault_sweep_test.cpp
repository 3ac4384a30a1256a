// The scenario once per stream fault: every byte offset of every save failed in
// turn (as a short write that lasts for the call, and as a one-off write error),
// every seek refused in turn, a read error at every offset of every load. After
// each: the call's failure result, the values intact in memory, the last
// complete document on the stream, and the next save writing every value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers.h"
#include "scenario.h"
#include "test_stream.h"

namespace {

// The scenario without faults: what the stream and the handle hold after each
// step, and the stream's counters before it.
struct Reference {
  std::vector<std::string> bytes;
  std::vector<Values> values;
  std::vector<int> seeksBefore;
  int seeksAtEnd = 0;
};

const std::vector<Step>& steps() { return scenarioWithReopen(); }
const std::vector<Start>& starts() { return scenarioStarts(); }

Reference referenceRun(const Start& start) {
  Reference ref;
  TestStream stream(start.content);
  FilePtr file;
  Values values = start.values;
  for (const Step& step : steps()) {
    ref.seeksBefore.push_back(stream.seeks);
    std::string read;
    EXPECT_TRUE(runStep(step, file, stream, &read)) << step.key;
    if (isSet(step)) values[step.key] = valueOf(step);
    if (!saves(step)) {
      EXPECT_EQ(read, expectedRead(step, values));
    }
    if (saves(step)) {
      EXPECT_TRUE(streamHolds(stream.bytes(), values)) << step.key;
      // Exactly the accepted values, nothing else.
      std::vector<std::string> keys;
      for (const auto& entry : attributesOf(stream.bytes())) keys.push_back(entry.first);
      std::vector<std::string> expected;
      for (const auto& entry : values) expected.push_back(entry.first);
      EXPECT_EQ(keys, expected);
    }
    ref.bytes.push_back(stream.bytes());
    ref.values.push_back(values);
  }
  ref.seeksAtEnd = stream.seeks;
  return ref;
}

// What a fault must do to the faulted step's call.
enum class Expect {
  saveFails,  // a set returns -1; an open still gives a handle, its save undone
  openFails,  // an open returns null and writes nothing
  either,     // whichever the call reports, the stream and handle agree with it
};

struct Fault {
  std::function<void(TestStream&)> arm;
  Expect expect;
};

// The bytes without the padding after the document: how far a stream is padded
// depends on how far earlier, perhaps failed, writes reached.
std::string documentOf(const std::string& bytes) {
  return bytes.substr(0, bytes.find_last_not_of(' ') + 1);
}

// Lifts every fault.
void lift(TestStream& stream) {
  stream.writeLimit = std::string::npos;
  stream.writeErrorAtLimit = false;
  stream.limitedWriteNumber = -1;
  stream.refuseSeekNumber = -1;
  stream.readErrorAt = std::string::npos;
  stream.oneByteReads = false;
}

// The next set after step s, or s itself when an open comes first: an open
// drops the handle, and with it what only the handle held.
std::size_t nextSave(std::size_t s) {
  for (std::size_t i = s + 1; i < steps().size() && steps()[i].op != Op::open; ++i) {
    if (saves(steps()[i])) return i;
  }
  return s;
}

// Runs the scenario with fault armed for step s, up to the first save once the
// fault is lifted, checking what the library issue promises.
void runFaulted(const Start& start, const Reference& ref, std::size_t s, const Fault& fault) {
  TestStream stream(start.content);
  FilePtr file;
  std::string read;
  for (std::size_t i = 0; i < s; ++i) ASSERT_TRUE(runStep(steps()[i], file, stream, &read));
  const Step& step = steps()[s];
  const std::string before = stream.bytes();
  const int writes = stream.writes;
  fault.arm(stream);
  const bool ok = runStep(step, file, stream, &read);
  lift(stream);

  const std::string expected = documentOf(ref.bytes[s]);
  if (step.op == Op::open && (!ok || fault.expect == Expect::openFails)) {
    EXPECT_NE(fault.expect, Expect::saveFails) << "a write fault made the open fail";
    ASSERT_FALSE(ok) << "a read error went unnoticed";
    EXPECT_EQ(stream.writes, writes);
    EXPECT_EQ(stream.bytes(), before);
    // The same stream opens once the fault is gone.
    ASSERT_TRUE(runStep(step, file, stream, &read));
    EXPECT_TRUE(isPaddedCopy(stream.bytes(), expected));
    return;
  }
  if (!saves(step)) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(read, expectedRead(step, ref.values[s]));
    return;
  }
  ASSERT_TRUE(file) << "no handle from an open";
  const bool saved = isPaddedCopy(stream.bytes(), expected);
  // (A failed save that rewrites the same document cannot be told from a save.)
  if (fault.expect == Expect::saveFails && documentOf(before) != expected) {
    EXPECT_FALSE(saved) << "the fault did not reach the save";
    if (step.op != Op::open) {
      EXPECT_FALSE(ok) << "a failed save was reported as done";
    }
  }
  if (step.op != Op::open) {
    EXPECT_EQ(ok, saved) << "the result disagrees with the stream";
  }
  if (!saved) {
    // The last complete document stays, padded; the values stay in memory.
    EXPECT_TRUE(isPaddedCopy(stream.bytes(), documentOf(before)));
    EXPECT_TRUE(holdsValues(file.get(), ref.values[s]));
  }
  // The next save writes every value.
  const std::size_t next = nextSave(s);
  for (std::size_t i = s + 1; i <= next && next != s; ++i) {
    read.clear();
    ASSERT_TRUE(runStep(steps()[i], file, stream, &read)) << i;
    if (!saves(steps()[i])) {
      EXPECT_EQ(read, expectedRead(steps()[i], ref.values[i]));
    }
  }
  if (next == s) {
    ASSERT_TRUE(runStep(step, file, stream, &read));
  }
  EXPECT_TRUE(isPaddedCopy(stream.bytes(), documentOf(ref.bytes[next])));
}

class FaultSweep : public testing::TestWithParam<Start> {
 protected:
  void SetUp() override { ref_ = referenceRun(GetParam()); }

  // Runs every fault that make() gives for each step; returns the count.
  int sweep(const std::function<std::vector<Fault>(std::size_t)>& make) {
    int points = 0;
    for (std::size_t s = 0; s < steps().size(); ++s) {
      for (const Fault& fault : make(s)) {
        SCOPED_TRACE("step " + std::to_string(s) + " (" + steps()[s].key + "), point " +
                     std::to_string(points));
        runFaulted(GetParam(), ref_, s, fault);
        ++points;
        if (HasFailure()) return points;
      }
    }
    return points;
  }

  Reference ref_;
};

TEST_P(FaultSweep, EveryByteOfEverySaveFails) {
  const int points = sweep([this](std::size_t s) {
    std::vector<Fault> faults;
    if (!saves(steps()[s])) return faults;
    // The document (with its padding) the step writes when nothing fails.
    const std::size_t size = ref_.bytes[s].size();
    for (std::size_t k = 0; k < size; ++k) {
      // The stream takes only k bytes for as long as the call lasts, the
      // rewrite of the last document included.
      faults.push_back({[k](TestStream& t) { t.writeLimit = k; }, Expect::saveFails});
      // One write takes k bytes and reports an error; the next works.
      faults.push_back({[k](TestStream& t) {
                          t.writeLimit = k;
                          t.writeErrorAtLimit = true;
                          t.limitedWriteNumber = t.writes;
                        },
                        Expect::saveFails});
    }
    return faults;
  });
  RecordProperty("fault_points", points);
  std::printf("write fault points: %d\n", points);
}

TEST_P(FaultSweep, EverySeekIsRefused) {
  const int points = sweep([this](std::size_t s) {
    std::vector<Fault> faults;
    const int end = s + 1 < steps().size() ? ref_.seeksBefore[s + 1] : ref_.seeksAtEnd;
    for (int n = ref_.seeksBefore[s]; n < end; ++n) {
      faults.push_back({[n](TestStream& t) { t.refuseSeekNumber = n; }, Expect::either});
    }
    return faults;
  });
  EXPECT_GT(points, 0);
  std::printf("seek fault points: %d\n", points);
}

TEST_P(FaultSweep, EveryOffsetOfEveryLoadReportsAReadError) {
  const int points = sweep([this](std::size_t s) {
    std::vector<Fault> faults;
    if (steps()[s].op != Op::open) return faults;
    const std::string& content = s == 0 ? GetParam().content : ref_.bytes[s - 1];
    // SDL 2 reports a read error as the end of the stream: at the very end the
    // two cannot be told apart.
    const std::size_t end = content.size() + (SDL_MAJOR_VERSION < 2 ? 1 : 0);
    for (std::size_t k = 0; k < end; ++k) {
      for (bool oneByte : {false, true}) {
        faults.push_back({[k, oneByte](TestStream& t) {
                            t.readErrorAt = k;
                            t.oneByteReads = oneByte;
                          },
                          Expect::openFails});
      }
    }
    return faults;
  });
  EXPECT_GT(points, 0);
  std::printf("read fault points: %d\n", points);
}

INSTANTIATE_TEST_SUITE_P(Starts, FaultSweep, testing::ValuesIn(starts()),
                         [](const testing::TestParamInfo<Start>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

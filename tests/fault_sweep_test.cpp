// The scenario once per fault point of every target (targets.h): every fault
// of each of its families at every point of every call. For the stream: every
// byte offset of every save failed in turn (as a short write that lasts for the
// call, and as a one-off write error), every seek refused in turn, a read error
// at every offset of every load. For the settings file: every system call of
// every open, set and removal failed in turn. After each: the call's failure
// result, the values intact in memory, the last complete document on the
// target (or, for a failure after a file's rename, the new one) and nothing
// beside it, and the next save writing every value.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "helpers.h"
#include "scenario.h"
#include "test_target.h"
#include "test_targets.h"

namespace {

// The scenario without faults: what each step's call did to the target, and
// the values the handle holds after it.
struct Reference {
  std::vector<CallTrace> calls;
  std::vector<Values> values;
};

const std::vector<Step>& steps() { return scenarioWithReopen(); }

Reference referenceRun(const TargetKind& kind, const Start& start) {
  Reference ref;
  const std::unique_ptr<TestTarget> target = kind.make(start.content);
  FilePtr file;
  Values values = start.values;
  for (const Step& step : steps()) {
    CallTrace call;
    call.opens = step.op == Op::open;
    call.saves = saves(step);
    call.before = target->bytes();
    call.countersBefore = target->counters();
    std::string read;
    EXPECT_TRUE(runStep(step, file, *target, &read)) << step.key;
    apply(values, step);
    if (!saves(step)) {
      EXPECT_EQ(read, expectedRead(step, values));
    }
    if (saves(step)) {
      EXPECT_TRUE(copyHolds(kind, target->bytes(), values)) << step.key;
      // Exactly the accepted values, nothing else.
      std::vector<std::string> keys;
      for (const auto& entry : attributesOf(target->bytes())) keys.push_back(entry.first);
      std::vector<std::string> expected;
      for (const auto& entry : values) expected.push_back(entry.first);
      EXPECT_EQ(keys, expected);
    }
    call.after = target->bytes();
    call.countersAfter = target->counters();
    ref.calls.push_back(std::move(call));
    ref.values.push_back(values);
  }
  return ref;
}

// The next set after step s, or s itself when an open comes first: an open
// drops the handle, and with it what only the handle held.
std::size_t nextSave(std::size_t s) {
  for (std::size_t i = s + 1; i < steps().size() && steps()[i].op != Op::open; ++i) {
    if (saves(steps()[i])) return i;
  }
  return s;
}

// One sweep: a target, one of its fault families, and where the scenario starts.
struct FaultCase {
  const TargetKind* kind;
  std::size_t family;  // in the target's faultFamilies()
  FaultFamily faults;
  const Start* start;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.kind->name << " " << c.faults.name << " " << c.start->name;
}

const std::vector<FaultCase>& faultCases() {
  static const std::vector<FaultCase> cases = [] {
    std::vector<FaultCase> all;
    for (const TargetKind& kind : targetKinds()) {
      const std::vector<FaultFamily> families = kind.make({})->faultFamilies();
      for (std::size_t f = 0; f < families.size(); ++f) {
        for (const Start& start : scenarioStarts()) all.push_back({&kind, f, families[f], &start});
      }
    }
    return all;
  }();
  return cases;
}

// Runs the scenario with one fault armed for step s, up to the first save once
// the fault is lifted, checking what the library promises.
void runFaulted(const FaultCase& c, const Reference& ref, std::size_t s, const FaultPoint& point) {
  const std::unique_ptr<TestTarget> target = c.kind->make(c.start->content);
  FilePtr file;
  std::string read;
  for (std::size_t i = 0; i < s; ++i) ASSERT_TRUE(runStep(steps()[i], file, *target, &read));
  const Step& step = steps()[s];
  const std::string before = target->bytes();
  const Counters counters = target->counters();
  target->arm(point);
  const bool ok = runStep(step, file, *target, &read);
  target->lift();
  const FaultEffect effect = target->armedEffect(c.faults);
  EXPECT_EQ(target->leftovers(), "") << "left beside the document";

  const std::string expected = documentOf(*target, ref.calls[s].after);
  if (step.op == Op::open && (!ok || effect == FaultEffect::openFails)) {
    EXPECT_NE(effect, FaultEffect::saveFails) << "a write fault made the open fail";
    ASSERT_FALSE(ok) << "a read error went unnoticed";
    EXPECT_EQ(target->counters().writes, counters.writes);
    EXPECT_EQ(target->bytes(), before);
    // The same target opens once the fault is gone.
    ASSERT_TRUE(runStep(step, file, *target, &read));
    EXPECT_TRUE(holdsDocument(*target, target->bytes(), expected));
    return;
  }
  if (!saves(step)) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(read, expectedRead(step, ref.values[s]));
    return;
  }
  ASSERT_TRUE(file) << "no handle from an open";
  const bool saved = holdsDocument(*target, target->bytes(), expected);
  // (A failed save that rewrites the same document cannot be told from a save.)
  if (effect == FaultEffect::saveFails && documentOf(*target, before) != expected) {
    EXPECT_FALSE(saved) << "the fault did not reach the save";
    if (step.op != Op::open) {
      EXPECT_FALSE(ok) << "a failed save was reported as done";
    }
  }
  if (effect == FaultEffect::absorbed) {
    EXPECT_TRUE(ok) << "a call the save can do without failed it";
    EXPECT_TRUE(saved);
  } else if (effect == FaultEffect::saveFailsLate) {
    EXPECT_FALSE(ok) << "a save whose flush failed was reported as done";
    EXPECT_TRUE(saved) << "the new document is not in place";
  } else if (step.op != Op::open) {
    EXPECT_EQ(ok, saved) << "the result disagrees with the target";
  }
  // A removal that was not saved is not made: the key stays in the handle, as
  // in the target, and is removed by asking again. A batch that was not saved
  // is taken back whole, and is made by beginning it again.
  const bool removalUndone = (step.op == Op::remove || step.op == Op::batch) && !ok && !saved;
  if (!saved) {
    // The last complete document stays (padded, where the target pads); the
    // values set stay in memory.
    EXPECT_TRUE(holdsDocument(*target, target->bytes(), documentOf(*target, before)));
    EXPECT_TRUE(holdsValues(file.get(), removalUndone ? ref.values[s - 1] : ref.values[s]));
  }
  if (removalUndone) {
    ASSERT_TRUE(runStep(step, file, *target, &read));
  }
  // The next save writes every value.
  const std::size_t next = nextSave(s);
  for (std::size_t i = s + 1; i <= next && next != s; ++i) {
    read.clear();
    ASSERT_TRUE(runStep(steps()[i], file, *target, &read)) << i;
    if (!saves(steps()[i])) {
      EXPECT_EQ(read, expectedRead(steps()[i], ref.values[i]));
    }
  }
  if (next == s) {
    ASSERT_TRUE(runStep(step, file, *target, &read));
  }
  if (effect == FaultEffect::absorbed) {
    EXPECT_TRUE(copyHolds(*c.kind, target->bytes(), ref.values[next]));
  } else {
    EXPECT_TRUE(
        holdsDocument(*target, target->bytes(), documentOf(*target, ref.calls[next].after)));
  }
}

class FaultSweep : public testing::TestWithParam<FaultCase> {};

// Every fault of the family at every point each call offers, in turn.
TEST_P(FaultSweep, EveryPoint) {
  const FaultCase& c = GetParam();
  const Reference ref = referenceRun(*c.kind, *c.start);
  int points = 0;
  for (std::size_t s = 0; s < steps().size() && !HasFailure(); ++s) {
    const long at = c.faults.points(ref.calls[s]);
    for (long k = 0; k < at && !HasFailure(); ++k) {
      for (int variant = 0; variant < c.faults.variants && !HasFailure(); ++variant) {
        SCOPED_TRACE("step " + std::to_string(s) + " (" + steps()[s].key + "), point " +
                     std::to_string(points) + ": at " + std::to_string(k) + ", variant " +
                     std::to_string(variant));
        runFaulted(c, ref, s, {c.family, k, variant});
        ++points;
      }
    }
  }
  RecordProperty("fault_points", points);
  EXPECT_GT(points, 0);
  std::printf("%s fault points: %d\n", c.faults.counted.c_str(), points);
}

INSTANTIATE_TEST_SUITE_P(Targets, FaultSweep, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.kind->name) + "_" +
                                  info.param.faults.name + "_" + info.param.start->name;
                         });

}  // namespace

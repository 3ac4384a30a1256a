// What the scenario and the fault and out-of-memory sweeps run against: one
// kind of place a configuration is kept (a stream, a file), behind one small
// interface, so that each target gets every sweep for the cost of an adapter.
#ifndef QUARVEL_TESTS_TEST_TARGET_H
#define QUARVEL_TESTS_TEST_TARGET_H

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "helpers.h"

// What the target counts of the library's calls on it, where it can.
struct Counters {
  std::optional<int> writes;
  std::optional<int> seeks;
  std::optional<long> systemCalls;  // a file's, through its file system
};

// What one exported call did to the target in a run without faults; a fault
// family counts its points from it.
struct CallTrace {
  bool opens = false;  // the call opened a handle (and saved, if the target saves at open)
  bool saves = false;  // the call writes the whole document: opens and sets
  std::string before;  // the bytes
  std::string after;
  Counters countersBefore;
  Counters countersAfter;
};

// What a fault must do to the call it is armed for.
enum class FaultEffect {
  saveFails,  // a set returns -1; an open still gives a handle, its save undone
  openFails,  // an open returns null and writes nothing
  either,     // whichever the call reports, the target and handle agree with it
  // A set returns -1 though the target holds its new document: the fault came
  // once that was in place (a file's directory not flushed after the rename).
  saveFailsLate,
  // The call succeeds: what failed was something it can do without (a file's
  // clean-up, or its status after the rename, so that the next save reads
  // the file again and keeps its values, not what only reads added).
  absorbed,
};

// One kind of fault, swept over every call: at each of the points a call
// offers, each variant in turn.
struct FaultFamily {
  std::string name;     // names the sweep, e.g. "EverySeekIsRefused"
  std::string counted;  // what its printed count calls a point, e.g. "seek"
  FaultEffect effect;
  int variants = 1;
  // How many points the call traced offers, e.g. the bytes its save writes.
  std::function<long(const CallTrace&)> points;
};

// One fault: a family's variant at a point.
struct FaultPoint {
  std::size_t family = 0;  // in TestTarget::faultFamilies()
  long at = 0;
  int variant = 0;
};

class TestTarget {
 public:
  virtual ~TestTarget() = default;

  // The exported call that opens a handle on what the target holds, again
  // after the last handle was freed for a reopen. Nothing else in it may
  // allocate: the out-of-memory sweep fails allocations around it.
  virtual FilePtr open() = 0;

  // The bytes it holds now.
  virtual std::string bytes() const = 0;

  // Whether a save shorter than what the target held is padded with blanks
  // (streams are rewritten in place; files are replaced).
  virtual bool pads() const = 0;

  virtual Counters counters() const = 0;

  // The faults it can be given. The same for every target of a kind.
  virtual std::vector<FaultFamily> faultFamilies() const = 0;

  // Arms one fault for the call about to be made; lift() takes off every one.
  virtual void arm(const FaultPoint& point) = 0;
  virtual void lift() = 0;

  // What the fault armed last must have done, once the call is made: the
  // family's effect, unless the target can tell more from where it struck.
  virtual FaultEffect armedEffect(const FaultFamily& family) const { return family.effect; }

  // What the target holds beside the document (temporary files), named; empty
  // when nothing.
  virtual std::string leftovers() const { return {}; }
};

// A kind of target: what the sweeps' test names call it, and how to make one
// holding content, without faults.
struct TargetKind {
  const char* name;
  std::unique_ptr<TestTarget> (*make)(std::string content);
};

inline void PrintTo(const TargetKind& kind, std::ostream* out) { *out << kind.name; }

#endif

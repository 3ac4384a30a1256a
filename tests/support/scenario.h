// The scripted run that the fault and out-of-memory sweeps repeat once per
// fault point: an open, sets of all three types at depths 1 to 4, a set that
// shrinks the document, reads of missing keys, batches of sets and removals
// and a reopen, with the values the
// handle and the target are expected to hold after each step.
#ifndef QUARVEL_TESTS_SCENARIO_H
#define QUARVEL_TESTS_SCENARIO_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "helpers.h"
#include "test_target.h"

enum class Op {
  open,
  setString,
  setInteger,
  setDouble,
  getString,
  getInteger,
  getDouble,
  remove,     // QVL_Remove
  exists,     // QVL_Exists; reads "1", "0" or "-1"
  enumerate,  // QVL_EnumerateKeys of the section key; reads the names, sorted
  // The inner sets and removals between QVL_BeginBatch and QVL_CommitBatch;
  // the hooks wrap the commit, the one call that saves.
  batch,
};

struct Step {
  Op op;
  std::string key;
  std::string text;  // the value of setString
  Sint32 integer = 0;
  double real = 0;
  std::vector<Step> inner = {};  // of a batch
};

bool isSet(const Step& step);
// Steps whose call writes the whole document: opens, sets, removals and
// batches.
bool saves(const Step& step);

// A value as the getter of its type reads it back.
struct Value {
  Op type;  // setString, setInteger or setDouble
  std::string text;
  Sint32 integer = 0;
  double real = 0;
};
using Values = std::map<std::string, Value>;

Value valueOf(const Step& step);

// What values hold once step has succeeded: a set stores its value, a removal
// drops the key and every key below it, a batch does each of its steps.
void apply(Values& values, const Step& step);

// A configuration written by hand: a comment, a root of another name, values at
// several depths and one long value that a step shrinks.
extern const std::string kHandWritten;
Values handWrittenValues();

const std::vector<Step>& scenarioSteps();

// Where a sweep starts: an empty target or the hand-written document, alone or
// under a document type or an XHTML 1.0 type (saved by libxml2 and read back),
// with the values it holds.
struct Start {
  const char* name;
  std::string content;
  Values values;
};
void PrintTo(const Start& start, std::ostream* out);
const std::vector<Start>& scenarioStarts();

// The scenario, ending with a reopen of the last document.
const std::vector<Step>& scenarioWithReopen();

// Wrapped around the one exported call a step makes, e.g. to arm a fault.
class CallHooks {
 public:
  virtual ~CallHooks() = default;
  virtual void before() {}
  virtual void after() {}
};

// Makes the step's call. An open frees the handle and opens the target again.
// True when the call succeeded: a handle from the open, 0 from a setter or a
// number getter, a text from QVL_GetString; what a getter read goes to *read,
// in text form ("%a" for doubles).
bool runStep(const Step& step, FilePtr& file, TestTarget& target, std::string* read,
             CallHooks* hooks = nullptr);

// What a getter step must read when the handle holds values.
std::string expectedRead(const Step& step, const Values& values);

// Every value reads back from the handle through the getter of its type,
// doubles bit for bit.
testing::AssertionResult holdsValues(QVL_File* file, const Values& values);

// A handle opened on a new target of kind holding bytes holds values.
testing::AssertionResult copyHolds(const TargetKind& kind, const std::string& bytes,
                                   const Values& values);

// Every attribute of the document in bytes, by key path ("a/b/name").
std::map<std::string, std::string> attributesOf(const std::string& bytes);

// bytes is document, followed by blanks only when the target pads.
testing::AssertionResult holdsDocument(const TestTarget& target, const std::string& bytes,
                                       const std::string& document);

// The document in bytes, without the padding after it: how far a target that
// pads is padded depends on how far earlier, perhaps failed, saves reached.
std::string documentOf(const TestTarget& target, const std::string& bytes);

#endif

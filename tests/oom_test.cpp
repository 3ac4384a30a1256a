// The scenario once per allocation, with that one allocation failed: every
// operator new in every exported call (the library's own objects), and every
// libxml2 allocation made while a setter or getter edits, reads or saves the
// document. Each call gives its normal result, or its failure result with the
// error text "out of memory", the target holds a complete document, the next
// save writes every value, nothing leaks and nothing is printed. The opens'
// libxml2 allocations are swept in child processes and reported only: libxml2
// 2.9.14's parser is not safe under failed allocations. Every sweep runs on
// every target (targets.h).
//
// Its own executable: it replaces the global operator new and installs
// libxml2's allocator before anything else runs (support/out_of_memory.h). It
// links the library's code itself (the internal library), so that the file
// target reaches the settings-file code with a file system of its own.
#include <execinfo.h>
#include <gtest/gtest.h>
#include <libxml/xmlerror.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "captured_output.h"
#include "helpers.h"
#include "out_of_memory.h"
#include "scenario.h"
#include "test_target.h"
#include "test_targets.h"

namespace {

using oom::Counter;
using oom::newCounter;
using oom::xmlCounter;

const std::vector<Step>& steps() { return scenarioWithReopen(); }

// Arms counter around the calls of the steps it is meant for.
class Arm : public CallHooks {
 public:
  explicit Arm(Counter& counter) : counter_(counter) {}
  void before() override { counter_.armed = true; }
  void after() override { counter_.armed = false; }

 private:
  Counter& counter_;
};

// The value key reads as through the getter of its type, as a Value.
Value readBack(QVL_File* file, const std::string& key, Op type) {
  Value value{type, {}, 0, 0};
  // A read of a missing key would add its elements, which later listings see.
  if (QVL_Exists(file, x(key)) != 1) return value;
  if (type == Op::setString) {
    value.text = getString(file, key).value_or("<null>");
  } else if (type == Op::setInteger) {
    QVL_GetInteger(file, x(key), &value.integer);
  } else {
    QVL_GetDouble(file, x(key), &value.real);
  }
  return value;
}

bool sameValue(const Value& a, const Value& b) {
  return a.text == b.text && a.integer == b.integer &&
         std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
}

// Runs the scenario with the failAt-th allocation of counter failed; opens are
// armed only when armOpens. Returns how many allocations the run counted.
long runScenario(const TargetKind& kind, const Start& start, Counter& counter, long failAt,
                 bool armOpens) {
  counter.count = 0;
  counter.failAt = failAt;
  counter.fired = false;
  Arm arm(counter);
  const std::unique_ptr<TestTarget> target = kind.make(start.content);
  FilePtr file;
  Values memory = start.values;  // what the handle holds
  Values stored = memory;        // what the target holds
  bool checkNextSave = false;
  for (std::size_t s = 0; s < steps().size(); ++s) {
    const Step& step = steps()[s];
    SCOPED_TRACE("step " + std::to_string(s) + " (" + step.key + ")");
    const std::string before = target->bytes();
    const bool firedBefore = counter.fired;
    std::string read;
    const bool armed = armOpens || step.op != Op::open;
    const bool ok = runStep(step, file, *target, &read, armed ? &arm : nullptr);
    const bool hit = counter.fired && !firedBefore;
    EXPECT_EQ(target->leftovers(), "") << "left beside the document";
    // (runStep checked that a failed call left a text.)
    if (!ok && hit) {
      EXPECT_STREQ(QVL_GetError(), "out of memory");
    }
    // A change the target took: what memory holds now is stored, and a save
    // after a failed allocation, or after a failed change, wrote it all.
    const auto stands = [&] {
      stored = memory;
      if (hit || checkNextSave) {
        EXPECT_TRUE(copyHolds(kind, target->bytes(), memory));
        checkNextSave = false;
      }
    };
    // A change that failed: only for a failed allocation, with the target
    // holding the document from before it; the next save is looked at whole.
    const auto failedChange = [&](const char* what) {
      EXPECT_TRUE(hit) << "a " << what << " failed without a failed allocation";
      EXPECT_TRUE(holdsDocument(*target, target->bytes(), documentOf(*target, before)));
      checkNextSave = true;
    };
    switch (step.op) {
      case Op::open:
        if (!ok) {
          EXPECT_TRUE(hit) << "an open failed without a failed allocation";
          EXPECT_EQ(target->bytes(), before) << "a failed open wrote";
          if (!runStep(step, file, *target, &read)) {
            ADD_FAILURE() << "the target no longer opens";
            return counter.count;
          }
        }
        memory = stored;
        EXPECT_TRUE(holdsValues(file.get(), memory));
        EXPECT_TRUE(copyHolds(kind, target->bytes(), memory));
        break;
      case Op::setString:
      case Op::setInteger:
      case Op::setDouble:
        if (ok) {
          memory[step.key] = valueOf(step);
          stands();
          break;
        }
        failedChange("set");
        // The handle holds the old or the new value.
        {
          const Value now = readBack(file.get(), step.key, step.op);
          const auto old = memory.find(step.key);
          if (sameValue(now, valueOf(step))) {
            memory[step.key] = valueOf(step);
          } else if (old == memory.end()) {
            EXPECT_TRUE(sameValue(now, readBack(file.get(), "never/set/" + step.key, step.op)))
                << "a failed set left a third value";
          } else {
            EXPECT_TRUE(sameValue(now, old->second)) << "a failed set left a third value";
          }
        }
        break;
      case Op::remove:
        if (ok) {
          apply(memory, step);
          stands();
          break;
        }
        failedChange("removal");
        // The handle holds the key or not; either way the next save writes that.
        if (QVL_Exists(file.get(), x(step.key)) == 0) apply(memory, step);
        break;
      case Op::batch:
        if (ok) {
          apply(memory, step);
          stands();
          break;
        }
        failedChange("batch");
        // All or nothing: the handle holds what it held before the batch.
        EXPECT_TRUE(holdsValues(file.get(), memory));
        for (const Step& inner : step.inner) {
          if (isSet(inner) && memory.count(inner.key) == 0) {
            EXPECT_EQ(QVL_Exists(file.get(), x(inner.key)), 0) << inner.key << " stayed";
          }
        }
        break;
      default:
        if (ok) {
          EXPECT_EQ(read, expectedRead(step, memory));
        } else {
          EXPECT_TRUE(hit) << "a getter failed without a failed allocation";
        }
    }
    if (testing::Test::HasFatalFailure()) break;
  }
  return counter.count;
}

struct SweepFigures {
  long points = 0;
  long leaks = 0;
};

// Runs the scenario once per allocation of counter; every run must leave
// nothing of its own behind.
SweepFigures sweep(const TargetKind& kind, const Start& start, Counter& counter, bool armOpens) {
  SweepFigures figures;
  const long total = runScenario(kind, start, counter, -1, armOpens);  // warms up lazy statics too
  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    xmlResetLastError();
    const long newLive = newCounter.live;
    const long xmlLive = xmlCounter.live;
    const std::uint64_t firstSerial = oom::nextSerial();
    runScenario(kind, start, counter, n, armOpens);
    // The report of the last error is libxml2's per-thread record, not a leak.
    xmlResetLastError();
    ++figures.points;
    EXPECT_EQ(newCounter.live, newLive) << "operator new blocks leaked";
    if (xmlCounter.live != xmlLive) {
      ++figures.leaks;
      // Run it again, tracing the first block that stayed.
      const std::uint64_t leaked = oom::oldestLiveSince(firstSerial);
      oom::traceSerial(oom::nextSerial() + (leaked - firstSerial));
      runScenario(kind, start, counter, n, armOpens);
      xmlResetLastError();
      oom::traceSerial(0);
      ADD_FAILURE() << xmlCounter.live - xmlLive
                    << " libxml2 block(s) leaked; the failed allocation:\n"
                    << oom::failedAllocation() << "  the leaked block:\n"
                    << oom::tracedAllocation();
    }
    if (testing::Test::HasFailure()) break;
  }
  counter.failAt = -1;
  return figures;
}

// A sweep: a target and where the scenario starts.
class OutOfMemory : public testing::TestWithParam<std::tuple<TargetKind, Start>> {
 protected:
  const TargetKind& kind() const { return std::get<0>(GetParam()); }
  const Start& start() const { return std::get<1>(GetParam()); }
};

TEST_P(OutOfMemory, EveryOperatorNewInEveryCall) {
  CapturedOutput errors({2});
  const SweepFigures figures = sweep(kind(), start(), newCounter, true);
  EXPECT_EQ(errors.text(), "");
  EXPECT_GT(figures.points, 0);
  std::printf("operator new points swept: %ld\n", figures.points);
}

TEST_P(OutOfMemory, EveryLibxml2AllocationOfTheSettersAndGetters) {
  CapturedOutput errors({2});
  oom::skippedPoints = 0;
  const SweepFigures figures = sweep(kind(), start(), xmlCounter, false);
  EXPECT_EQ(errors.text(), "");
  EXPECT_GT(figures.points, 0);
  std::printf("libxml2 points swept: %ld, left unfailed as libxml2's own leaks: %ld\n",
              figures.points, oom::skippedPoints);
}

// How one child process of the sweep of the opens ended.
enum class LoadEnd { opened, refused, wrong, crashedInLibxml2, crashedInLibrary, crashedElsewhere };
int reportFd = -1;

// Names where a crash happened: the innermost frame of libxml2 or of this
// library, from the faulting instruction outwards.
void onCrash(int, siginfo_t*, void* context) {
  void* frames[64];
  frames[0] =
      reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
  // The handler's own frame and the signal's return into the system's code
  // come before the faulting function's.
  void* stack[64];
  const int traced = backtrace(stack, 64);
  int depth = 1;
  for (int i = 2; i < traced; ++i) frames[depth++] = stack[i];
  char line[256] = "elsewhere ?";
  for (int i = 0; i < depth; ++i) {
    const oom::Frame frame = oom::frameOf(frames[i]);
    if (oom::inLibxml2(frame) || oom::inLibrary(frame)) {
      std::snprintf(line, sizeof line, "%s %s", oom::inLibxml2(frame) ? "libxml2" : "library",
                    frame.function.c_str());
      break;
    }
  }
  if (write(reportFd, line, std::strlen(line)) < 0) _exit(101);
  _exit(100);
}

// In a child: steps up to s without faults, then the open of step s with the
// n-th libxml2 allocation failed, compared with the same open without.
[[noreturn]] void childLoad(const TargetKind& kind, const Start& start, std::size_t s, long n) {
  static char altStack[1 << 16];
  stack_t stack{};
  stack.ss_sp = altStack;
  stack.ss_size = sizeof altStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
  const std::unique_ptr<TestTarget> target = kind.make(start.content);
  FilePtr file;
  std::string read;
  for (std::size_t i = 0; i < s; ++i) runStep(steps()[i], file, *target, &read);
  file.reset();
  const std::string before = target->bytes();
  const std::unique_ptr<TestTarget> unfailed = kind.make(before);
  FilePtr other;
  runStep(steps()[s], other, *unfailed, &read);
  xmlCounter.count = 0;
  xmlCounter.failAt = n;
  Arm arm(xmlCounter);
  const bool opened = runStep(steps()[s], file, *target, &read, &arm);
  LoadEnd end = LoadEnd::wrong;
  if (opened) {
    // Written back, or left as it was when the save failed too; either way the
    // handle holds what the open without a failure holds, as its next save
    // shows.
    xmlCounter.failAt = -1;
    const bool written = target->bytes() == unfailed->bytes() || target->bytes() == before;
    QVL_SetString(file.get(), x("after/open"), x("1"));
    QVL_SetString(other.get(), x("after/open"), x("1"));
    if (written &&
        holdsDocument(*target, target->bytes(), documentOf(*target, unfailed->bytes()))) {
      end = LoadEnd::opened;
    }
  }
  // A refusal says why: the document is well-formed, so the library's text
  // for one that is not (when libxml2 reported nothing) would be wrong.
  if (!opened && target->bytes() == before && *QVL_GetError() &&
      !std::strstr(QVL_GetError(), "not a well-formed XML document"))
    end = LoadEnd::refused;
  if (end == LoadEnd::wrong) {
    // What the target holds, for the report.
    const std::string got = (opened ? "opened: " : "refused: ") + target->bytes();
    if (write(reportFd, got.data(), std::min<std::size_t>(got.size(), 255)) < 0) _exit(101);
  }
  _exit(static_cast<int>(end));
}

struct LoadFigures {
  long points = 0;
  std::map<LoadEnd, long> ends;
  std::map<std::string, long> crashSites;
  long noisy = 0;  // children that printed without crashing
};

LoadFigures sweepLoads(const TargetKind& kind, const Start& start) {
  LoadFigures figures;
  for (std::size_t s = 0; s < steps().size(); ++s) {
    if (steps()[s].op != Op::open) continue;
    // How many libxml2 allocations this open makes.
    const std::unique_ptr<TestTarget> target = kind.make(start.content);
    FilePtr file;
    std::string read;
    for (std::size_t i = 0; i < s; ++i) runStep(steps()[i], file, *target, &read);
    xmlCounter.count = 0;
    xmlCounter.failAt = -1;
    Arm arm(xmlCounter);
    runStep(steps()[s], file, *target, &read, &arm);
    const long total = xmlCounter.count;
    for (long n = 1; n <= total; ++n) {
      int report[2];
      if (pipe(report) != 0) std::abort();
      FILE* errors = std::tmpfile();
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        close(report[0]);
        reportFd = report[1];
        dup2(fileno(errors), 2);
        childLoad(kind, start, s, n);
      }
      close(report[1]);
      char line[256] = {};
      const ssize_t got = ::read(report[0], line, sizeof line - 1);
      close(report[0]);
      int status = 0;
      waitpid(child, &status, 0);
      ++figures.points;
      LoadEnd end = LoadEnd::crashedElsewhere;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 100 && got > 0) {
        const std::string site(line);
        end = site.rfind("libxml2", 0) == 0   ? LoadEnd::crashedInLibxml2
              : site.rfind("library", 0) == 0 ? LoadEnd::crashedInLibrary
                                              : LoadEnd::crashedElsewhere;
        ++figures.crashSites[site];
      } else if (WIFEXITED(status) && WEXITSTATUS(status) <= static_cast<int>(LoadEnd::wrong)) {
        end = static_cast<LoadEnd>(WEXITSTATUS(status));
        if (std::ftell(errors) > 0) ++figures.noisy;
        if (end == LoadEnd::wrong) {
          ADD_FAILURE() << "open of step " << s << " with allocation " << n << " failed, " << line;
        }
      } else {
        ++figures.crashSites["elsewhere, status " + std::to_string(status)];
      }
      std::fclose(errors);
      ++figures.ends[end];
    }
  }
  return figures;
}

// libxml2 2.9.14's parser is not safe under failed allocations, so this sweep
// reports: how each open ended, and where the crashes were. None may be in this
// library's frames, and none of the opens that survive may print or write a
// wrong document.
TEST_P(OutOfMemory, EveryLibxml2AllocationOfTheOpensReportOnly) {
  // What is swept is libxml2's parse of the same bytes on every target, one
  // child process a point: the stream's sweep reports it for all.
  if (std::string(kind().name) != "stream") GTEST_SKIP() << "the stream's sweep covers the parse";
  const LoadFigures figures = sweepLoads(kind(), start());
  auto count = [&](LoadEnd end) {
    const auto found = figures.ends.find(end);
    return found == figures.ends.end() ? 0L : found->second;
  };
  std::printf(
      "open libxml2 points swept: %ld; opened %ld, refused %ld, wrong %ld, crashed in "
      "libxml2 %ld, in the library %ld, elsewhere %ld\n",
      figures.points, count(LoadEnd::opened), count(LoadEnd::refused), count(LoadEnd::wrong),
      count(LoadEnd::crashedInLibxml2), count(LoadEnd::crashedInLibrary),
      count(LoadEnd::crashedElsewhere));
  for (const auto& [site, times] : figures.crashSites) {
    std::printf("  crash in %s: %ld\n", site.c_str(), times);
  }
  EXPECT_GT(figures.points, 0);
  EXPECT_EQ(count(LoadEnd::crashedInLibrary), 0);
  EXPECT_EQ(count(LoadEnd::wrong), 0);
  EXPECT_EQ(figures.noisy, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, OutOfMemory,
                         testing::Combine(testing::ValuesIn(targetKinds()),
                                          testing::ValuesIn(scenarioStarts())),
                         [](const testing::TestParamInfo<OutOfMemory::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

class OutOfMemoryRegression : public testing::TestWithParam<TargetKind> {};

// The parser used to fail before reading anything, and the stream, untouched
// by it, counted as empty: a new document overwrote the stored one.
TEST_P(OutOfMemoryRegression, AnOpenThatRunsOutOfMemoryAtOnceLeavesTheStreamAlone) {
  {
    // libxml2 initialises itself on the first call.
    const std::unique_ptr<TestTarget> first = GetParam().make({});
    FilePtr warmUp = first->open();
  }
  const std::unique_ptr<TestTarget> target = GetParam().make(kHandWritten);
  const Counters counters = target->counters();
  xmlCounter.count = 0;
  xmlCounter.failAt = 1;
  xmlCounter.fired = false;
  xmlCounter.armed = true;
  FilePtr file = target->open();
  xmlCounter.armed = false;
  xmlCounter.failAt = -1;
  EXPECT_TRUE(xmlCounter.fired);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(target->bytes(), kHandWritten);
  EXPECT_EQ(target->counters().writes, counters.writes);
}

// libxml2 2.9.14 does not check some of its copies: a node comes back whole
// but without its name or its text. Each such copy failed once, in a document
// without a dictionary (a new one), where names are copied. The section name,
// the value and the attribute name differ in length, so that the size of a
// copy tells which it is.
TEST_P(OutOfMemoryRegression, UncheckedCopiesInsideLibxml2AreFailures) {
  struct Case {
    const char* copy;
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {"the name of a new section", "section", "section/value"},
      {"the text of a value", "stored", "value"},
      {"the name of a new attribute", "value", "value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    const std::unique_ptr<TestTarget> target = GetParam().make({});
    FilePtr file = target->open();
    ASSERT_NE(file, nullptr);
    const std::string before = target->bytes();
    oom::failCopyOf = c.text;
    xmlCounter.fired = false;
    xmlCounter.armed = true;
    const int result = QVL_SetString(file.get(), x(c.key), x("stored"));
    xmlCounter.armed = false;
    oom::failCopyOf.clear();
    ASSERT_TRUE(xmlCounter.fired) << "no such allocation";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(target->bytes(), before);
    // Nothing nameless or empty was left in the tree: the next set stores the
    // value once, where it belongs.
    ASSERT_EQ(QVL_SetString(file.get(), x(c.key), x("stored")), 0);
    const std::string expected =
        std::string(c.key) == "value"
            ? kDeclaration + "<Quarvel value=\"stored\"/>\n"
            : kDeclaration + "<Quarvel>\n  <section value=\"stored\"/>\n</Quarvel>\n";
    EXPECT_EQ(target->bytes(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, OutOfMemoryRegression, testing::ValuesIn(targetKinds()),
                         [](const testing::TestParamInfo<TargetKind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
  // Before libxml2 allocates anything, so that every block it frees is ours.
  if (!oom::installLibxml2Allocator()) return 2;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

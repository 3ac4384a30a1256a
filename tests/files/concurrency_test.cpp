// Several writers on one file at once: sixteen processes each holding one
// handle, sixteen loops of the tool, a handle that keeps the file open while
// another process changes it, a lock holder that is stopped, a writer stopped
// at each step of its save, and two handles of one process. Every writer's
// values stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "file_suite_checks.h"
#include "support.h"

namespace files {
namespace {

constexpr int kWriters = 16;
constexpr int kKeysEach = 50;

// Child exit statuses: what went wrong first.
enum Outcome { kDone = 0, kNoHandle = 10, kSetFailed, kUnreadable, kValueLost };

// Whether a new handle on path opens and holds the first count values of writer.
Outcome holdsOwnValues(const std::string& path, int writer, int count) {
  const Handle fresh = load(path);
  if (!fresh) return kUnreadable;
  for (int k = 0; k < count; ++k) {
    if (get(fresh.get(), keyOf(writer, k)) != std::to_string(valueOf(writer, k))) return kValueLost;
  }
  return kDone;
}

// Runs body(i, start) in count child processes; each calls start() when ready
// and waits there until all are. The exit status of each child.
std::vector<int> inParallel(int count,
                            const std::function<int(int, const std::function<void()>&)>& body) {
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      const std::function<void()> start = [&] {
        char byte;
        while (read(gate[0], &byte, 1) < 0) {
        }
      };
      _exit(body(i, start));
    }
    if (pid > 0) children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // all start at once
  std::vector<int> statuses;
  for (const pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    statuses.push_back(status);
  }
  return statuses;
}

void expectAllDone(const std::vector<int>& statuses) {
  ASSERT_EQ(statuses.size(), static_cast<std::size_t>(kWriters));
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_TRUE(WIFEXITED(statuses[i])) << "writer " << i;
    EXPECT_EQ(WEXITSTATUS(statuses[i]), kDone) << "writer " << i;
  }
}

void expectEveryValue(const std::string& path) {
  const Handle file = load(path);
  ASSERT_TRUE(file);
  int present = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int k = 0; k < kKeysEach; ++k) {
      present += get(file.get(), keyOf(writer, k)) == std::to_string(valueOf(writer, k));
    }
  }
  EXPECT_EQ(present, kWriters * kKeysEach);
}

// One kind of writer: each process sets its keys through it, one at a time,
// and checks after each that a new handle holds all it set so far.
struct Writer {
  const char* name;
  std::string start;  // the file's content at the start; empty: no file
  // Sets key to value, the handle opened before the start if it needs one.
  bool (*set)(QVL_File* held, const std::string& path, const std::string& key, int value);
  bool holdsAHandle;
};

bool setThroughHandle(QVL_File* held, const std::string&, const std::string& key, int value) {
  return QVL_SetInteger(held, x(key), value) == 0;
}

bool setWithTheTool(QVL_File*, const std::string& path, const std::string& key, int value) {
  const int status = run({kTool, "set", "--int", path, key, std::to_string(value)});
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class SixteenWriters : public testing::TestWithParam<Writer> {};

// Sixteen processes each holding one handle on a file the first save makes;
// sixteen loops of the tool on an existing file.
TEST_P(SixteenWriters, EachSettingTheirOwnKeysKeepEveryValue) {
  const Writer& kind = GetParam();
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  if (!kind.start.empty()) writeFile(path, kind.start);
  const std::vector<int> statuses =
      inParallel(kWriters, [&](int writer, const std::function<void()>& start) {
        const Handle own = kind.holdsAHandle ? load(path) : Handle();
        if (kind.holdsAHandle && !own) return static_cast<int>(kNoHandle);
        start();
        for (int k = 0; k < kKeysEach; ++k) {
          if (!kind.set(own.get(), path, keyOf(writer, k), valueOf(writer, k)))
            return static_cast<int>(kSetFailed);
          if (const Outcome outcome = holdsOwnValues(path, writer, k + 1))
            return static_cast<int>(outcome);
        }
        return static_cast<int>(kDone);
      });
  expectAllDone(statuses);
  expectEveryValue(path);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

INSTANTIATE_TEST_SUITE_P(Concurrency, SixteenWriters,
                         testing::Values(Writer{"Handles", "", setThroughHandle, true},
                                         Writer{"ToolLoops", "<settings/>", setWithTheTool, false}),
                         [](const testing::TestParamInfo<Writer>& info) {
                           return std::string(info.param.name);
                         });

// A holder of the lock that is stopped (a debugger, a suspended machine)
// holds other writers back no longer than the bound: the set fails with the
// file as it was, and once the holder is gone the next set stores its value
// and the failed one. Opens and reads never wait for the lock.
TEST(Concurrency, AStoppedLockHolderMakesASetFailWithinTheBound) {
  using Clock = std::chrono::steady_clock;
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  const std::string document = kDeclaration + "<Quarvel a=\"1\"/>\n";
  writeFile(path, document);
  StoppedLockHolder holder(path);
  ASSERT_TRUE(holder.holding());
  const Clock::time_point start = Clock::now();
  const Handle file = load(path);
  EXPECT_TRUE(file);
  EXPECT_EQ(get(file.get(), "a"), "1");
  const Clock::time_point opened = Clock::now();
  EXPECT_EQ(QVL_SetInteger(file.get(), x("b"), 2), -1);
  const Clock::time_point failed = Clock::now();
  EXPECT_LT(opened - start, std::chrono::seconds(1)) << "the open or the read waited";
  // The bound is 2 s; the rest is room for a loaded machine.
  EXPECT_LT(failed - opened, std::chrono::seconds(5)) << "the set waited past the bound";
  EXPECT_EQ(readFile(path), document);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
  ASSERT_TRUE(holder.end());
  ASSERT_EQ(QVL_SetInteger(file.get(), x("c"), 3), 0);
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"1\" b=\"2\" c=\"3\"/>\n");
}

// Another process sets key to value through a handle of its own.
void setElsewhere(const std::string& path, const std::string& key, int value) {
  ASSERT_EQ(run({kSetLoop, path, key, std::to_string(value), "1"}), 0) << key;
}

// A handle reads its own document until its next save, which brings in what
// the other process stored; for a key both set, the later set wins.
TEST(Concurrency, AHandleHeldOpenKeepsAnotherProcesssValuesAtItsNextSave) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  const Handle held = load(path);
  ASSERT_TRUE(held);
  ASSERT_EQ(QVL_SetInteger(held.get(), x("mine"), 1), 0);
  setElsewhere(path, "theirs", 2);
  EXPECT_EQ(get(held.get(), "theirs"), "");  // not seen before its own save
  ASSERT_EQ(QVL_SetInteger(held.get(), x("other"), 3), 0);
  EXPECT_EQ(get(held.get(), "theirs"), "2");
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel mine=\"1\" theirs=\"2\" other=\"3\"/>\n");
  setElsewhere(path, "mine", 4);  // a later set of the same key wins
  ASSERT_EQ(QVL_SetInteger(held.get(), x("last"), 5), 0);
  EXPECT_EQ(valueInFile(path, "mine"), "4");
  ASSERT_EQ(QVL_SetInteger(held.get(), x("mine"), 6), 0);
  EXPECT_EQ(valueInFile(path, "mine"), "6");
  for (const char* key : {"theirs", "other", "last"}) EXPECT_NE(valueInFile(path, key), "") << key;
}

// Values whose saves failed stay in memory and reach the file with the next
// save, merged into what another process stored meanwhile.
TEST(Concurrency, ValuesOfFailedSavesAreMergedIntoAnotherWritersDocument) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  writeFile(path, kDeclaration + "<Quarvel start=\"0\"/>\n");
  const Handle held = load(path);
  ASSERT_TRUE(held);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(QVL_SetInteger(held.get(), x("failed/one"), 1), -1);
  EXPECT_EQ(QVL_SetInteger(held.get(), x("failed/two"), 2), -1);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  setElsewhere(path, "theirs", 3);
  ASSERT_EQ(QVL_SetInteger(held.get(), x("saved"), 4), 0);
  EXPECT_EQ(readFile(path), kDeclaration +
                                "<Quarvel start=\"0\" theirs=\"3\" saved=\"4\">\n"
                                "  <failed one=\"1\" two=\"2\"/>\n</Quarvel>\n");
}

// A writer stopped at one step of a save while another process saves: the
// other waits for the lock (or saves first, where the stopped one holds no
// lock yet) and neither value is lost, nor the stopped writer's next one.
class PausedWriter : public testing::TestWithParam<const char*> {};

TEST_P(PausedWriter, AnotherWritersSaveMeanwhileKeepsEveryValue) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  writeFile(path, kDeclaration + "<Quarvel a=\"1\"/>\n");
  Process paused({kPausedWriter, path, GetParam(), "a", "2", "c", "3"});
  ASSERT_TRUE(paused.waitStopped()) << "it did not reach the step";
  Process other({kPausedWriter, path, "busy", "b", "1"});
  // Told once it waits for the lock, or once it saved without waiting.
  const std::optional<std::string> first = other.readLine();
  ASSERT_TRUE(first);
  paused.kill(SIGCONT);
  EXPECT_EQ(paused.readLines(), (std::vector<std::string>{"saved a", "saved c"}));
  EXPECT_EQ(paused.wait(), 0);
  std::vector<std::string> told = other.readLines();
  told.insert(told.begin(), *first);
  EXPECT_EQ(told.back(), "saved b");
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(valueInFile(path, "a"), "2");
  EXPECT_EQ(valueInFile(path, "b"), "1");
  EXPECT_EQ(valueInFile(path, "c"), "3");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

INSTANTIATE_TEST_SUITE_P(Concurrency, PausedWriter,
                         testing::Values("written", "renamed", "looking", "looked", "flushed"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// Two handles of one process on one file, in two threads setting at once,
// keep every value of both (file_suite_checks.h); each brings in the other's values
// at its next save.
TEST(Concurrency, TwoHandlesInOneProcessKeepEachOthersValues) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  constexpr int kEach = 40;
  const Handle first = load(path);
  const Handle second = load(path);
  ASSERT_TRUE(first && second);
  expectTwoHandlesAtOnceKeepEachOthersValues(first.get(), second.get(), path, kEach);
  // Each handle brings in the other's values at its next save.
  ASSERT_EQ(QVL_SetInteger(first.get(), x("last"), 1), 0);
  EXPECT_EQ(get(first.get(), keyOf(1, kEach - 1)), std::to_string(valueOf(1, kEach - 1)));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

// Two processes each committing batches of their own keys at the same time:
// every batch of each is in the file, whichever saved last.
TEST(Concurrency, TwoProcessesCommittingBatchesOfDistinctKeysLoseNothing) {
  constexpr int kProcesses = 2;
  constexpr int kBatches = 25;
  constexpr int kBatchSize = 20;
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  const auto key = [](int writer, int batch, int k) {
    return "writer" + std::to_string(writer) + "/batch" + std::to_string(batch) + "/key" +
           std::to_string(k);
  };
  const std::vector<int> statuses =
      inParallel(kProcesses, [&](int writer, const std::function<void()>& start) {
        const Handle own = load(path);
        if (!own) return static_cast<int>(kNoHandle);
        start();
        for (int batch = 0; batch < kBatches; ++batch) {
          if (QVL_BeginBatch(own.get()) != 0) return static_cast<int>(kSetFailed);
          for (int k = 0; k < kBatchSize; ++k) {
            if (QVL_SetInteger(own.get(), x(key(writer, batch, k)), batch * 100 + k) != 0)
              return static_cast<int>(kSetFailed);
          }
          if (QVL_CommitBatch(own.get()) != 0) return static_cast<int>(kSetFailed);
        }
        return static_cast<int>(kDone);
      });
  ASSERT_EQ(statuses.size(), static_cast<std::size_t>(kProcesses));
  for (int status : statuses) {
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kDone);
  }
  const Handle file = load(path);
  ASSERT_TRUE(file);
  int present = 0;
  for (int writer = 0; writer < kProcesses; ++writer) {
    for (int batch = 0; batch < kBatches; ++batch) {
      for (int k = 0; k < kBatchSize; ++k)
        present += get(file.get(), key(writer, batch, k)) == std::to_string(batch * 100 + k);
    }
  }
  EXPECT_EQ(present, kProcesses * kBatches * kBatchSize);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

// What a look at a file shows of it, to tell that nothing wrote it.
struct Look {
  std::string bytes;
  struct stat status;
};

Look lookAt(const std::string& path) {
  Look look{readFile(path), {}};
  stat(path.c_str(), &look.status);
  return look;
}

void expectUntouched(const Look& before, const std::string& path) {
  const Look now = lookAt(path);
  EXPECT_EQ(now.bytes, before.bytes);
  EXPECT_EQ(now.status.st_ino, before.status.st_ino);
  EXPECT_EQ(now.status.st_mtim.tv_sec, before.status.st_mtim.tv_sec);
  EXPECT_EQ(now.status.st_mtim.tv_nsec, before.status.st_mtim.tv_nsec);
}

// A refresh brings in what another process stored, keeps this handle's
// values that a failed save left in memory, and writes nothing; for a key
// this handle had saved, the other process's later value is the one read.
TEST(Concurrency, ARefreshSeesAnotherProcesssSetsKeepsItsOwnAndWritesNothing) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  const Handle held = load(path);
  ASSERT_TRUE(held);
  ASSERT_EQ(QVL_SetInteger(held.get(), x("mine"), 1), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(QVL_SetInteger(held.get(), x("pending/value"), 5), -1);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  setElsewhere(path, "theirs", 2);
  Look before = lookAt(path);
  EXPECT_EQ(get(held.get(), "theirs"), "");
  ASSERT_EQ(QVL_Refresh(held.get()), 0) << QVL_GetError();
  expectUntouched(before, path);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
  EXPECT_EQ(get(held.get(), "theirs"), "2");
  EXPECT_EQ(get(held.get(), "mine"), "1");
  EXPECT_EQ(get(held.get(), "pending/value"), "5");
  // Nothing changed since: nothing read anew, nothing written.
  ASSERT_EQ(QVL_Refresh(held.get()), 0);
  expectUntouched(before, path);
  setElsewhere(path, "mine", 7);
  before = lookAt(path);
  ASSERT_EQ(QVL_Refresh(held.get()), 0);
  expectUntouched(before, path);
  EXPECT_EQ(get(held.get(), "mine"), "7");
  EXPECT_EQ(get(held.get(), "pending/value"), "5");
  ASSERT_EQ(QVL_SetInteger(held.get(), x("last"), 8), 0);
  EXPECT_EQ(readFile(path), kDeclaration +
                                "<Quarvel mine=\"7\" theirs=\"2\" last=\"8\">\n"
                                "  <pending value=\"5\"/>\n</Quarvel>\n");
}

// A refresh of a file that another process removed brings nothing in: the
// handle keeps its document, makes no file, and its next save writes it whole.
TEST(Concurrency, ARefreshOfARemovedFileMakesNone) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  writeFile(path, kDeclaration + "<Quarvel a=\"1\"/>\n");
  const Handle held = load(path);
  ASSERT_TRUE(held);
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(QVL_Refresh(held.get()), 0) << QVL_GetError();
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(QVL_Exists(held.get(), x("a")), 1);
  ASSERT_EQ(QVL_SetInteger(held.get(), x("b"), 2), 0);
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
}

// A batch whose save fails after it read another process's file (the disk is
// full: a file size limit): the file stays that process's, and the handle
// holds it, without the batch.
TEST(Concurrency, ABatchThatCannotBeSavedLeavesTheFileAndBringsTheHandleUpToDate) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  writeFile(path, kDeclaration + "<Quarvel start=\"0\"/>\n");
  const Handle held = load(path);
  ASSERT_TRUE(held);
  setElsewhere(path, "theirs", 2);
  const Look before = lookAt(path);
  // Child exit statuses: what the child found wrong first.
  enum { kAsExpected, kBatchRefused, kCommitSaved, kNoReason, kNotUpToDate, kBatchStayed };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (QVL_BeginBatch(held.get()) != 0 || QVL_SetInteger(held.get(), x("batch/one"), 1) != 0 ||
        QVL_Remove(held.get(), x("start")) != 0 || !limitFileSize(16))
      _exit(kBatchRefused);
    QVL_ClearError();
    if (QVL_CommitBatch(held.get()) == 0) _exit(kCommitSaved);
    if (std::string(QVL_GetError()).find("File too large") == std::string::npos) _exit(kNoReason);
    if (get(held.get(), "theirs") != "2" || get(held.get(), "start") != "0") _exit(kNotUpToDate);
    _exit(QVL_Exists(held.get(), x("batch")) == 0 ? kAsExpected : kBatchStayed);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kAsExpected);
  expectUntouched(before, path);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

// A batch that cannot take the lock within the bound fails whole.
TEST(Concurrency, ABatchFailsWholeWhenAStoppedHolderKeepsTheLock) {
  ScratchDir dir;
  const std::string path = dir / "settings.xml";
  const std::string document = kDeclaration + "<Quarvel a=\"1\"/>\n";
  writeFile(path, document);
  const Handle file = load(path);
  ASSERT_TRUE(file);
  StoppedLockHolder holder(path);
  ASSERT_TRUE(holder.holding());
  ASSERT_EQ(QVL_BeginBatch(file.get()), 0);
  ASSERT_EQ(QVL_SetInteger(file.get(), x("b"), 2), 0);
  ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 3), 0);
  QVL_ClearError();
  EXPECT_EQ(QVL_CommitBatch(file.get()), -1);
  EXPECT_STREQ(QVL_GetError(), (path + ": locked by another process").c_str());
  ASSERT_TRUE(holder.end());
  EXPECT_EQ(readFile(path), document);
  EXPECT_EQ(get(file.get(), "a"), "1");
  EXPECT_EQ(QVL_Exists(file.get(), x("b")), 0);
  ASSERT_EQ(QVL_SetInteger(file.get(), x("c"), 4), 0);
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"1\" c=\"4\"/>\n");
}

}  // namespace
}  // namespace files

// Batches on every target (targets.h): a table of sets and removals, saved by
// a commit or taken back by a discard. A commit stores exactly the document
// the same changes made one call at a time store, at the cost of one set; a
// discard, or a commit whose save fails, leaves the target and the handle as
// before the batch, so that the next save writes what it would have written
// without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "handle/handle_test_helper.h"
#include "helpers.h"
#include "scenario.h"
#include "stream_test_target.h"
#include "test_stream.h"
#include "test_target.h"
#include "test_targets.h"
#ifdef QVL_SDL3
#include "test_storage.h"
#endif

// Counters compared and printed by the checks (found beside Counters).
bool operator==(const Counters& a, const Counters& b) {
  return a.writes == b.writes && a.seeks == b.seeks && a.systemCalls == b.systemCalls;
}

std::ostream& operator<<(std::ostream& out, const Counters& c) {
  return out << "writes " << c.writes.value_or(-1) << ", seeks " << c.seeks.value_or(-1)
             << ", system calls " << c.systemCalls.value_or(-1);
}

namespace {

const std::string kStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Quarvel>\n"
    "  <video width=\"800\" height=\"600\"/>\n"
    "  <audio volume=\"5\">\n"
    "    <music track=\"intro\"/>\n"
    "  </audio>\n"
    "</Quarvel>\n";

// A set (value) or a removal (no value) of a key.
struct Change {
  std::string key;
  std::optional<std::string> value;
};

Change set(const char* key, const char* value) { return {key, std::string(value)}; }
Change removal(const char* key) { return {key, std::nullopt}; }

bool make(QVL_File* file, const Change& change) {
  return change.value ? QVL_SetString(file, x(change.key), x(*change.value)) == 0
                      : QVL_Remove(file, x(change.key)) == 0;
}

struct BatchCase {
  const char* name;
  std::vector<Change> changes;
  std::string after;  // what the target holds once the batch is committed
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

const std::vector<BatchCase>& batchCases() {
  static const std::vector<BatchCase> cases = {
      {"SetsNewSectionsAndARemoval",
       {set("video/width", "1024"), set("new/section/key", "v"), removal("audio"),
        set("video/height", "720")},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<Quarvel>\n"
       "  <video width=\"1024\" height=\"720\"/>\n"
       "  <new>\n"
       "    <section key=\"v\"/>\n"
       "  </new>\n"
       "</Quarvel>\n"},
      {"ARemovedSectionMadeAgain",
       {removal("audio"), set("audio/music/gain", "2"), set("audio/volume", "1")},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<Quarvel>\n"
       "  <video width=\"800\" height=\"600\"/>\n"
       "  <audio volume=\"1\">\n"
       "    <music gain=\"2\"/>\n"
       "  </audio>\n"
       "</Quarvel>\n"},
      {"SetsUnderASectionThenItsRemoval",
       {set("a/b/c", "1"), set("a/d", "2"), set("video/width", "1"), removal("a")},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<Quarvel>\n"
       "  <video width=\"1\" height=\"600\"/>\n"
       "  <audio volume=\"5\">\n"
       "    <music track=\"intro\"/>\n"
       "  </audio>\n"
       "</Quarvel>\n"},
      {"OneKeySetThreeTimesAndAMissingKeyRemoved",
       {set("video/width", "1"), removal("no/such/key"), set("video/width", "2"),
        set("video/width", "3")},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<Quarvel>\n"
       "  <video width=\"3\" height=\"600\"/>\n"
       "  <audio volume=\"5\">\n"
       "    <music track=\"intro\"/>\n"
       "  </audio>\n"
       "</Quarvel>\n"},
  };
  return cases;
}

// What each target counted from before to after.
Counters costOf(const Counters& before, const Counters& after) {
  Counters cost;
  if (before.writes) cost.writes = *after.writes - *before.writes;
  if (before.seeks) cost.seeks = *after.seeks - *before.seeks;
  if (before.systemCalls) cost.systemCalls = *after.systemCalls - *before.systemCalls;
  return cost;
}

// The key reads the value, or is not there for a removal.
testing::AssertionResult reads(QVL_File* file, const Change& change) {
  if (!change.value) {
    if (QVL_Exists(file, x(change.key)) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << change.key << " is still there";
  }
  const std::optional<std::string> text = getString(file, change.key);
  if (text == change.value) return testing::AssertionSuccess();
  return testing::AssertionFailure() << change.key << " reads " << text.value_or("<null>");
}

// The last change of each key, which is what a read finds after them all.
std::vector<Change> lastOfEach(const std::vector<Change>& changes) {
  std::vector<Change> last;
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    bool later = false;
    for (const Change& seen : last) {
      // A later change of the key, above it, or (for a removal) below it.
      later =
          later || seen.key == change->key ||
          change->key.compare(0, seen.key.size() + 1, seen.key + "/") == 0 ||
          (!change->value && seen.key.compare(0, change->key.size() + 1, change->key + "/") == 0);
    }
    if (!later) last.push_back(*change);
  }
  return last;
}

class BatchTable : public testing::TestWithParam<std::tuple<TargetKind, BatchCase>> {
 protected:
  const TargetKind& kind() const { return std::get<0>(GetParam()); }
  const BatchCase& batch() const { return std::get<1>(GetParam()); }
};

TEST_P(BatchTable, CommittedStoresTheDocumentOfTheSameChangesAtTheCostOfOneSet) {
  // The same changes one call at a time, on a target of its own: what a
  // first set costs there, and the document they store.
  const std::unique_ptr<TestTarget> single = kind().make(kStart);
  FilePtr one = single->open();
  ASSERT_TRUE(one);
  Counters before = single->counters();
  ASSERT_TRUE(make(one.get(), batch().changes.front()));
  const Counters setCost = costOf(before, single->counters());
  for (std::size_t i = 1; i < batch().changes.size(); ++i)
    ASSERT_TRUE(make(one.get(), batch().changes[i]));
  EXPECT_TRUE(holdsDocument(*single, single->bytes(), batch().after));

  const std::unique_ptr<TestTarget> target = kind().make(kStart);
  FilePtr file = target->open();
  ASSERT_TRUE(file);
  const std::string opened = target->bytes();
  before = target->counters();
  ASSERT_EQ(QVL_BeginBatch(file.get()), 0) << QVL_GetError();
  for (const Change& change : batch().changes) {
    ASSERT_TRUE(make(file.get(), change)) << change.key << ": " << QVL_GetError();
    // Inside the batch reads see the change, and nothing reaches the target.
    EXPECT_TRUE(reads(file.get(), change));
    EXPECT_EQ(target->bytes(), opened);
  }
  EXPECT_EQ(costOf(before, target->counters()), costOf(before, before));
  ASSERT_EQ(QVL_CommitBatch(file.get()), 0) << QVL_GetError();
  EXPECT_EQ(costOf(before, target->counters()), setCost);
  // (A stream pads over a longer document it held, as far as earlier saves
  // reached.)
  EXPECT_TRUE(holdsDocument(*target, target->bytes(), batch().after));
  EXPECT_EQ(target->leftovers(), "");

  // A new handle on what was stored reads every change.
  const std::unique_ptr<TestTarget> copy = kind().make(target->bytes());
  const FilePtr fresh = copy->open();
  ASSERT_TRUE(fresh);
  for (const Change& change : lastOfEach(batch().changes))
    EXPECT_TRUE(reads(fresh.get(), change)) << "in a new handle";
  // The handle goes on writing through.
  ASSERT_EQ(QVL_SetString(file.get(), x("after"), x("1")), 0);
  ASSERT_EQ(QVL_SetString(one.get(), x("after"), x("1")), 0);
  EXPECT_EQ(documentOf(*target, target->bytes()), documentOf(*single, single->bytes()));
}

TEST_P(BatchTable, DiscardedLeavesTheTargetAndTheNextSaveAsWithoutIt) {
  const std::unique_ptr<TestTarget> without = kind().make(kStart);
  FilePtr plain = without->open();
  ASSERT_TRUE(plain);
  const std::unique_ptr<TestTarget> target = kind().make(kStart);
  FilePtr file = target->open();
  ASSERT_TRUE(file);
  // A read adds the sections it walks: a discard takes those back too.
  EXPECT_EQ(getString(file.get(), "read/before/batch"), "");
  EXPECT_EQ(getString(plain.get(), "read/before/batch"), "");
  const std::string opened = target->bytes();
  const Counters before = target->counters();
  ASSERT_EQ(QVL_BeginBatch(file.get()), 0);
  for (std::size_t i = 0; i < batch().changes.size(); ++i) {
    ASSERT_TRUE(make(file.get(), batch().changes[i])) << batch().changes[i].key;
    EXPECT_EQ(getString(file.get(), "read/in/key" + std::to_string(i)), "");
  }
  ASSERT_EQ(QVL_DiscardBatch(file.get()), 0) << QVL_GetError();
  EXPECT_EQ(target->bytes(), opened);
  EXPECT_EQ(costOf(before, target->counters()), costOf(before, before));
  EXPECT_EQ(getString(file.get(), "video/width"), "800");
  EXPECT_EQ(getString(file.get(), "audio/music/track"), "intro");
  EXPECT_EQ(QVL_Exists(file.get(), x("read/in")), 0);
  // Byte for byte: the next save writes what a handle that never had the
  // batch writes.
  ASSERT_EQ(QVL_SetString(file.get(), x("video/mode"), x("window")), 0);
  ASSERT_EQ(QVL_SetString(plain.get(), x("video/mode"), x("window")), 0);
  EXPECT_EQ(documentOf(*target, target->bytes()), documentOf(*without, without->bytes()));
}

TEST_P(BatchTable, FreedWithTheBatchOpenWritesNothing) {
  const std::unique_ptr<TestTarget> target = kind().make(kStart);
  FilePtr file = target->open();
  ASSERT_TRUE(file);
  const std::string opened = target->bytes();
  ASSERT_EQ(QVL_BeginBatch(file.get()), 0);
  for (const Change& change : batch().changes) ASSERT_TRUE(make(file.get(), change));
  file.reset();
  EXPECT_EQ(target->bytes(), opened);
  file = target->open();
  ASSERT_TRUE(file);
  EXPECT_EQ(getString(file.get(), "video/width"), "800");
}

INSTANTIATE_TEST_SUITE_P(Targets, BatchTable,
                         testing::Combine(testing::ValuesIn(targetKinds()),
                                          testing::ValuesIn(batchCases())),
                         [](const testing::TestParamInfo<BatchTable::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

class Batch : public testing::TestWithParam<TargetKind> {
 protected:
  void SetUp() override {
    target_ = GetParam().make(kStart);
    file_ = target_->open();
    ASSERT_TRUE(file_);
    opened_ = target_->bytes();
  }

  std::unique_ptr<TestTarget> target_;
  FilePtr file_;
  std::string opened_;
};

// Each call that has no batch to work on, or one too many, fails with a text
// and changes nothing.
TEST_P(Batch, CallsOutOfTurnFailWithATextAndLeaveTheBatchAsItWas) {
  QVL_ClearError();
  EXPECT_NE(QVL_CommitBatch(file_.get()), 0);
  EXPECT_STREQ(QVL_GetError(), "no batch is open on this handle");
  EXPECT_NE(QVL_DiscardBatch(file_.get()), 0);
  EXPECT_STREQ(QVL_GetError(), "no batch is open on this handle");
  ASSERT_EQ(QVL_BeginBatch(file_.get()), 0);
  ASSERT_EQ(QVL_SetString(file_.get(), x("video/width"), x("1")), 0);
  QVL_ClearError();
  EXPECT_NE(QVL_BeginBatch(file_.get()), 0);
  EXPECT_STREQ(QVL_GetError(), "a batch is already open on this handle");
  EXPECT_NE(QVL_Refresh(file_.get()), 0);
  EXPECT_STREQ(QVL_GetError(), "a batch is open on this handle: commit or discard it first");
  // The batch is still the one begun: its change is there, and is saved.
  EXPECT_EQ(getString(file_.get(), "video/width"), "1");
  EXPECT_EQ(target_->bytes(), opened_);
  ASSERT_EQ(QVL_CommitBatch(file_.get()), 0);
  EXPECT_EQ(QVL_BeginBatch(nullptr), -1);
  EXPECT_STREQ(QVL_GetError(), "QVL_BeginBatch: file is NULL");
  const std::unique_ptr<TestTarget> copy = GetParam().make(target_->bytes());
  const FilePtr fresh = copy->open();
  EXPECT_EQ(getString(fresh.get(), "video/width"), "1");
}

// A change the library refuses fails alone: the batch stays open with the
// others, which the commit saves.
TEST_P(Batch, ARefusedChangeFailsAloneAndTheBatchGoesOn) {
  ASSERT_EQ(QVL_BeginBatch(file_.get()), 0);
  ASSERT_EQ(QVL_SetString(file_.get(), x("video/width"), x("1")), 0);
  struct Refused {
    const char* key;
    const char* value;  // null for a removal
    const char* text;
  };
  const Refused refused[] = {
      {"bad//key", "1", "key \"bad//key\": empty component"},
      {"video/height", "\xff", "value for \"video/height\": not valid UTF-8 at byte 0"},
      {"a:b", "1", nullptr},
      {"bad//key", nullptr, "key \"bad//key\": empty component"},
  };
  for (const Refused& r : refused) {
    QVL_ClearError();
    const int result = r.value ? QVL_SetString(file_.get(), x(r.key), x(r.value))
                               : QVL_Remove(file_.get(), x(r.key));
    EXPECT_EQ(result, -1) << r.key;
    EXPECT_NE(std::string(QVL_GetError()), "") << r.key;
    if (r.text) {
      EXPECT_STREQ(QVL_GetError(), r.text);
    }
  }
  ASSERT_EQ(QVL_Remove(file_.get(), x("audio/music")), 0);
  EXPECT_EQ(target_->bytes(), opened_);
  ASSERT_EQ(QVL_CommitBatch(file_.get()), 0) << QVL_GetError();
  EXPECT_EQ(documentOf(*target_, target_->bytes()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Quarvel>\n"
            "  <video width=\"1\" height=\"600\"/>\n"
            "  <audio volume=\"5\"/>\n"
            "</Quarvel>\n");
}

// A batch whose save fails is taken back whole: the target holds what it held,
// the handle reads what it read before the batch, and the batch made again
// once the fault is gone stores the document it would have.
TEST_P(Batch, ASaveThatFailsTakesTheWholeBatchBack) {
  const std::unique_ptr<TestTarget> reference = GetParam().make(kStart);
  FilePtr other = reference->open();
  const std::vector<Change> changes = {set("video/width", "1024"), removal("audio"),
                                       set("new/key", "v")};
  for (const Change& change : changes) ASSERT_TRUE(make(other.get(), change));
  const std::vector<FaultFamily> families = target_->faultFamilies();
  ASSERT_FALSE(families.empty());
  ASSERT_EQ(QVL_BeginBatch(file_.get()), 0);
  for (const Change& change : changes) ASSERT_TRUE(make(file_.get(), change));
  // The first point of the first family that fails a save.
  std::size_t family = 0;
  while (family < families.size() && families[family].effect != FaultEffect::saveFails) ++family;
  ASSERT_LT(family, families.size());
  target_->arm({family, 0, 0});
  QVL_ClearError();
  EXPECT_EQ(QVL_CommitBatch(file_.get()), -1);
  target_->lift();
  EXPECT_NE(std::string(QVL_GetError()), "");
  EXPECT_EQ(target_->bytes(), opened_);
  EXPECT_EQ(target_->leftovers(), "");
  EXPECT_EQ(getString(file_.get(), "video/width"), "800");
  EXPECT_EQ(getString(file_.get(), "audio/music/track"), "intro");
  EXPECT_EQ(QVL_Exists(file_.get(), x("new")), 0);
  // The batch has ended: a commit has none to save.
  EXPECT_EQ(QVL_CommitBatch(file_.get()), -1);
  ASSERT_EQ(QVL_BeginBatch(file_.get()), 0);
  for (const Change& change : changes) ASSERT_TRUE(make(file_.get(), change));
  ASSERT_EQ(QVL_CommitBatch(file_.get()), 0) << QVL_GetError();
  EXPECT_EQ(documentOf(*target_, target_->bytes()), documentOf(*reference, reference->bytes()));
}

// A settings screen reads its values every frame while its batch is open: a
// read keeps an edit in the batch only for what it adds (the elements of a
// missing key), and the discard still takes those back.
TEST_P(Batch, ReadsKeepOnlyWhatTheyAddInTheBatch) {
  ASSERT_EQ(QVL_BeginBatch(file_.get()), 0);
  ASSERT_EQ(QVL_SetString(file_.get(), x("video/width"), x("1024")), 0);
  const std::size_t afterSet = quarvel::HandleTestHelper::batchEdits(*file_);
  for (int frame = 0; frame < 1000; ++frame) {
    Sint32 width = 0;
    ASSERT_EQ(QVL_GetInteger(file_.get(), x("video/width"), &width), 0);
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(getString(file_.get(), "audio/music/track"), "intro");
    // Added by the first frame's read, found by the others'.
    ASSERT_EQ(getString(file_.get(), "new/section/key"), "");
  }
  EXPECT_EQ(quarvel::HandleTestHelper::batchEdits(*file_), afterSet + 1);
  ASSERT_EQ(QVL_DiscardBatch(file_.get()), 0);
  EXPECT_EQ(QVL_Exists(file_.get(), x("new")), 0);
  EXPECT_EQ(getString(file_.get(), "video/width"), "800");
  EXPECT_EQ(target_->bytes(), opened_);
}

// Refreshing a handle whose target no one else changed reads nothing new and
// writes nothing.
TEST_P(Batch, ARefreshWithNothingChangedWritesNothing) {
  ASSERT_EQ(QVL_SetString(file_.get(), x("video/width"), x("1")), 0);
  const std::string saved = target_->bytes();
  const Counters before = target_->counters();
  ASSERT_EQ(QVL_Refresh(file_.get()), 0) << QVL_GetError();
  const Counters cost = costOf(before, target_->counters());
  EXPECT_EQ(cost.writes.value_or(0), 0);
  EXPECT_EQ(target_->bytes(), saved);
  EXPECT_EQ(getString(file_.get(), "video/width"), "1");
}

// A stream another program rewrote: a refresh reads it from offset 0, and
// keeps the handle's value that a failed write left in memory; it writes
// nothing, and the next save writes both.
TEST(StreamRefresh, ReadsWhatAnotherWriterStoredAndKeepsItsOwn) {
  TestStream stream(kStart);
  const FilePtr file = openStream(stream);
  ASSERT_TRUE(file);
  stream.writeLimit = 0;
  EXPECT_EQ(QVL_SetString(file.get(), x("mine"), x("kept")), -1);
  stream.writeLimit = std::string::npos;
  const std::string theirs =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quarvel theirs=\"2\"/>\n";
  stream.setBytes(theirs);
  stream.setPosition(7);
  const int writes = stream.writes;
  ASSERT_EQ(QVL_Refresh(file.get()), 0) << QVL_GetError();
  EXPECT_EQ(stream.writes, writes);
  EXPECT_EQ(stream.bytes(), theirs);
  EXPECT_EQ(getString(file.get(), "theirs"), "2");
  EXPECT_EQ(getString(file.get(), "mine"), "kept");
  EXPECT_EQ(QVL_Exists(file.get(), x("video")), 0);
  // Unchanged since: read, compared, nothing more.
  ASSERT_EQ(QVL_Refresh(file.get()), 0);
  EXPECT_EQ(stream.writes, writes);
  ASSERT_EQ(QVL_SetString(file.get(), x("last"), x("3")), 0);
  EXPECT_EQ(stream.bytes(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Quarvel theirs=\"2\" mine=\"kept\" last=\"3\"/>\n");
  // What is not a document is refused, and the handle keeps its own.
  stream.setBytes("not a document");
  EXPECT_EQ(QVL_Refresh(file.get()), -1);
  EXPECT_NE(std::string(QVL_GetError()), "");
  EXPECT_EQ(getString(file.get(), "last"), "3");
}

// Under a document type, a value it would change on reading is refused inside
// a batch as outside one: that set alone, and taken back, sections included;
// the rest of the batch is stored.
TEST(BatchDocumentType, AValueTheDocumentTypeWouldChangeFailsAlone) {
  const std::string stored =
      "<!DOCTYPE Quarvel [<!ATTLIST video w NMTOKENS #IMPLIED>]>\n<Quarvel/>\n";
  TestStream stream(stored);
  const FilePtr file = openStream(stream);
  ASSERT_TRUE(file);
  const std::string opened = stream.bytes();
  ASSERT_EQ(QVL_BeginBatch(file.get()), 0);
  ASSERT_EQ(QVL_SetString(file.get(), x("a"), x("1")), 0);
  QVL_ClearError();
  EXPECT_EQ(QVL_SetString(file.get(), x("video/w"), x("a  b")), -1);
  EXPECT_STREQ(QVL_GetError(), "value for \"video/w\": the document would read it back changed");
  EXPECT_EQ(QVL_Exists(file.get(), x("video")), 0);
  ASSERT_EQ(QVL_SetString(file.get(), x("video/h"), x("a  b")), 0);
  EXPECT_EQ(stream.bytes(), opened);
  ASSERT_EQ(QVL_CommitBatch(file.get()), 0) << QVL_GetError();
  EXPECT_EQ(stream.bytes(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE Quarvel [\n<!ATTLIST video w NMTOKENS #IMPLIED>\n]>\n"
            "<Quarvel a=\"1\">\n  <video h=\"a  b\"/>\n</Quarvel>\n");
}

#ifdef QVL_SDL3
// A storage's file another program replaced: a refresh reads it and writes
// nothing.
TEST(StorageRefresh, ReadsWhatAnotherWriterStored) {
  TestStorage storage;
  const char* const path = "settings.xml";
  storage.setFile(path, kStart);
  const FilePtr file(QVL_LoadStorage(storage.storage(), path));
  ASSERT_TRUE(file);
  ASSERT_EQ(QVL_SetString(file.get(), x("mine"), x("1")), 0);
  const std::string theirs =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quarvel theirs=\"2\"/>\n";
  storage.setFile(path, theirs);
  const auto writes = storage.calls[TestStorage::write];
  ASSERT_EQ(QVL_Refresh(file.get()), 0) << QVL_GetError();
  EXPECT_EQ(storage.calls[TestStorage::write], writes);
  EXPECT_EQ(storage.file(path), theirs);
  EXPECT_EQ(getString(file.get(), "theirs"), "2");
  EXPECT_EQ(QVL_Exists(file.get(), x("mine")), 0);  // saved, then replaced by theirs
}
#endif

// Random batches over a small set of keys, so that changes build on and take
// away each other's sections: sets, removals and reads in any order. Each is
// committed on one stream and discarded on another; the committed one must
// hold what the same calls made one at a time store, and the discarded one
// must save, byte for byte, what a handle without the batch saves.
TEST(BatchProperty, AnyMixOfChangesCommitsAsSingleCallsAndDiscardsExactly) {
  const char* const names[] = {"a", "b", "c"};
  std::mt19937 random(20270103);
  std::uniform_int_distribution<int> pick(0, 2);
  std::uniform_int_distribution<int> depth(1, 3);
  std::uniform_int_distribution<int> kind(0, 9);
  // Values shorter and longer than the room a text node has for its own
  // text (up to 15 bytes on 64-bit systems), so that changes and their undoing
  // move values into and out of the node.
  constexpr std::size_t kLengths[] = {1, 7, 15, 16, 40};
  std::uniform_int_distribution<std::size_t> length(0, std::size(kLengths) - 1);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TestStream single(kStart);
    TestStream committed(kStart);
    TestStream discarded(kStart);
    TestStream without(kStart);
    const FilePtr one = openStream(single);
    const FilePtr batch = openStream(committed);
    const FilePtr undone = openStream(discarded);
    const FilePtr plain = openStream(without);
    ASSERT_TRUE(one && batch && undone && plain);
    // Values set before the batch, and set again, so that they are kept in
    // their nodes, which a discard must give back as they were.
    for (QVL_File* file : {one.get(), batch.get(), undone.get(), plain.get()}) {
      for (const char* key : {"a", "b/c", "c/a"}) {
        for (const char* value : {"n", "p"}) ASSERT_EQ(QVL_SetString(file, x(key), x(value)), 0);
      }
    }
    ASSERT_EQ(QVL_BeginBatch(batch.get()), 0);
    ASSERT_EQ(QVL_BeginBatch(undone.get()), 0);
    for (int step = 0; step < 12; ++step) {
      std::string key;
      for (int level = depth(random); level > 0; --level)
        key += std::string(key.empty() ? "" : "/") + names[pick(random)];
      const int what = kind(random);
      std::string value = std::to_string(step);
      value.resize(std::max(value.size(), kLengths[length(random)]), 'v');
      for (QVL_File* file : {one.get(), batch.get(), undone.get()}) {
        if (what < 5) {
          ASSERT_EQ(QVL_SetString(file, x(key), x(value)), 0) << key;
        } else if (what < 8) {
          ASSERT_EQ(QVL_Remove(file, x(key)), 0) << key;
        } else {
          // A read, which may add sections.
          ASSERT_TRUE(getString(file, key + "/r")) << key;
        }
      }
    }
    ASSERT_EQ(QVL_CommitBatch(batch.get()), 0) << QVL_GetError();
    ASSERT_EQ(QVL_DiscardBatch(undone.get()), 0);
    // The next save of each: the committed handle's document is the one the
    // single calls made (the sections reads added included).
    ASSERT_EQ(QVL_SetString(batch.get(), x("after"), x("1")), 0);
    ASSERT_EQ(QVL_SetString(one.get(), x("after"), x("1")), 0);
    EXPECT_EQ(committed.bytes().substr(0, committed.bytes().find_last_not_of(' ') + 1),
              single.bytes().substr(0, single.bytes().find_last_not_of(' ') + 1));
    ASSERT_EQ(QVL_SetString(undone.get(), x("after"), x("1")), 0);
    ASSERT_EQ(QVL_SetString(plain.get(), x("after"), x("1")), 0);
    EXPECT_EQ(discarded.bytes().substr(0, discarded.bytes().find_last_not_of(' ') + 1),
              without.bytes().substr(0, without.bytes().find_last_not_of(' ') + 1));
    ASSERT_FALSE(HasFailure());
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Batch, testing::ValuesIn(targetKinds()),
                         [](const testing::TestParamInfo<TargetKind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

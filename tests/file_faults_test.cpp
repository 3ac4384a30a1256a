// The settings file's system calls failed one at a time in the saves the
// scenario does not make: one that merges another writer's document, the
// first save of a missing file, one that clears what a crashed save left, and
// (on POSIX) one through a symbolic link. After each failure: -1, the reason
// noted under the file's name as the program gave it, the file byte for byte
// as it was (or the new document, for a failure after the rename), nothing
// beside it, and the next save without a fault storing every value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "errors/failure.h"
#include "file_test_target.h"
#include "helpers.h"
#include "interface/load_file.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of a temporary file a crashed save of settings.xml left.
const std::string kStale = ".settings.xml.quarvel-123456789012";

struct Situation {
  const char* name;
  std::string content;  // of the file at the start; empty: none
  // Done before the faulted set, with the handle open: e.g. another writer's
  // set.
  std::function<void(FileTestTarget&)> before;
  // Names beside the file that stay, and that may stay after a failure.
  std::vector<std::string> stays;
  std::vector<std::string> mayStay;
  // The file after the set of "mine" without a fault.
  std::string after;
};

void nothing(FileTestTarget&) {}

// Another process's handle sets "theirs" in between: the faulted save reads
// the file again and merges into it.
void anotherWriterSets(FileTestTarget& target) {
  FilePtr other(quarvel::loadFile(target.path().c_str(), quarvel::systemFileSystem()));
  ASSERT_TRUE(other);
  ASSERT_EQ(QVL_SetInteger(other.get(), x("theirs"), 2), 0);
}

void aCrashLeftATemporary(FileTestTarget& target) {
  std::ofstream(target.directory() + "/" + kStale, std::ios::binary) << "<Quarvel half=\"";
}

#ifndef _WIN32
// settings.xml is a link to real.xml beside it.
void settingsIsALink(FileTestTarget& target) {
  const fs::path real = fs::path(target.directory()) / "real.xml";
  fs::rename(target.path(), real);
  fs::create_symlink("real.xml", target.path());
}
#endif

const std::vector<Situation>& situations() {
  static const std::vector<Situation> list = {
      {"Merge",
       kDeclaration + "<Quarvel a=\"1\"/>\n",
       anotherWriterSets,
       {},
       {},
       kDeclaration + "<Quarvel a=\"1\" theirs=\"2\" mine=\"3\"/>\n"},
      {"FirstSaveOfAMissingFile", "", nothing, {}, {}, kDeclaration + "<Quarvel mine=\"3\"/>\n"},
      {"CrashLeftovers",
       kDeclaration + "<Quarvel a=\"1\"/>\n",
       aCrashLeftATemporary,
       {},
       {kStale},
       kDeclaration + "<Quarvel a=\"1\" mine=\"3\"/>\n"},
#ifndef _WIN32
      {"ThroughASymbolicLink",
       kDeclaration + "<Quarvel a=\"1\"/>\n",
       settingsIsALink,
       {"real.xml"},
       {},
       kDeclaration + "<Quarvel a=\"1\" mine=\"3\"/>\n"},
#endif
  };
  return list;
}

// What the file the handle writes holds (through a link, the file it names).
std::string written(const FileTestTarget& target) {
  std::error_code ignored;
  const fs::path real = fs::path(target.directory()) / "real.xml";
  return contentOf(fs::exists(real, ignored) ? real.string() : target.path());
}

// The leftovers that are not among kept.
std::string unexpected(const FileTestTarget& target, const std::vector<std::string>& kept) {
  std::string names;
  std::string rest = target.leftovers();
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string name = rest.substr(0, space);
    rest = space == std::string::npos ? "" : rest.substr(space + 1);
    bool expected = false;
    for (const std::string& k : kept) expected = expected || k == name;
    if (!expected) names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

class FileFaults : public testing::TestWithParam<Situation> {};

TEST_P(FileFaults, EverySystemCallOfTheSaveFailsInTurn) {
  const Situation& situation = GetParam();
  long calls = 0;
  {
    FileTestTarget target(situation.content);
    FilePtr file = target.open();
    ASSERT_TRUE(file);
    situation.before(target);
    const long start = target.files().calls;
    ASSERT_EQ(QVL_SetInteger(file.get(), x("mine"), 3), 0);
    calls = target.files().calls - start;
    ASSERT_EQ(written(target), situation.after);
    EXPECT_EQ(unexpected(target, situation.stays), "");
  }
  ASSERT_GT(calls, 0);
  const FaultFamily family = FileTestTarget(situation.content).faultFamilies()[0];
  for (long k = 0; k < calls && !HasFailure(); ++k) {
    FileTestTarget target(situation.content);
    FilePtr file = target.open();
    ASSERT_TRUE(file);
    situation.before(target);
    const std::string before = written(target);
    target.arm({0, k, 0});
    quarvel::FailureScope scope;
    const int result = QVL_SetInteger(file.get(), x("mine"), 3);
    const std::string reason = scope.publish("");
    target.lift();
    const FaultEffect effect = target.armedEffect(family);
    SCOPED_TRACE("call " + std::to_string(k) + " (" +
                 FaultyFileSystem::nameOf(target.files().failed) + ") failed: " + reason);
    std::vector<std::string> mayStay = situation.stays;
    mayStay.insert(mayStay.end(), situation.mayStay.begin(), situation.mayStay.end());
    EXPECT_EQ(unexpected(target, mayStay), "") << "left beside the file";
    if (effect == FaultEffect::absorbed) {
      // A call the save can do without.
      EXPECT_EQ(result, 0);
      EXPECT_EQ(written(target), situation.after);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(written(target), effect == FaultEffect::saveFailsLate ? situation.after : before);
      EXPECT_EQ(reason.compare(0, target.path().size() + 2, target.path() + ": "), 0)
          << "the reason does not name the file as given";
    }
    // The next save stores it, with everything else, and clears what a crash
    // left.
    ASSERT_EQ(QVL_SetInteger(file.get(), x("mine"), 3), 0);
    EXPECT_EQ(written(target), situation.after);
    EXPECT_EQ(unexpected(target, situation.stays), "");
  }
  std::printf("%s: %ld system calls failed in turn\n", situation.name, calls);
}

void PrintTo(const Situation& situation, std::ostream* out) { *out << situation.name; }

INSTANTIATE_TEST_SUITE_P(Saves, FileFaults, testing::ValuesIn(situations()),
                         [](const testing::TestParamInfo<Situation>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

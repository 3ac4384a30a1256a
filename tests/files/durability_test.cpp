// The order of one save on the disk, read from strace: every byte of the
// temporary file is written and flushed before the rename, and the directory
// holding the rename is flushed after it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support.h"

namespace files {
namespace {

// The calls of a traced run, one a line, without strace's process numbers.
std::vector<std::string> traced(const std::string& log, const std::vector<std::string>& command) {
  std::vector<std::string> args = {
      kStrace, "-f",
      "-y",    "-qq",
      "-o",    log,
      "-e",    "trace=/^(openat|write|pwrite64|fsync|fdatasync|sync_file_range|rename(at2?)?)$"};
  args.insert(args.end(), command.begin(), command.end());
  if (run(args) != 0) return {};
  std::vector<std::string> lines;
  std::ifstream in(log);
  const std::regex pid("^[0-9]+ +");
  for (std::string line; std::getline(in, line);)
    lines.push_back(std::regex_replace(line, pid, ""));
  return lines;
}

std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Checks the one save in lines of the file named name in directory, which
// holds size bytes afterwards.
void expectDurableOrder(const std::vector<std::string>& lines, const std::string& directory,
                        const std::string& name, std::size_t size) {
  ASSERT_FALSE(lines.empty()) << "the traced run failed";
  const std::regex renamed("^rename(at2?)?\\(.*\"(" + escaped(directory + "/." + name) +
                           "\\.quarvel-[0-9]+)\".*\"" + escaped(directory + "/" + name) +
                           "\".*\\) = 0$");
  int rename = -1;
  std::string temporary;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    std::smatch match;
    if (!std::regex_match(lines[i], match, renamed)) continue;
    EXPECT_EQ(rename, -1) << "a second rename: " << lines[i];
    rename = i;
    temporary = match[2];
  }
  ASSERT_NE(rename, -1) << "no rename of a temporary file over " << name;
  const std::regex written("^p?write(64)?\\([0-9]+<" + escaped(temporary) + ">,.* = ([0-9]+)$");
  const std::regex flushedTemporary("^f(data)?sync\\([0-9]+<" + escaped(temporary) + ">\\) = 0$");
  const std::regex flushedDirectory("^f(data)?sync\\([0-9]+<" + escaped(directory) + ">\\) = 0$");
  int lastWrite = -1;
  int temporarySync = -1;
  int directorySync = -1;
  std::size_t bytes = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    std::smatch match;
    if (std::regex_match(lines[i], match, written)) {
      lastWrite = i;
      bytes += std::stoul(match[2]);
    }
    if (std::regex_match(lines[i], flushedTemporary)) temporarySync = i;
    if (i > rename && directorySync < 0 && std::regex_match(lines[i], flushedDirectory))
      directorySync = i;
  }
  EXPECT_EQ(bytes, size) << "bytes written to " << temporary;
  EXPECT_GE(lastWrite, 0) << "no write to " << temporary;
  EXPECT_GT(temporarySync, lastWrite) << "the temporary file is not flushed after its last write";
  EXPECT_LT(temporarySync, rename) << "the temporary file is not flushed before the rename";
  EXPECT_GT(directorySync, rename) << "the directory is not flushed after the rename";
}

class Durability : public testing::Test {
 protected:
  void SetUp() override {
    if (kStrace.empty()) GTEST_SKIP() << "strace was not found when the tests were configured";
    ASSERT_FALSE(scratch_.path().empty());
    // strace names descriptors by their resolved paths.
    std::unique_ptr<char, decltype(&::free)> real(realpath(scratch_.path().c_str(), nullptr),
                                                  ::free);
    ASSERT_TRUE(real);
    dir_ = real.get();
  }

  ScratchDir scratch_;
  std::string dir_;
};

TEST_F(Durability, ALibrarySaveFlushesTheTemporaryBeforeTheRenameAndTheDirectoryAfter) {
  // A new file and an existing one: both saves go the same way.
  for (const char* first : {"1", "2"}) {
    const std::string path = dir_ + "/settings.xml";
    const std::vector<std::string> lines =
        traced(dir_ + "/trace.log", {kSetLoop, path, "video/width", first, "1"});
    expectDurableOrder(lines, dir_, "settings.xml", readFile(path).size());
  }
}

TEST_F(Durability, AToolSetFlushesTheTemporaryBeforeTheRenameAndTheDirectoryAfter) {
  const std::string path = dir_ + "/tool.xml";
  writeFile(path, "<settings a='1'/>");
  const std::vector<std::string> lines =
      traced(dir_ + "/trace.log", {kTool, "set", path, "player/name", "Ann"});
  expectDurableOrder(lines, dir_, "tool.xml", readFile(path).size());
}

}  // namespace
}  // namespace files

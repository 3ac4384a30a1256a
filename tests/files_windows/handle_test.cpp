// One process's handles on a settings file: two handles setting at once from
// two threads, the file changed under an open handle, and a relative name
// after a change of the working folder. As tests/files on POSIX.
#include <gtest/gtest.h>

#include "file_suite_checks.h"
#include "outcome.h"
#include "support.h"

namespace files {
namespace {

// Two handles setting at once from two threads keep every value of both
// (file_suite_checks.h): each holds the lock file through a handle of its own.
TEST(Handles, TwoHandlesInOneProcessKeepEachOthersValues) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / "settings.xml";
  const Qvl first = load(path);
  const Qvl second = load(path);
  ASSERT_TRUE(first && second);
  expectTwoHandlesAtOnceKeepEachOthersValues(first.get(), second.get(), path, 40);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

bool removeFile(const std::string& path) {
  SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(wide(path).c_str()) != 0;
}

// The file under a handle that read it and saved once: gone or emptied, the
// next set writes the handle's whole document; replaced, that set goes into
// the new document; what cannot be taken in fails the set saying why, and
// once it is gone the next set writes the whole document with that value.
TEST(Handles, TheFileChangedUnderAnOpenHandle) {
  const struct {
    const char* name;
    bool (*change)(const std::string& path);
    bool whole;           // the set writes the handle's whole document
    const char* failure;  // how the set's failure text goes on after the name; null: none
  } cases[] = {
      {"removed", removeFile, true, nullptr},
      {"emptied", [](const std::string& path) { return writeFile(path, ""); }, true, nullptr},
      {"replaced",
       [](const std::string& path) {
         return writeFile(path + ".new", "<Quarvel theirs=\"4\"/>") &&
                MoveFileExW(wide(path + ".new").c_str(), wide(path).c_str(),
                            MOVEFILE_REPLACE_EXISTING) != 0;
       },
       false, nullptr},
      {"not a document", [](const std::string& path) { return writeFile(path, "not xml"); }, false,
       ":1:1: "},
      {"read-only",
       [](const std::string& path) {
         return SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
       },
       false, ": read-only"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir / "settings.xml";
    ASSERT_TRUE(writeFile(path, "<Quarvel opened=\"1\"/>"));
    const Qvl file = load(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(QVL_SetInteger(file.get(), x("saved"), 2), 0) << c.name;
    ASSERT_TRUE(c.change(path)) << c.name;
    if (c.failure) {
      const std::optional<std::string> before = readFile(path);
      EXPECT_EQ(QVL_SetInteger(file.get(), x("next"), 3), -1) << c.name;
      const std::string failure = QVL_GetError();
      const std::string expected = path + c.failure;
      EXPECT_EQ(failure.substr(0, expected.size()), expected) << c.name;
      EXPECT_EQ(readFile(path), before) << c.name;
      ASSERT_TRUE(removeFile(path)) << c.name;
    } else {
      EXPECT_EQ(QVL_SetInteger(file.get(), x("next"), 3), 0) << c.name;
    }
    if (c.failure) {
      EXPECT_EQ(QVL_SetInteger(file.get(), x("last"), 4), 0) << c.name;
    }
    const Qvl fresh = load(path);
    ASSERT_TRUE(fresh);
    const bool whole = c.whole || c.failure;
    EXPECT_EQ(get(fresh.get(), "opened"), whole ? "1" : "") << c.name;
    EXPECT_EQ(get(fresh.get(), "saved"), whole ? "2" : "") << c.name;
    EXPECT_EQ(get(fresh.get(), "next"), "3") << c.name;
    EXPECT_EQ(get(fresh.get(), "theirs"), whole ? "" : "4") << c.name;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"}) << c.name;
  }
}

// Keeps the process in another working folder until it is dropped.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) {
    wchar_t previous[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, previous);
    if (length > 0 && length <= MAX_PATH) previous_.assign(previous, length);
    entered_ = !previous_.empty() && SetCurrentDirectoryW(wide(folder).c_str());
  }
  ~WorkingFolder() {
    if (!previous_.empty()) SetCurrentDirectoryW(previous_.c_str());
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  bool entered() const { return entered_; }

 private:
  std::wstring previous_;
  bool entered_ = false;
};

// A relative name is the file of the working folder at the open; failure
// texts give it as the program gave it.
TEST(Handles, ARelativeNameIsResolvedOnceAtTheOpen) {
  ScratchDir dir;
  ScratchDir elsewhere;
  ASSERT_FALSE(dir.path().empty() || elsewhere.path().empty());
  const std::string path = dir / "settings.xml";
  ASSERT_TRUE(writeFile(path, "<Quarvel opened=\"1\"/>"));
  WorkingFolder in(dir.path());
  ASSERT_TRUE(in.entered());
  const Qvl file = load("settings.xml");
  ASSERT_TRUE(file);
  WorkingFolder moved(elsewhere.path());
  ASSERT_TRUE(moved.entered());
  ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 1), 0);
  ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(QVL_SetInteger(file.get(), x("b"), 2), -1);
  EXPECT_EQ(std::string(QVL_GetError()), "settings.xml: read-only");
  ASSERT_TRUE(removeFile(path));
  ASSERT_EQ(QVL_SetInteger(file.get(), x("c"), 3), 0);
  const Qvl fresh = load(path);
  ASSERT_TRUE(fresh);
  for (const char* key : {"opened", "a", "b", "c"}) EXPECT_NE(get(fresh.get(), key), "") << key;
  EXPECT_TRUE(entries(elsewhere.path()).empty());
}

}  // namespace
}  // namespace files

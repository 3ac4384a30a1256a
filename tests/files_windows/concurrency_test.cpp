// Several writer processes on one file at once, and a handle that stays open
// while another process changes the file: every writer's values stay.
#include <gtest/gtest.h>

#include "outcome.h"
#include "support.h"

namespace files {
namespace {

constexpr int kWriters = 8;
constexpr int kKeysEach = 50;

struct Start {
  const char* name;
  std::optional<std::string> content;  // nullopt: no file, the first save makes it
};

class Concurrency : public testing::TestWithParam<Start> {};

TEST_P(Concurrency, EightHandlesEachSettingTheirOwnKeysKeepEveryValue) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / "settings.xml";
  if (GetParam().content) {
    ASSERT_TRUE(writeFile(path, *GetParam().content));
  }
  std::vector<std::unique_ptr<Process>> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<Process>(
        std::vector<std::string>{"writer", path, std::to_string(i), std::to_string(kKeysEach)}));
    ASSERT_EQ(writers.back()->readLine(), "ready") << "writer " << i;
  }
  // All hold their handle before any sets.
  for (const auto& writer : writers) ASSERT_TRUE(writer->send("go"));
  for (int i = 0; i < kWriters; ++i)
    EXPECT_EQ(writers[i]->wait(60000), static_cast<DWORD>(kDone)) << "writer " << i;

  const Qvl file = load(path);
  ASSERT_TRUE(file);
  int present = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int k = 0; k < kKeysEach; ++k)
      present += get(file.get(), keyOf(writer, k)) == std::to_string(valueOf(writer, k));
  }
  EXPECT_EQ(present, kWriters * kKeysEach);
  if (GetParam().content) {
    EXPECT_EQ(get(file.get(), "before"), "kept");
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

INSTANTIATE_TEST_SUITE_P(Starts, Concurrency,
                         testing::Values(Start{"Missing", std::nullopt},
                                         Start{"Existing", "<settings before=\"kept\"/>"}),
                         [](const testing::TestParamInfo<Start>& info) { return info.param.name; });

// What the other process does while this one's handle stays open, and what
// the file holds after this handle's next save.
struct Change {
  const char* name;
  std::vector<std::string> commands;  // to the other process's session, after "load"
  std::vector<std::pair<std::string, std::optional<std::string>>> expected;  // nullopt: absent
};

class HeldHandle : public testing::TestWithParam<Change> {};

// This handle saved "mine/a" and "shared"; the other process changes the file;
// this handle then sets "mine/b" and "shared" and the file holds both sides.
TEST_P(HeldHandle, KeepsAnotherProcesssChangesAtItsNextSave) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / "settings.xml";
  const Qvl mine = load(path);
  ASSERT_TRUE(mine);
  ASSERT_EQ(QVL_SetString(mine.get(), x("mine/a"), x("1")), 0);
  ASSERT_EQ(QVL_SetString(mine.get(), x("shared"), x("first")), 0);
  {
    Process other({"session", path});
    ASSERT_EQ(other.ask("load"), "ok");
    for (const std::string& command : GetParam().commands)
      ASSERT_EQ(other.ask(command), "0") << command;
  }
  // Until its next save this handle reads its own document.
  EXPECT_EQ(QVL_Exists(mine.get(), x("other/c")), 0);
  ASSERT_EQ(QVL_SetString(mine.get(), x("mine/b"), x("2")), 0);
  ASSERT_EQ(QVL_SetString(mine.get(), x("shared"), x("mine")), 0);
  EXPECT_EQ(QVL_Exists(mine.get(), x("other/c")), GetParam().expected[0].second ? 1 : 0);

  const Qvl fresh = load(path);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(get(fresh.get(), "mine/a"), "1");
  EXPECT_EQ(get(fresh.get(), "mine/b"), "2");
  EXPECT_EQ(get(fresh.get(), "shared"), "mine");  // the later set wins
  for (const auto& [key, value] : GetParam().expected) {
    EXPECT_EQ(QVL_Exists(fresh.get(), x(key)), value ? 1 : 0) << key;
    if (value) {
      EXPECT_EQ(get(fresh.get(), key), *value) << key;
    }
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HeldHandle,
    testing::Values(Change{"Set", {"set other/c 3", "set shared theirs"}, {{"other/c", "3"}}},
                    Change{"SetThenRemoved",
                           {"set other/c 3", "set other/d 4", "unset other/c"},
                           {{"other/c", std::nullopt}, {"other/d", "4"}}}),
    [](const testing::TestParamInfo<Change>& info) { return info.param.name; });

}  // namespace
}  // namespace files

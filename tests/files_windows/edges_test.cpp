// A file another process holds open with a narrow share mode: a load or a
// save that the holder's sharing forbids fails at once, changes nothing on
// the disk and leaves no temporary file; once the holder lets go, the next
// save writes the refused value too. The library runs in a child process,
// so that a hang fails within a bound instead of stalling the test.
#include <gtest/gtest.h>

#include "support.h"

namespace files {
namespace {

struct Sharing {
  const char* name;
  DWORD share;               // the holder's share mode
  bool loadsWhileHeld;       // QVL_Load opens the file while it is held
  const char* setWhileHeld;  // a set through a handle opened before the hold
};

class Held : public testing::TestWithParam<Sharing> {};

TEST_P(Held, FailsAtOnceAndLeavesTheFileAsItWas) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / "settings.xml";
  const std::string start =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quarvel before=\"kept\"/>\n";
  ASSERT_TRUE(writeFile(path, start));
  Process holder({"session", path});
  Process early({"session", path});
  Process late({"session", path});
  ASSERT_EQ(early.ask("load"), "ok");
  ASSERT_EQ(holder.ask("hold " + std::to_string(GetParam().share)), "held");

  EXPECT_EQ(late.ask("load"), GetParam().loadsWhileHeld ? "ok" : "null");
  EXPECT_EQ(early.ask("set refused 1"), GetParam().setWhileHeld);
  ASSERT_EQ(holder.ask("release"), "released");
  if (std::string(GetParam().setWhileHeld) == "-1") {
    EXPECT_EQ(readFile(path), start);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
  }
  // The refused value stayed in memory; the next save writes it.
  EXPECT_EQ(early.ask("set after 2"), "0");
  const Qvl fresh = load(path);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(get(fresh.get(), "before"), "kept");
  EXPECT_EQ(get(fresh.get(), "refused"), "1");
  EXPECT_EQ(get(fresh.get(), "after"), "2");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.xml"});
}

INSTANTIATE_TEST_SUITE_P(
    ShareModes, Held,
    testing::Values(Sharing{"None", 0, false, "-1"},
                    Sharing{"ReadOnly", FILE_SHARE_READ, true, "-1"},
                    Sharing{"ReadAndWrite", FILE_SHARE_READ | FILE_SHARE_WRITE, true, "-1"},
                    // MoveFileExW refuses a destination anyone holds open, even
                    // one that shares deletion.
                    Sharing{"Everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            true, "-1"}),
    [](const testing::TestParamInfo<Sharing>& info) { return info.param.name; });

}  // namespace
}  // namespace files

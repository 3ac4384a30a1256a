// A removal whose save cannot be made is not made: -1 and why, the key still
// in the file and in the handle, and the next save storing it as the answer
// said. (A failed write at each system call is the fault sweep's.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "support.h"

namespace files {
namespace {

// What makes the save fail, and what the error text says of it.
struct Obstacle {
  const char* name;
  // Puts the obstacle in place for the settings file at path in directory;
  // what it returns takes it away again when dropped.
  std::function<std::shared_ptr<void>(const std::string& directory, const std::string& path)> raise;
  const char* cause;
};

// Another process holds the file's lock until the obstacle is dropped.
std::shared_ptr<void> lockHeld(const std::string&, const std::string& path) {
  auto holder = std::make_shared<StoppedLockHolder>(path);
  EXPECT_TRUE(holder->holding());
  return holder;
}

// The directory takes no new files.
std::shared_ptr<void> readOnlyDirectory(const std::string& directory, const std::string&) {
  EXPECT_EQ(chmod(directory.c_str(), 0555), 0);
  return std::shared_ptr<void>(nullptr, [directory](void*) { chmod(directory.c_str(), 0755); });
}

const Obstacle kObstacles[] = {
    {"lock held", lockHeld, "locked by another process"},
    {"read-only directory", readOnlyDirectory, "read-only"},
};

TEST(Removal, ASaveThatCannotBeMadeLeavesTheKeyInTheFileAndTheHandle) {
  for (const Obstacle& obstacle : kObstacles) {
    SCOPED_TRACE(obstacle.name);
    ScratchDir dir;
    const std::string path = dir / "settings.xml";
    writeFile(path, "<Quarvel mine=\"1\"/>\n");
    const Handle handle = load(path);
    ASSERT_TRUE(handle);
    // Another writer adds the key after this handle read the file.
    {
      const Handle other = load(path);
      ASSERT_TRUE(other);
      ASSERT_EQ(QVL_SetInteger(other.get(), x("k"), 7), 0);
    }
    const std::string stored = readFile(path);
    {
      const std::shared_ptr<void> raised = obstacle.raise(dir.path(), path);
      EXPECT_EQ(QVL_Remove(handle.get(), x("k")), -1);
      EXPECT_NE(std::string(QVL_GetError()).find(obstacle.cause), std::string::npos)
          << QVL_GetError();
      EXPECT_EQ(readFile(path), stored);
      // Nor is the handle's own key removed.
      EXPECT_EQ(QVL_Remove(handle.get(), x("mine")), -1);
      EXPECT_EQ(QVL_Exists(handle.get(), x("mine")), 1);
    }
    // The next save agrees with those answers: nothing was removed.
    ASSERT_EQ(QVL_SetInteger(handle.get(), x("later"), 2), 0);
    EXPECT_EQ(valueInFile(path, "k"), std::optional<std::string>("7"));
    EXPECT_EQ(valueInFile(path, "mine"), std::optional<std::string>("1"));
    EXPECT_EQ(QVL_Exists(handle.get(), x("k")), 1);
    // And removing it now works.
    ASSERT_EQ(QVL_Remove(handle.get(), x("k")), 0);
    EXPECT_EQ(valueInFile(path, "k"), std::optional<std::string>(""));
  }
}

}  // namespace
}  // namespace files

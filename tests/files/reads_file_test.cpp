// The reads with a default on a settings file: any sequence of them, then a
// set, leaves the file as the set alone does, and a handle that only reads
// never makes or replaces the file. Booleans and 64-bit integers read back
// from the file in another handle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "read_sequences.h"
#include "support.h"

namespace files {
namespace {

TEST(FileReads, AddNothingThatASetWouldSave) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const ScratchDir dir;
    writeFile(dir / "read.xml", kReadsDocument);
    writeFile(dir / "alone.xml", kReadsDocument);
    const Handle reader = load(dir / "read.xml");
    const Handle setter = load(dir / "alone.xml");
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(setter, nullptr);
    EXPECT_GT(readAtRandom(reader.get(), seed, 60), 0);
    EXPECT_EQ(readFile(dir / "read.xml"), kReadsDocument);
    ASSERT_EQ(QVL_SetBoolean(reader.get(), x("video/vsync"), 1), 0);
    ASSERT_EQ(QVL_SetBoolean(setter.get(), x("video/vsync"), 1), 0);
    EXPECT_EQ(readFile(dir / "read.xml"), readFile(dir / "alone.xml"));
  }
}

TEST(FileReads, ReadsOfAMissingFileMakeNoFile) {
  const ScratchDir dir;
  const Handle file = load(dir / "settings.xml");
  ASSERT_NE(file, nullptr);
  EXPECT_GT(readAtRandom(file.get(), 7, 40), 0);
  struct stat status {};
  EXPECT_NE(stat((dir / "settings.xml").c_str(), &status), 0);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

TEST(FileReads, BooleansAndIntegers64ReadBackInAnotherHandle) {
  const ScratchDir dir;
  {
    const Handle writer = load(dir / "s.xml");
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(QVL_SetBoolean(writer.get(), x("invert_y"), 1), 0);
    ASSERT_EQ(QVL_SetInteger64(writer.get(), x("seed"), 9007199254740993), 0);
  }
  EXPECT_EQ(readFile(dir / "s.xml"),
            kDeclaration + "<Quarvel invert_y=\"true\" seed=\"9007199254740993\"/>\n");
  const Handle reader = load(dir / "s.xml");
  ASSERT_NE(reader, nullptr);
  int invert = 0;
  Sint64 seed = 0;
  EXPECT_EQ(QVL_ReadBoolean(reader.get(), x("invert_y"), 0, &invert), 0);
  EXPECT_EQ(QVL_ReadInteger64(reader.get(), x("seed"), 0, &seed), 0);
  EXPECT_EQ(invert, 1);
  EXPECT_EQ(seed, 9007199254740993);
}

}  // namespace
}  // namespace files

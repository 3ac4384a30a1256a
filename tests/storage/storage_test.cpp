// QVL_LoadStorage on SDL's file storage over a scratch folder (round trips, a
// missing file, what is no configuration, a second handle) and on a storage
// of the tests' own whose calls fail in turn (a storage that is not ready,
// and each call the library makes failing: the call fails, the stored bytes
// stay, the value waits in memory, SDL_GetError says why).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <quarvel-sdl3/quarvel.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder.h"
#include "settings_documents.h"
#include "test_storage.h"

namespace {

struct Closer {
  void operator()(QVL_File* file) const { QVL_Free(file); }
};
using Handle = std::unique_ptr<QVL_File, Closer>;

std::optional<std::string> textOf(QVL_File* file, const char* key) {
  char* text = QVL_GetString(file, key);
  if (!text) return std::nullopt;
  std::string copy(text);
  SDL_free(text);
  return copy;
}

std::string errorText() { return SDL_GetError(); }

class FileStorage : public testing::Test {
 protected:
  void SetUp() override {
    storage_ = SDL_OpenFileStorage(folder_.path().c_str());
    ASSERT_NE(storage_, nullptr) << SDL_GetError();
  }
  void TearDown() override { SDL_CloseStorage(storage_); }

  Handle load(const char* path) { return Handle(QVL_LoadStorage(storage_, path)); }

  ScratchFolder folder_;
  SDL_Storage* storage_ = nullptr;
};

TEST_F(FileStorage, AMissingFileGivesAnEmptyConfigurationThatTheFirstSetWrites) {
  Handle file = load("settings.xml");
  ASSERT_NE(file, nullptr) << SDL_GetError();
  // Reads and refused sets write nothing.
  EXPECT_EQ(textOf(file.get(), "video/mode"), "");
  EXPECT_FALSE(QVL_Exists(file.get(), "video/width"));
  EXPECT_FALSE(QVL_SetInteger(file.get(), "video//width", 1));
  EXPECT_EQ(folder_.entries(), std::vector<std::string>{});
  ASSERT_TRUE(QVL_SetInteger(file.get(), "video/width", 640)) << SDL_GetError();
  // (The read added its element in memory.)
  EXPECT_EQ(
      folder_.read("settings.xml"),
      kDeclaration + "<Quarvel>\n  <video width=\"640\">\n    <mode/>\n  </video>\n</Quarvel>\n");
  // The temporary file was renamed into place.
  EXPECT_EQ(folder_.entries(), std::vector<std::string>{"settings.xml"});
}

TEST_F(FileStorage, ValuesOfEveryTypeReadBackAfterAReopen) {
  const char* const text =
      "Ann <\"Lee\"> & 'co', Gr\xc3\xbc\xc3\x9f"
      "e \xf0\x9f\x98\x80";
  const double pi = 3.141592653589793;
  {
    Handle file = load("settings.xml");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(QVL_SetString(file.get(), "player/name", text));
    ASSERT_TRUE(QVL_SetInteger(file.get(), "video/width", -2147483647 - 1));
    ASSERT_TRUE(QVL_SetDouble(file.get(), "audio/gain", pi));
    ASSERT_TRUE(QVL_SetString(file.get(), "gone", "soon"));
    ASSERT_TRUE(QVL_Remove(file.get(), "gone"));
  }
  const std::optional<std::string> stored = folder_.read("settings.xml");
  Handle file = load("settings.xml");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(folder_.read("settings.xml"), stored);  // an open writes nothing
  EXPECT_EQ(textOf(file.get(), "player/name"), text);
  Sint32 width = 0;
  double gain = 0;
  ASSERT_TRUE(QVL_GetInteger(file.get(), "video/width", &width));
  ASSERT_TRUE(QVL_GetDouble(file.get(), "audio/gain", &gain));
  EXPECT_EQ(width, -2147483647 - 1);
  EXPECT_EQ(std::memcmp(&gain, &pi, sizeof gain), 0);
  EXPECT_FALSE(QVL_Exists(file.get(), "gone"));
  EXPECT_EQ(folder_.entries(), std::vector<std::string>{"settings.xml"});
}

TEST_F(FileStorage, AnotherProgramsDocumentIsReadAndItsRootRenamedByTheFirstSet) {
  const std::string foreign = "<config>\n  <video width=\"800\"/>\n</config>\n";
  folder_.write("settings.xml", foreign);
  Handle file = load("settings.xml");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(textOf(file.get(), "video/width"), "800");
  EXPECT_EQ(folder_.read("settings.xml"), foreign);
  ASSERT_TRUE(QVL_SetInteger(file.get(), "video/height", 600));
  EXPECT_EQ(folder_.read("settings.xml"),
            kDeclaration + "<Quarvel>\n  <video width=\"800\" height=\"600\"/>\n</Quarvel>\n");
}

TEST_F(FileStorage, ANulByteEndsTheContent) {
  const char bytes[] = "<Quarvel a=\"1\"/>\n\0<garbage";
  folder_.write("settings.xml", std::string(bytes, sizeof bytes - 1));
  Handle file = load("settings.xml");
  ASSERT_NE(file, nullptr) << SDL_GetError();
  EXPECT_EQ(textOf(file.get(), "a"), "1");
}

// A file in a folder of the storage: its temporary file is made beside it.
TEST_F(FileStorage, AFileInAFolderIsReplacedInItsFolder) {
  folder_.makeFolder("saves");
  Handle file = load("saves/settings.xml");
  ASSERT_NE(file, nullptr) << SDL_GetError();
  ASSERT_TRUE(QVL_SetString(file.get(), "a", "1")) << SDL_GetError();
  EXPECT_EQ(folder_.read("saves/settings.xml"), kDeclaration + "<Quarvel a=\"1\"/>\n");
  EXPECT_EQ(folder_.entries("saves"), std::vector<std::string>{"settings.xml"});
  EXPECT_EQ(folder_.entries(), std::vector<std::string>{"saves"});
}

// Each refused open answers NULL, says why, and writes nothing.
TEST_F(FileStorage, WhatIsNoConfigurationIsRefusedAndLeftAlone) {
  folder_.write("text.xml", "not a document");
  folder_.makeFolder("saves");
  struct Refusal {
    const char* why;
    SDL_Storage* storage;
    const char* path;
  };
  const Refusal refusals[] = {
      {"not a document", storage_, "text.xml"},
      {"a folder", storage_, "saves"},
      {"a path ending with a slash", storage_, "saves/"},
      {"an empty path", storage_, ""},
      {"a folder that is not there", storage_, "nowhere/settings.xml"},
      {"a NULL path", storage_, nullptr},
      {"a NULL storage", nullptr, "settings.xml"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.why);
    SDL_ClearError();
    EXPECT_EQ(QVL_LoadStorage(refusal.storage, refusal.path), nullptr);
    EXPECT_NE(errorText(), "");
  }
  EXPECT_EQ(folder_.read("text.xml"), "not a document");
  EXPECT_EQ(folder_.entries(), (std::vector<std::string>{"saves", "text.xml"}));
  EXPECT_EQ(folder_.entries("saves"), std::vector<std::string>{});
}

// No lock and no merge: each save writes the handle's own whole document.
TEST_F(FileStorage, TwoHandlesOnOneFileEachWriteTheirOwnDocument) {
  Handle first = load("settings.xml");
  Handle second = load("settings.xml");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(QVL_SetInteger(first.get(), "a", 1));
  ASSERT_TRUE(QVL_SetInteger(second.get(), "b", 2));
  EXPECT_EQ(folder_.read("settings.xml"), kDeclaration + "<Quarvel b=\"2\"/>\n");
}

// On the tests' own storage, holding a document in a folder.
class FailingStorage : public testing::Test {
 protected:
  static constexpr const char* kPath = "saves/settings.xml";
  static constexpr const char* kTemporary = "saves/.settings.xml.quarvel-new";
  const std::string kStored = kDeclaration + "<Quarvel a=\"1\"/>\n";

  void SetUp() override { storage_.setFile(kPath, kStored); }

  Handle load() { return Handle(QVL_LoadStorage(storage_.storage(), kPath)); }

  TestStorage storage_;
};

TEST_F(FailingStorage, AStorageThatIsNotReadyIsRefusedAtOnceAndSoIsASave) {
  storage_.failAll[TestStorage::ready] = true;
  SDL_ClearError();
  EXPECT_EQ(load(), nullptr);
  EXPECT_NE(errorText().find("not ready"), std::string::npos) << errorText();
  EXPECT_EQ(storage_.calls[TestStorage::ready], 1);  // asked once, never waited for
  EXPECT_EQ(storage_.calls[TestStorage::read], 0);
  storage_.lift();
  Handle file = load();
  ASSERT_NE(file, nullptr);
  storage_.failAll[TestStorage::ready] = true;
  EXPECT_FALSE(QVL_SetString(file.get(), "b", "2"));
  EXPECT_NE(errorText().find("not ready"), std::string::npos) << errorText();
  EXPECT_EQ(storage_.calls[TestStorage::write], 0);
  EXPECT_EQ(storage_.file(kPath), kStored);
  // The value waits for the next save.
  storage_.lift();
  ASSERT_TRUE(QVL_SetString(file.get(), "c", "3"));
  EXPECT_EQ(storage_.file(kPath), kDeclaration + "<Quarvel a=\"1\" b=\"2\" c=\"3\"/>\n");
}

// One storage call failing, at the open or at a set, and what SDL_GetError
// must then say.
struct Fault {
  const char* name;
  TestStorage::Call call;
  bool atOpen;
  bool fileIsThere = true;
  bool partial = false;
  bool removeFails = false;
  const char* says = nullptr;  // by default, the storage's refusal of call
};

const Fault kFaults[] = {
    {"size", TestStorage::info, true},
    {"list, the file missing", TestStorage::list, true, false, false, false,
     "cannot tell whether it is there"},
    {"read", TestStorage::read, true},
    {"space", TestStorage::space, false, true, false, false, "bytes left"},
    {"write", TestStorage::write, false},
    {"write, half the bytes", TestStorage::write, false, true, true},
    {"write, then remove", TestStorage::write, false, true, true, true},
    {"rename", TestStorage::rename, false},
    {"rename, then remove", TestStorage::rename, false, true, false, true},
};

TEST_F(FailingStorage, EachStorageCallThatFailsFailsTheCallAndLeavesTheStoredBytes) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    TestStorage storage;
    const std::optional<std::string> stored =
        fault.fileIsThere ? std::optional<std::string>(kStored) : std::nullopt;
    if (stored) storage.setFile(kPath, *stored);
    const std::string says = fault.says ? fault.says
                                        : std::string("the test storage refused its ") +
                                              TestStorage::nameOf(fault.call) + " call";
    auto armed = [&] {
      storage.failAll[fault.call] = true;
      storage.partialWrites = fault.partial;
      storage.failAll[TestStorage::remove] = fault.removeFails;
    };
    if (fault.atOpen) {
      armed();
      SDL_ClearError();
      EXPECT_EQ(QVL_LoadStorage(storage.storage(), kPath), nullptr);
      EXPECT_NE(errorText().find(says), std::string::npos) << errorText();
      EXPECT_NE(errorText().find(kPath), std::string::npos) << errorText();
      EXPECT_EQ(storage.calls[TestStorage::write], 0);
      EXPECT_EQ(storage.file(kPath), stored);
      continue;
    }
    Handle file(QVL_LoadStorage(storage.storage(), kPath));
    ASSERT_NE(file, nullptr);
    armed();
    SDL_ClearError();
    EXPECT_FALSE(QVL_SetString(file.get(), "b", "2"));
    EXPECT_NE(errorText().find(says), std::string::npos) << errorText();
    EXPECT_EQ(storage.file(kPath), stored);
    // The temporary file is gone, unless its removal failed too.
    const std::vector<std::string> left = fault.removeFails && storage.file(kTemporary)
                                              ? std::vector<std::string>{kTemporary, kPath}
                                              : std::vector<std::string>{kPath};
    EXPECT_EQ(storage.paths(), left);
    EXPECT_EQ(textOf(file.get(), "b"), "2");
    // The next save writes the value kept, over what the failure left.
    storage.lift();
    ASSERT_TRUE(QVL_SetString(file.get(), "c", "3")) << SDL_GetError();
    EXPECT_EQ(storage.file(kPath), kDeclaration + "<Quarvel a=\"1\" b=\"2\" c=\"3\"/>\n");
    EXPECT_EQ(storage.paths(), std::vector<std::string>{kPath});
  }
}

// The space is checked where the storage reports it; 0, which SDL also
// answers for a storage that cannot tell, is taken as not reported.
TEST_F(FailingStorage, TheSpaceLeftIsCheckedWhereItIsReported) {
  Handle file = load();
  ASSERT_NE(file, nullptr);
  const std::string next = kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n";
  storage_.spaceLeft = next.size() - 1;
  EXPECT_FALSE(QVL_SetString(file.get(), "b", "2"));
  EXPECT_EQ(storage_.calls[TestStorage::write], 0);
  storage_.spaceLeft = next.size();
  ASSERT_TRUE(QVL_SetString(file.get(), "b", "2"));
  EXPECT_EQ(storage_.file(kPath), next);
  storage_.spaceLeft = 0;
  ASSERT_TRUE(QVL_SetString(file.get(), "c", "3"));
}

// Reads and opens never write; a removal of what is not there saves nothing.
TEST_F(FailingStorage, OnlyChangesWrite) {
  Handle file = load();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(textOf(file.get(), "a"), "1");
  EXPECT_TRUE(QVL_Remove(file.get(), "missing"));
  EXPECT_EQ(storage_.calls[TestStorage::write], 0);
  EXPECT_EQ(storage_.calls[TestStorage::rename], 0);
}

}  // namespace

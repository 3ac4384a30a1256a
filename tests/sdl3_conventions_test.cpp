// The SDL3 flavour called as an SDL3 program calls it, not through the tests'
// adapter (the SDL3 build only): bool results, char texts with QVL_GetString's
// in SDL's allocation, SDL_GetError saying why a call failed, QVL_Exists's two
// answers, and the listing's SDL_EnumerationResult. The header is named by its folder, as SDL3
// programs name their libraries'.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <quarvel-sdl3/quarvel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings_documents.h"

namespace {

struct Closer {
  void operator()(QVL_File* file) const { QVL_Free(file); }
};
using Handle = std::unique_ptr<QVL_File, Closer>;

// A handle on a growing memory stream, holding a="1", s/b="2" and t="text".
Handle openStored() {
  SDL_IOStream* io = SDL_IOFromDynamicMem();
  const std::string stored = kDeclaration + "<Quarvel a=\"1\" t=\"text\"><s b=\"2\"/></Quarvel>\n";
  if (!io || SDL_WriteIO(io, stored.data(), stored.size()) != stored.size()) return nullptr;
  return Handle(QVL_LoadIO(io, true));
}

std::string errorText() { return SDL_GetError(); }

struct Call {
  const char* name;
  std::function<bool(QVL_File*)> call;
  bool saves = false;
};

// Calls that save leave SDL's error text as SDL's stream functions leave it
// (they clear it); the others leave it alone.
TEST(Sdl3Conventions, EveryCallThatSucceedsAnswersTrue) {
  Handle file = openStored();
  ASSERT_NE(file, nullptr);
  Sint32 integer = 0;
  double real = 0;
  const std::vector<Call> calls = {
      {"QVL_SetString", [](QVL_File* f) { return QVL_SetString(f, "video/mode", "window"); }, true},
      {"QVL_SetInteger", [](QVL_File* f) { return QVL_SetInteger(f, "video/width", 640); }, true},
      {"QVL_SetDouble", [](QVL_File* f) { return QVL_SetDouble(f, "volume", 0.5); }, true},
      {"QVL_GetInteger", [&](QVL_File* f) { return QVL_GetInteger(f, "video/width", &integer); }},
      {"QVL_GetDouble", [&](QVL_File* f) { return QVL_GetDouble(f, "volume", &real); }},
      {"QVL_Exists", [](QVL_File* f) { return QVL_Exists(f, "s/b"); }},
      {"QVL_Remove", [](QVL_File* f) { return QVL_Remove(f, "t"); }, true},
      {"QVL_Remove of what is not there", [](QVL_File* f) { return QVL_Remove(f, "none"); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    SDL_SetError("an earlier failure");
    EXPECT_TRUE(call.call(file.get()));
    if (!call.saves) {
      EXPECT_EQ(errorText(), "an earlier failure");
    }
  }
  EXPECT_EQ(integer, 640);
  EXPECT_EQ(real, 0.5);
  EXPECT_FALSE(QVL_Exists(file.get(), "t"));
}

TEST(Sdl3Conventions, EveryFailureAnswersFalseAndSetsSdlsError) {
  Handle file = openStored();
  ASSERT_NE(file, nullptr);
  Sint32 integer = 7;
  double real = 7;
  const std::vector<Call> calls = {
      {"QVL_SetString, refused key", [](QVL_File* f) { return QVL_SetString(f, "a//b", "x"); }},
      {"QVL_SetString, refused value",
       [](QVL_File* f) { return QVL_SetString(f, "a", "\x01 is no XML character"); }},
      {"QVL_SetString, NULL value", [](QVL_File* f) { return QVL_SetString(f, "a", nullptr); }},
      {"QVL_SetInteger, NULL handle", [](QVL_File*) { return QVL_SetInteger(nullptr, "a", 1); }},
      {"QVL_SetDouble, refused key", [](QVL_File* f) { return QVL_SetDouble(f, "p:q", 1.5); }},
      {"QVL_GetInteger, refused key",
       [&](QVL_File* f) { return QVL_GetInteger(f, "p:q", &integer); }},
      {"QVL_GetInteger, NULL value", [](QVL_File* f) { return QVL_GetInteger(f, "a", nullptr); }},
      {"QVL_GetDouble, refused key", [&](QVL_File* f) { return QVL_GetDouble(f, "a b", &real); }},
      {"QVL_Remove, refused key", [](QVL_File* f) { return QVL_Remove(f, "a b"); }},
      {"QVL_Exists, refused key", [](QVL_File* f) { return QVL_Exists(f, "a//b"); }},
      {"QVL_Exists, NULL key", [](QVL_File* f) { return QVL_Exists(f, nullptr); }},
      {"QVL_EnumerateKeys, missing section",
       [](QVL_File* f) {
         return QVL_EnumerateKeys(
             f, "none", [](void*, const char*, bool) { return SDL_ENUM_CONTINUE; }, nullptr);
       }},
      {"QVL_EnumerateKeys, NULL callback",
       [](QVL_File* f) { return QVL_EnumerateKeys(f, "", nullptr, nullptr); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    SDL_ClearError();
    EXPECT_FALSE(call.call(file.get()));
    EXPECT_NE(errorText(), "");
  }
  EXPECT_EQ(integer, 7);  // untouched on false
  EXPECT_EQ(real, 7);
  SDL_ClearError();
  EXPECT_EQ(QVL_LoadIO(nullptr, false), nullptr);
  EXPECT_NE(errorText(), "");
  SDL_ClearError();
  EXPECT_EQ(QVL_Load(nullptr), nullptr);
  EXPECT_NE(errorText(), "");
}

// A missing key answers false without an error text; a refused one with.
TEST(Sdl3Conventions, ExistsTellsAMissingKeyFromARefusedOneByTheErrorText) {
  Handle file = openStored();
  ASSERT_NE(file, nullptr);
  SDL_ClearError();
  EXPECT_TRUE(QVL_Exists(file.get(), "a"));
  EXPECT_TRUE(QVL_Exists(file.get(), "s"));
  EXPECT_FALSE(QVL_Exists(file.get(), "missing/deeper"));
  EXPECT_EQ(errorText(), "");
  EXPECT_FALSE(QVL_Exists(file.get(), "a//b"));
  EXPECT_NE(errorText(), "");
}

// Counts SDL's allocations and fails the one asked for, handing the rest to
// SDL's own functions, so that blocks from before stay freeable.
struct SdlAllocations {
  static SDL_malloc_func malloc;
  static SDL_calloc_func calloc;
  static SDL_realloc_func realloc;
  static SDL_free_func free;
  static bool failNext;
  static int made;

  static void* SDLCALL failingMalloc(size_t size) {
    ++made;
    if (failNext) {
      failNext = false;
      return nullptr;
    }
    return malloc(size);
  }
  static void* SDLCALL countedCalloc(size_t count, size_t size) {
    ++made;
    return calloc(count, size);
  }
  static void* SDLCALL countedRealloc(void* block, size_t size) {
    ++made;
    return realloc(block, size);
  }
};
SDL_malloc_func SdlAllocations::malloc;
SDL_calloc_func SdlAllocations::calloc;
SDL_realloc_func SdlAllocations::realloc;
SDL_free_func SdlAllocations::free;
bool SdlAllocations::failNext = false;
int SdlAllocations::made = 0;

class Sdl3Texts : public testing::Test {
 protected:
  void SetUp() override {
    SDL_GetOriginalMemoryFunctions(&SdlAllocations::malloc, &SdlAllocations::calloc,
                                   &SdlAllocations::realloc, &SdlAllocations::free);
    ASSERT_TRUE(SDL_SetMemoryFunctions(SdlAllocations::failingMalloc, SdlAllocations::countedCalloc,
                                       SdlAllocations::countedRealloc, SdlAllocations::free));
  }
  void TearDown() override {
    SDL_SetMemoryFunctions(SdlAllocations::malloc, SdlAllocations::calloc, SdlAllocations::realloc,
                           SdlAllocations::free);
  }
};

// QVL_GetString's text is SDL's to free: made by SDL's allocator, so that a
// failed allocation there is the call's failure.
TEST_F(Sdl3Texts, GetStringHandsOutATextOfSdlsAllocation) {
  Handle file = openStored();
  ASSERT_NE(file, nullptr);
  SdlAllocations::made = 0;
  char* text = QVL_GetString(file.get(), "t");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "text");
  EXPECT_EQ(SdlAllocations::made, 1);
  SDL_free(text);
  SDL_ClearError();
  SdlAllocations::failNext = true;
  EXPECT_EQ(QVL_GetString(file.get(), "t"), nullptr);
  EXPECT_EQ(errorText(), "out of memory");
  // The handle is none the worse.
  text = QVL_GetString(file.get(), "s/b");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "2");
  SDL_free(text);
}

struct Listing {
  std::vector<std::string> names;
  std::size_t stopAfter = 100;
  SDL_EnumerationResult stop = SDL_ENUM_SUCCESS;
};

SDL_EnumerationResult SDLCALL record(void* userdata, const char* name, bool is_section) {
  auto& listing = *static_cast<Listing*>(userdata);
  listing.names.push_back(std::string(name) + (is_section ? "/" : ""));
  if (listing.names.size() < listing.stopAfter) return SDL_ENUM_CONTINUE;
  if (listing.stop == SDL_ENUM_FAILURE) SDL_SetError("the callback's own reason");
  return listing.stop;
}

TEST(Sdl3Conventions, TheListingAnswersAsSdlEnumerateDirectorysCallbacksDo) {
  Handle file = openStored();
  ASSERT_NE(file, nullptr);
  Listing all;
  EXPECT_TRUE(QVL_EnumerateKeys(file.get(), "", record, &all));
  EXPECT_EQ(all.names, (std::vector<std::string>{"a", "t", "s/"}));

  Listing stopped;
  stopped.stopAfter = 1;
  EXPECT_TRUE(QVL_EnumerateKeys(file.get(), "/", record, &stopped));
  EXPECT_EQ(stopped.names, (std::vector<std::string>{"a"}));

  // SDL_ENUM_FAILURE fails the listing, and SDL's error text stays the
  // callback's.
  Listing failed;
  failed.stopAfter = 2;
  failed.stop = SDL_ENUM_FAILURE;
  EXPECT_FALSE(QVL_EnumerateKeys(file.get(), "", record, &failed));
  EXPECT_EQ(failed.names, (std::vector<std::string>{"a", "t"}));
  EXPECT_EQ(errorText(), "the callback's own reason");

  // The handle works on afterwards.
  Listing section;
  EXPECT_TRUE(QVL_EnumerateKeys(file.get(), "s", record, &section));
  EXPECT_EQ(section.names, (std::vector<std::string>{"b"}));
}

}  // namespace

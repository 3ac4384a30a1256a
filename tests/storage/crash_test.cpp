// A program killed while it saves to SDL's file storage: a child loops sets
// of one integer through QVL_LoadStorage and is killed (SIGKILL, or
// TerminateProcess on Windows) a random moment after it starts setting. The
// file must then hold the whole document of the last acknowledged value or of
// the one in flight, and open again. Bounded: a few rounds of milliseconds.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <quarvel-sdl3/quarvel.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "folder.h"
#include "settings_documents.h"

namespace {

#ifdef _WIN32
constexpr const char* kChild = "quarvel_storage_set_loop.exe";
constexpr int kRounds = 10;  // Wine starts processes slowly
#else
constexpr const char* kChild = "quarvel_storage_set_loop";
constexpr int kRounds = 16;
#endif

// A child process and the lines it told in its file of acknowledgements;
// killed and waited for when the test leaves it, however it leaves. Its
// standard streams lead nowhere, so that nothing waits on them.
class Child {
 public:
  Child(const char* const* args, std::string acks) : acks_(std::move(acks)) {
    const SDL_PropertiesID properties = SDL_CreateProperties();
    SDL_SetPointerProperty(properties, SDL_PROP_PROCESS_CREATE_ARGS_POINTER,
                           const_cast<char**>(args));
    for (const char* stream :
         {SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER,
          SDL_PROP_PROCESS_CREATE_STDERR_NUMBER})
      SDL_SetNumberProperty(properties, stream, SDL_PROCESS_STDIO_NULL);
    process_ = SDL_CreateProcessWithProperties(properties);
    SDL_DestroyProperties(properties);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!process_) return;
    kill();
    SDL_DestroyProcess(process_);
  }

  bool started() const { return process_ != nullptr; }

  // Waits up to a deadline for the line, or for the child to end.
  bool waitFor(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!has(line) && std::chrono::steady_clock::now() < deadline &&
           !SDL_WaitProcess(process_, false, nullptr))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return has(line);
  }

  // Kills the child (SIGKILL, TerminateProcess) and waits for it.
  bool kill() {
    if (killed_) return true;
    killed_ = true;
    const bool ok = SDL_KillProcess(process_, true);
    SDL_WaitProcess(process_, true, nullptr);
    return ok;
  }

  // What the child told, read by the C library, which shares the file with
  // its writer on every system.
  std::string told() const {
    std::ifstream in(acks_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool has(const std::string& line) const { return told().find(line + "\n") != std::string::npos; }
  // The last complete line, "" before the first.
  std::string lastLine() const {
    const std::string text = told();
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, end - from);
  }

 private:
  std::string acks_;
  SDL_Process* process_ = nullptr;
  bool killed_ = false;
};

std::string documentOf(long value) {
  return kDeclaration + "<Quarvel n=\"" + std::to_string(value) + "\"/>\n";
}

TEST(StorageCrash, ASetLoopKilledAtRandomMomentsLeavesTheOldOrTheNewDocument) {
  ScratchFolder folder;
  folder.makeFolder("storage");
  const std::string storageFolder = folder.path() + "storage/";
  const std::string child = std::string(SDL_GetBasePath()) + kChild;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMs(0, 20);
  long stored = 0;  // the value the file holds; 0: no file yet
  int killedWhileSetting = 0;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string first = std::to_string(stored + 1);
    const std::string acks = folder.path() + "acks-" + std::to_string(round) + ".txt";
    const char* args[] = {child.c_str(), storageFolder.c_str(), "settings.xml",
                          first.c_str(), acks.c_str(),          nullptr};
    Child setter(args, acks);
    ASSERT_TRUE(setter.started()) << child << ": " << SDL_GetError();
    // Once the child holds its handle, a random moment of its sets.
    ASSERT_TRUE(setter.waitFor("ready")) << "the child did not start: " << setter.told();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ASSERT_TRUE(setter.kill()) << SDL_GetError();

    // The last value acknowledged, or the one after it, in flight.
    const std::string last = setter.lastLine();
    const long acknowledged = last == "ready" ? stored : std::stol(last);
    const std::optional<std::string> bytes = folder.read("storage/settings.xml");
    if (!bytes) {
      ASSERT_EQ(acknowledged, 0) << "an acknowledged value is not in the storage";
      continue;
    }
    const bool old = *bytes == documentOf(acknowledged);
    const bool inFlight = *bytes == documentOf(acknowledged + 1);
    ASSERT_TRUE(old || inFlight) << "the file holds: " << *bytes;
    stored = old ? acknowledged : acknowledged + 1;
    if (acknowledged >= std::stol(first)) ++killedWhileSetting;

    // It opens again, whatever the kill left beside it.
    SDL_Storage* storage = SDL_OpenFileStorage(storageFolder.c_str());
    ASSERT_NE(storage, nullptr);
    QVL_File* file = QVL_LoadStorage(storage, "settings.xml");
    EXPECT_NE(file, nullptr) << SDL_GetError();
    Sint32 value = 0;
    EXPECT_TRUE(QVL_GetInteger(file, "n", &value));
    EXPECT_EQ(value, stored);
    QVL_Free(file);
    SDL_CloseStorage(storage);
    // What a save can leave: the file, and a temporary file beside it.
    for (const std::string& name : folder.entries("storage")) {
      EXPECT_TRUE(name == "settings.xml" || name == ".settings.xml.quarvel-new") << name;
    }
  }
  std::printf("rounds: %d, killed in the middle of a loop of sets: %d\n", kRounds,
              killedWhileSetting);
}

}  // namespace

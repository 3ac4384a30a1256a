// A program killed while it saves to SDL's file storage: a child loops sets
// of one integer through QVL_LoadStorage and is killed (SIGKILL, or
// TerminateProcess on Windows) a random moment after it starts setting. The
// file must then hold the whole document of the last acknowledged value or of
// the one in flight, and open again. Bounded: a few rounds of milliseconds.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <quarvel-sdl3/quarvel.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "folder.h"
#include "settings_documents.h"

namespace {

#ifdef _WIN32
constexpr const char* kChild = "quarvel_storage_set_loop.exe";
constexpr int kRounds = 6;  // Wine starts processes slowly
#else
constexpr const char* kChild = "quarvel_storage_set_loop";
constexpr int kRounds = 16;
#endif

// The child's output so far, read without blocking, and its last line.
class Output {
 public:
  explicit Output(SDL_Process* process) : stream_(SDL_GetProcessOutput(process)) {}

  // Reads what has come; false when the stream has ended.
  bool poll() {
    char buffer[4096];
    const std::size_t got = SDL_ReadIO(stream_, buffer, sizeof buffer);
    text_.append(buffer, got);
    return got > 0 || SDL_GetIOStatus(stream_) == SDL_IO_STATUS_NOT_READY;
  }
  bool has(const std::string& line) const { return text_.find(line + "\n") != std::string::npos; }
  // The last complete line, "" before the first.
  std::string lastLine() const {
    const std::size_t end = text_.rfind('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = text_.rfind('\n', end - 1);
    return text_.substr(start == std::string::npos ? 0 : start + 1,
                        end - (start == std::string::npos ? 0 : start + 1));
  }

 private:
  SDL_IOStream* stream_;
  std::string text_;
};

std::string documentOf(long value) {
  return kDeclaration + "<Quarvel n=\"" + std::to_string(value) + "\"/>\n";
}

TEST(StorageCrash, ASetLoopKilledAtRandomMomentsLeavesTheOldOrTheNewDocument) {
  ScratchFolder folder;
  const std::string child = std::string(SDL_GetBasePath()) + kChild;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMs(0, 20);
  long stored = 0;  // the value the file holds; 0: no file yet
  int killedWhileSetting = 0;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string first = std::to_string(stored + 1);
    const char* args[] = {child.c_str(), folder.path().c_str(), "settings.xml", first.c_str(),
                          nullptr};
    SDL_Process* process = SDL_CreateProcess(args, true);
    ASSERT_NE(process, nullptr) << child << ": " << SDL_GetError();
    Output output(process);
    // Once the child holds its handle, a random moment of its sets.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!output.has("ready") && output.poll() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(output.has("ready")) << "the child did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ASSERT_TRUE(SDL_KillProcess(process, true)) << SDL_GetError();
    int code = 0;
    SDL_WaitProcess(process, true, &code);
    for (int reads = 0; reads < 100000 && output.poll(); ++reads) {
    }
    SDL_DestroyProcess(process);

    // The last value acknowledged, or the one after it, in flight.
    const std::string last = output.lastLine();
    const long acknowledged = last == "ready" ? stored : std::stol(last);
    const std::optional<std::string> bytes = folder.read("settings.xml");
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
    SDL_Storage* storage = SDL_OpenFileStorage(folder.path().c_str());
    ASSERT_NE(storage, nullptr);
    QVL_File* file = QVL_LoadStorage(storage, "settings.xml");
    EXPECT_NE(file, nullptr) << SDL_GetError();
    Sint32 value = 0;
    EXPECT_TRUE(QVL_GetInteger(file, "n", &value));
    EXPECT_EQ(value, stored);
    QVL_Free(file);
    SDL_CloseStorage(storage);
    // What a save can leave: the file, and a temporary file beside it.
    for (const std::string& name : folder.entries()) {
      EXPECT_TRUE(name == "settings.xml" || name == ".settings.xml.quarvel-new") << name;
    }
  }
  std::printf("rounds: %d, killed in the middle of a loop of sets: %d\n", kRounds,
              killedWhileSetting);
}

}  // namespace

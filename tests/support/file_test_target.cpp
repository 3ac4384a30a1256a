#include "file_test_target.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "interface/load_file.h"

namespace fs = std::filesystem;

namespace {

// The name a settings file has in its target's directory.
const char* const kName = "settings.xml";

// Where the targets go: a memory file system where the system has one, as
// the sweeps make and remove tens of thousands of files.
fs::path scratchPlace() {
  std::error_code ignored;
#ifndef _WIN32
  if (fs::is_directory("/dev/shm", ignored)) return "/dev/shm";
#endif
  return fs::temp_directory_path(ignored);
}

// One directory holds every target's directory of this process (and of its
// forked children, which end without cleaning up): removed with them at the
// end.
class TargetRoot {
 public:
  TargetRoot() {
    std::random_device random;
    std::error_code ignored;
    const fs::path place = scratchPlace();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path tried = place / ("quarvel-targets-" + std::to_string(random()));
      if (fs::create_directory(tried, ignored)) path_ = tried;
    }
  }
  ~TargetRoot() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TargetRoot(const TargetRoot&) = delete;
  TargetRoot& operator=(const TargetRoot&) = delete;

  // A new, empty directory in it.
  std::string newDirectory() {
    std::error_code ignored;
    while (true) {
      const fs::path tried = path_ / std::to_string(next_++);
      if (fs::create_directory(tried, ignored)) return tried.string();
      if (path_.empty() || !fs::exists(tried, ignored)) return {};
    }
  }

 private:
  fs::path path_;
  long next_ = 0;
};

TargetRoot& root() {
  static TargetRoot instance;
  return instance;
}

#ifdef _WIN32
// The lock file that stays beside a settings file on Windows.
const std::string kLockFile = std::string(".") + kName + ".quarvel.lock";
#endif

}  // namespace

FileTestTarget::FileTestTarget(const std::string& content)
    : directory_(root().newDirectory()), path_(directory_ + "/" + kName) {
  if (!content.empty()) std::ofstream(path_, std::ios::binary) << content;
}

FileTestTarget::~FileTestTarget() {
  std::error_code ignored;
  if (!directory_.empty()) fs::remove_all(directory_, ignored);
}

FilePtr FileTestTarget::open() {
  const long before = files_.calls;
  FilePtr file(quarvel::loadFile(path_.c_str(), files_));
  armedOpen_ = armedOpen_ || (files_.failAt >= before && files_.failAt < files_.calls);
  return file;
}

std::string FileTestTarget::bytes() const {
  std::ifstream in(path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<FaultFamily> FileTestTarget::faultFamilies() const {
  return {
      {"EverySystemCallFails", "system call", FaultEffect::saveFails, 1, [](const CallTrace& call) {
         return *call.countersAfter.systemCalls - *call.countersBefore.systemCalls;
       }}};
}

void FileTestTarget::arm(const FaultPoint& point) {
  armedOpen_ = false;
  files_.failAt = files_.calls + point.at;
  files_.failed = FaultyFileSystem::Call::none;
  files_.renamed = false;
  files_.renamedBeforeFailure = false;
}

void FileTestTarget::lift() { files_.failAt = -1; }

FaultEffect FileTestTarget::armedEffect(const FaultFamily& family) const {
  using Call = FaultyFileSystem::Call;
  if (files_.failed == Call::none) return family.effect;
  if (armedOpen_) return FaultEffect::openFails;
  if (files_.failed == Call::list || files_.failed == Call::remove ||
      ((files_.failed == Call::status || files_.failed == Call::statusOf) &&
       files_.renamedBeforeFailure))
    return FaultEffect::absorbed;
  return files_.renamedBeforeFailure ? FaultEffect::saveFailsLate : FaultEffect::saveFails;
}

std::string FileTestTarget::leftovers() const {
  std::string names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory_, ignored)) {
    const std::string name = entry.path().filename().string();
#ifdef _WIN32
    if (name == kLockFile) continue;
#endif
    // An empty file is none the library leaves: a failed first save's lock
    // made it and had to take it away again.
    if (name != kName || fs::file_size(entry.path(), ignored) == 0)
      names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

// A settings file as a target for the sweeps: a file in a directory of its
// own, opened through QVL_Load's code with a file system that fails any one
// of its calls. Files are replaced, not padded.
#ifndef QUARVEL_TESTS_FILE_TEST_TARGET_H
#define QUARVEL_TESTS_FILE_TEST_TARGET_H

#include <memory>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "helpers.h"
#include "test_target.h"

class FileTestTarget : public TestTarget {
 public:
  // A missing file for empty content: the first set makes it.
  explicit FileTestTarget(const std::string& content);
  ~FileTestTarget() override;
  FileTestTarget(const FileTestTarget&) = delete;
  FileTestTarget& operator=(const FileTestTarget&) = delete;

  static std::unique_ptr<TestTarget> make(std::string content) {
    return std::make_unique<FileTestTarget>(content);
  }

  FilePtr open() override;
  std::string bytes() const override;
  bool pads() const override { return false; }
  Counters counters() const override { return {std::nullopt, std::nullopt, files_.calls}; }

  // Every system call of every call, failed in turn.
  std::vector<FaultFamily> faultFamilies() const override;
  void arm(const FaultPoint& point) override;
  void lift() override;
  // An open fails whatever failed in it; a set fails unless the call was one
  // a save does without (the clean-up, the look at the new file after the
  // rename),
  // and fails late once the rename was made.
  FaultEffect armedEffect(const FaultFamily& family) const override;
  std::string leftovers() const override;

  const std::string& path() const { return path_; }
  const std::string& directory() const { return directory_; }
  const FaultyFileSystem& files() const { return files_; }

 private:
  std::string directory_;
  std::string path_;
  FaultyFileSystem files_;
  bool armedOpen_ = false;  // whether the armed fault struck in an open
};

#endif

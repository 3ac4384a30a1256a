// A scratch folder for a test, made and removed through SDL's file functions
// so that the same tests run on every system.
#ifndef QUARVEL_TESTS_STORAGE_FOLDER_H
#define QUARVEL_TESTS_STORAGE_FOLDER_H

#include <optional>
#include <string>
#include <vector>

class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  // The folder, ending with a separator.
  const std::string& path() const { return path_; }

  // A file under the folder (relative, '/' between folders): its bytes, or
  // nullopt when there is none.
  std::optional<std::string> read(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  void makeFolder(const std::string& name) const;
  // The names in a folder under it ("" for itself), sorted.
  std::vector<std::string> entries(const std::string& name = "") const;

 private:
  std::string path_;
};

#endif

// What the settings-file suites of every system (tests/files on POSIX,
// tests/files_windows on Windows) share: handles on a file by name, values
// read as strings, scratch directories and what a directory holds. Each
// system's support.cpp defines entries() and ScratchDir.
#ifndef QUARVEL_TESTS_FILE_SUITE_H
#define QUARVEL_TESTS_FILE_SUITE_H

#include <optional>
#include <string>
#include <vector>

#include "helpers.h"
#include "settings_documents.h"

namespace files {

inline FilePtr load(const std::string& path) { return FilePtr(QVL_Load(path.c_str())); }

// QVL_GetString as a std::string; nullopt for NULL.
inline std::optional<std::string> get(QVL_File* file, const std::string& key) {
  return getString(file, key);
}

// The value under key in a fresh handle on path; nullopt when it does not open.
inline std::optional<std::string> valueInFile(const std::string& path, const std::string& key) {
  const FilePtr file = load(path);
  if (!file) return std::nullopt;
  return get(file.get(), key);
}

// What writer number writer stores as its k-th value, and where.
inline std::string keyOf(int writer, int k) {
  return "writer" + std::to_string(writer) + "/key" + std::to_string(k);
}
inline int valueOf(int writer, int k) { return writer * 1000 + k; }

// The names in a directory, sorted, without "." and ".." (and on Windows
// without the lock files the library keeps beside settings files).
std::vector<std::string> entries(const std::string& directory);

// The temporary files of saves of name left in directory.
inline std::vector<std::string> temporaries(const std::string& directory, const std::string& name) {
  return temporariesOf(entries(directory), name);
}

// A new directory under the temporary directory, removed with all it holds
// (read-only parts made writable first).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
#ifdef _WIN32
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
#else
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
#endif

 private:
  std::string path_;
};

}  // namespace files

#endif

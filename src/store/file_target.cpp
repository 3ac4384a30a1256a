#include "store/file_target.h"

#include "store/content_end.h"

namespace quarvel {

std::unique_ptr<FileTarget> FileTarget::make(const std::string& name, const FileSystem& files) {
  std::string path;
  const CallResult resolved = files.absolute(name, path);
  if (!resolved.ok()) {
    files.noteFailure(name, "the working folder", resolved);
    return nullptr;
  }
  return std::make_unique<FileTarget>(name, std::move(path), files);
}

bool FileTarget::read(std::string& content) {
  switch (readWholeFile(files_, path_, name_, content, stamp_)) {
    case FileRead::read:
      cutAtTerminator(content);
      return true;
    case FileRead::missing:
      content.clear();
      return true;
    case FileRead::notRegular:
    case FileRead::failed:
      break;
  }
  return false;
}

bool FileTarget::beginSave(std::string& newer, bool& changed) {
  changed = false;
  try {
    if (!lock_.acquire(path_, name_, replaced_, locked_)) return false;
    // What a crash leaves is rare: one look a handle is enough.
    cleaned_ = cleaned_ || removeStaleTemporaries(files_, replaced_);
    const FileStamp& now = locked_.stamp;
    // Removed (the lock made it again, or on Windows finds none): there is no
    // other writer's document to take in.
    if (now == stamp_ || lock_.made() || !now.exists) return true;
    FileStamp read;
    switch (readWholeFile(files_, replaced_, name_, newer, read)) {
      case FileRead::read:
        cutAtTerminator(newer);
        break;
      case FileRead::missing:
        newer.clear();
        break;
      case FileRead::notRegular:
      case FileRead::failed:
        lock_.release(false);
        return false;
    }
    stamp_ = read;
    // Nothing before the first NUL (emptied, or zero-filled by a crash of a
    // program writing in place) is no one's document either: no save leaves
    // one.
    if (newer.empty()) return true;
  } catch (...) {
    // Memory ran out: the save ends here, as if it had not begun.
    lock_.release(false);
    throw;
  }
  changed = true;
  return true;
}

SaveResult FileTarget::write(std::string& text) {
  // A file the lock made, or none at all, has a new file's permissions.
  const bool keepNew = lock_.made() || !locked_.stamp.exists;
  bool renamed = false;
  if (replaceFile(files_, lock_, replaced_, name_, text, keepNew, locked_.permissions, stamp_,
                  renamed))
    return SaveResult::saved;
  return renamed ? SaveResult::unflushed : SaveResult::failed;
}

void FileTarget::endSave(bool saved) noexcept { lock_.release(saved); }

}  // namespace quarvel

#include "store/file_target.h"

#include "store/content_end.h"

namespace quarvel {

bool FileTarget::read(std::string& content) {
  switch (readWholeFile(files_, path_, path_, content, stamp_)) {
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
    if (!lock_.acquire(path_, path_, replaced_, locked_)) return false;
    // What a crash leaves is rare: one look a handle is enough.
    cleaned_ = cleaned_ || removeStaleTemporaries(files_, replaced_);
    const FileStamp& now = locked_.stamp;
    // The lock made an empty file where there was none: no other writer's.
    const bool unchanged = now == stamp_ || (!stamp_.exists && now.exists && now.size == 0);
    if (unchanged) return true;
    FileStamp read;
    switch (readWholeFile(files_, replaced_, path_, newer, read)) {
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
  if (replaceFile(files_, replaced_, path_, text, keepNew, locked_.permissions, stamp_, renamed))
    return SaveResult::saved;
  return renamed ? SaveResult::unflushed : SaveResult::failed;
}

void FileTarget::endSave(bool saved) noexcept { lock_.release(saved); }

}  // namespace quarvel

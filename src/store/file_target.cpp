#include "store/file_target.h"

#include "store/content_end.h"

namespace quarvel {

bool FileTarget::read(std::string& content) {
  switch (readWholeFile(path_, content, stamp_)) {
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
  // The link is followed anew each time: the program may point it elsewhere.
  if (!replacedPath(path_, replaced_) || !canReplace(replaced_) || !lock_.acquire(replaced_))
    return false;
  removeStaleTemporaries(replaced_);
  FileStamp now = stampOf(replaced_);
  // The lock made an empty file where there was none: no other writer's.
  const bool unchanged = now == stamp_ || (!stamp_.exists && now.exists && now.size == 0);
  if (unchanged) return true;
  FileStamp read;
  switch (readWholeFile(replaced_, newer, read)) {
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
  changed = true;
  return true;
}

SaveResult FileTarget::write(std::string text) {
  return replaceFile(replaced_, text, stamp_) ? SaveResult::saved : SaveResult::failed;
}

void FileTarget::endSave(bool saved) noexcept { lock_.release(saved); }

}  // namespace quarvel

// Where a configuration is kept: the one seam between the document, which
// makes the text, and each place that holds it. A target's own rules (how it
// pads, restores or replaces) stay inside it.
#ifndef QUARVEL_STORE_TARGET_H
#define QUARVEL_STORE_TARGET_H

#include <string>

namespace quarvel {

enum class SaveResult {
  saved,       // the target holds the text
  failed,      // it could not be made or written; try again with the next save
  unreadable,  // libxml2 would not read it back; nothing was written
  unflushed,   // the target holds the text, but could not make it durable
};

class Target {
 public:
  virtual ~Target() = default;

  // The whole stored content, for parsing. False when it cannot be read (an
  // error, or memory running out); content is then meaningless.
  virtual bool read(std::string& content) = 0;

  // Takes the content read, once it is parsed: a target that must be able to
  // put it back keeps it (content is then left empty), the others leave it.
  virtual void keepRead(std::string& content) { (void)content; }

  // Whether the open should write the document back at once.
  virtual bool savesAtOpen() const = 0;

  // Starts a save. A target that other writers share locks here; when one of
  // them changed the content since this target last read or wrote it, newer
  // receives that content and changed is set, for the caller to merge its own
  // changes into. False when the save cannot start (nothing is locked then).
  virtual bool beginSave(std::string& newer, bool& changed) {
    (void)newer;
    changed = false;
    return true;
  }

  // Stores the complete text. Unless saved or unflushed, the target holds what
  // it held before the call. The target may add to text while it writes (a stream
  // pads it) but leaves it as it was given.
  virtual SaveResult write(std::string& text) = 0;

  // Ends the save that beginSave started, whatever became of it.
  virtual void endSave(bool saved) noexcept { (void)saved; }

  // Looks whether another writer changed the content since this target last
  // read or wrote it, as a save's start does, and ends there: newer and
  // changed as beginSave gives them. Writes nothing. False when it cannot tell.
  virtual bool refresh(std::string& newer, bool& changed) {
    if (!beginSave(newer, changed)) return false;
    endSave(false);
    return true;
  }

  // Whether beginSave can report changes of other writers, so that the caller
  // must keep its own unsaved changes for merging.
  virtual bool merges() const { return false; }

  // What failure texts call the place, as the program named it (a file's
  // name); empty for a place without a name (a stream).
  virtual const std::string& name() const {
    static const std::string none;
    return none;
  }
};

}  // namespace quarvel

#endif

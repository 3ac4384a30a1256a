// A save as a handle makes it: begun by the target, and ended however the
// call that began it leaves; and what its failure texts call the target.
#ifndef QUARVEL_HANDLE_SAVE_SESSION_H
#define QUARVEL_HANDLE_SAVE_SESSION_H

#include <string>

#include "store/target.h"

namespace quarvel {

// What failure texts call the place a target keeps.
inline const char* placeOf(const Target& target) {
  return target.name().empty() ? "stream" : target.name().c_str();
}

// Ends a save the target began, however the setter leaves.
class SaveSession {
 public:
  explicit SaveSession(Target& target) : target_(target) {}
  SaveSession(const SaveSession&) = delete;
  SaveSession& operator=(const SaveSession&) = delete;
  ~SaveSession() {
    if (begun_) target_.endSave(saved_);
  }

  bool begin(std::string& newer, bool& changed) {
    begun_ = target_.beginSave(newer, changed);
    return begun_;
  }
  void saved() { saved_ = true; }

 private:
  Target& target_;
  bool begun_ = false;
  bool saved_ = false;
};

}  // namespace quarvel

#endif

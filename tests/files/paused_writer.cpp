// quarvel_paused_writer FILE STEP KEY VALUE [KEY VALUE]...: opens FILE through
// QVL_Load's code and sets each KEY to VALUE in turn, printing "saved KEY"
// once a set has returned 0, or "failed KEY: TEXT" (exit 3). In its first set
// it stops itself (SIGSTOP) at STEP of the save, for a test to run another
// writer there and then let it go on (SIGCONT):
//   written  the temporary file is written and flushed, before the rename
//   renamed  just after the rename
//   looking  before the look at the new file that records the save's version
//   looked   just after that look
//   flushed  after the directory's flush, the lock still held
// STEP "busy" stops nowhere, and prints "busy" the first time it finds the
// lock held by another writer. Exits 2 when FILE does not open.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "child_output.h"
#include "faulty_file_system.h"
#include "interface/load_file.h"
#include "quarvel.h"
#include "sdl_names.h"

namespace {

using Call = FaultyFileSystem::Call;

// Where the first set stops, told by the calls it makes.
class Pause {
 public:
  explicit Pause(std::string step) : step_(std::move(step)) {}

  void arm() { armed_ = true; }
  void disarm() { armed_ = false; }

  void watch(Call call, bool after, const quarvel::CallResult& result) {
    if (step_ == "busy") {
      if (after && call == Call::tryLock && result.kind == quarvel::CallResult::busy && !toldBusy_)
        toldBusy_ = say("busy");
      return;
    }
    if (!armed_) return;
    const bool look = renamed_ && !looked_ && (call == Call::status || call == Call::statusOf);
    if ((step_ == "written" && !after && call == Call::rename) ||
        (step_ == "renamed" && after && call == Call::rename && result.ok()) ||
        (step_ == "looking" && !after && look) || (step_ == "looked" && after && look) ||
        (step_ == "flushed" && after && call == Call::flushDirectory)) {
      armed_ = false;
      raise(SIGSTOP);
    }
    if (after && look) looked_ = true;
    if (after && call == Call::rename && result.ok()) renamed_ = true;
  }

 private:
  std::string step_;
  bool armed_ = false;
  bool renamed_ = false;
  bool looked_ = false;
  bool toldBusy_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc % 2 == 0) return 64;
  Pause pause(argv[2]);
  FaultyFileSystem files;
  files.watch = [&](Call call, bool after, const quarvel::CallResult& result) {
    pause.watch(call, after, result);
  };
  QVL_File* file = quarvel::loadFile(argv[1], files);
  if (!file) return 2;
  pause.arm();
  for (int i = 3; i + 1 < argc; i += 2) {
    const auto key = reinterpret_cast<const xmlChar*>(argv[i]);
    const auto value = reinterpret_cast<const xmlChar*>(argv[i + 1]);
    if (QVL_SetString(file, key, value) != 0) {
      say(std::string("failed ") + argv[i] + ": " + QVL_GetError());
      return 3;
    }
    pause.disarm();
    if (!say(std::string("saved ") + argv[i])) return 4;
  }
  QVL_Free(file);
  return 0;
}

// quarvel_set_loop FILE KEY FIRST [COUNT [BATCH]]: holds one QVL_Load handle
// on FILE for its whole life, prints "ready", then sets KEY to FIRST,
// FIRST + 1, ... (COUNT times, or until it is killed; COUNT -1 for no end),
// printing each value on a line of its own once its set has returned 0. With
// BATCH, each value goes to the keys KEY/k0 ... KEY/k(BATCH - 1) in one batch,
// printed once the commit has returned 0. Exits 2 when FILE does not open, 3
// when a set or a commit fails.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "child_output.h"
#include "quarvel.h"
#include "sdl_names.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) return 64;
  QVL_File* file = QVL_Load(argv[1]);
  if (!file) return 2;
  const auto key = reinterpret_cast<const xmlChar*>(argv[2]);
  const long first = std::strtol(argv[3], nullptr, 10);
  const long count = argc >= 5 ? std::strtol(argv[4], nullptr, 10) : -1;
  const long batch = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 0;
  if (!say("ready")) return 4;
  for (long n = 0; count < 0 || n < count; ++n) {
    const long value = first + n;
    if (batch > 0) {
      if (QVL_BeginBatch(file) != 0) return 3;
      for (long k = 0; k < batch; ++k) {
        const std::string name = std::string(argv[2]) + "/k" + std::to_string(k);
        if (QVL_SetInteger(file, reinterpret_cast<const xmlChar*>(name.c_str()),
                           static_cast<Sint32>(value)) != 0)
          return 3;
      }
      if (QVL_CommitBatch(file) != 0) return 3;
    } else if (QVL_SetInteger(file, key, static_cast<Sint32>(value)) != 0) {
      return 3;
    }
    if (!say(std::to_string(value))) return 4;
  }
  QVL_Free(file);
  return 0;
}

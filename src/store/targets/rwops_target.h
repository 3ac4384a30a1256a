// A configuration kept in a caller's SDL_RWops (SDL 1.2 or SDL 2), rewritten
// in place by the rules of StreamTarget.
#ifndef QUARVEL_STORE_TARGETS_RWOPS_TARGET_H
#define QUARVEL_STORE_TARGETS_RWOPS_TARGET_H

#include <cstddef>

#include "SDL_rwops.h"
#include "stream_target.h"

namespace quarvel {

class RwopsTarget : public StreamTarget {
 public:
  // The caller keeps stream, which must outlive the target.
  explicit RwopsTarget(SDL_RWops* stream) noexcept : stream_(stream) {}

 protected:
  long readSome(char* buffer, std::size_t length) override;
  long writeAll(const char* data, std::size_t size) override;
  // The seek that tells the offset also hands stdio's buffer to the system.
  long settle() override;
  long length() override;
  bool rewind() override;

 private:
  SDL_RWops* stream_;
};

}  // namespace quarvel

#endif

// A configuration kept in a caller's SDL3 SDL_IOStream, rewritten in place by
// the rules of StreamTarget through SDL3's stream functions. With closeio the
// target owns the stream and closes it when destroyed.
#ifndef QUARVEL_STORE_IOSTREAM_TARGET_H
#define QUARVEL_STORE_IOSTREAM_TARGET_H

#include <SDL3/SDL_iostream.h>

#include <cstddef>
#include <memory>

#include "store/stream_target.h"

namespace quarvel {

class IoStreamTarget : public StreamTarget {
 public:
  // A target on stream, or null when memory runs out; a stream handed over
  // with closeio is closed then.
  static std::unique_ptr<IoStreamTarget> make(SDL_IOStream* stream, bool closeio) noexcept;

  IoStreamTarget(SDL_IOStream* stream, bool closeio) noexcept
      : stream_(stream), closeio_(closeio) {}
  IoStreamTarget(const IoStreamTarget&) = delete;
  IoStreamTarget& operator=(const IoStreamTarget&) = delete;
  ~IoStreamTarget() override;

  // True when the stream is known to write only at its end, whatever its
  // offset (a file opened for appending); false when it does not or cannot
  // be known.
  bool writesOnlyAtEnd() const;

 protected:
  // No bytes end the content only when SDL reports the end of the stream;
  // any other status after a read is an error.
  long readSome(char* buffer, std::size_t length) override;
  long writeAll(const char* data, std::size_t size) override;
  // SDL_FlushIO, then the offset SDL_TellIO reports.
  long settle() override;
  bool flush() override;
  long length() override;
  bool rewind() override;

 private:
  SDL_IOStream* stream_;
  bool closeio_;
};

}  // namespace quarvel

#endif

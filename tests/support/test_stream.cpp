/*
 * Keeps a byte string and a position in memory and serves them to SDL as a stream, with faults and
 * counters the tests set and read. SDL's callbacks recover the TestStream from the pointer stored
 * with the stream, then hand over to seekTo, readBytes and writeBytes, which share data_ and
 * position_ and decide which fault applies. The callbacks turn the byte count and error flag into
 * what the SDL version in use expects: a status for SDL3, a return value for the older ones.
 */
#include "test_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

// The stream's behaviour, whatever SDL calls it through.

long TestStream::seekTo(long offset, Whence whence) {
  // Refused seeks are counted too, so refuseSeekNumber counts attempts, from 0.
  const int number = seeks++;
  if (refuseSeeks || number == refuseSeekNumber) return -1;
  long base = 0;
  if (whence == RW_SEEK_CUR) base = static_cast<long>(position_);
  if (whence == RW_SEEK_END) base = static_cast<long>(data_.size());
  const long target = base + offset;
  // A refused seek leaves the position alone. A target past the end is accepted: reads there give
  // nothing, and a write fills the gap.
  if (target < 0) return -1;
  position_ = static_cast<std::size_t>(target);
  return target;
}

std::size_t TestStream::readBytes(void* buffer, std::size_t wanted, bool& error) {
  ++reads;
  if (oneByteReads) wanted = std::min<std::size_t>(wanted, 1);
  // The comparison keeps the unsigned subtraction from wrapping when the position lies past the
  // end.
  const std::size_t available = position_ < data_.size() ? data_.size() - position_ : 0;
  std::size_t got = std::min(wanted, available);
  if (readErrorAt != std::string::npos) {
    if (position_ >= readErrorAt) {
      error = true;
      return 0;
    }
    // Bytes before the fault are still delivered: with readErrorAt 10, a read of 5 at position 8
    // of a longer stream gets 2, and the next read fails.
    got = std::min(got, readErrorAt - position_);
  }
  std::memcpy(buffer, data_.data() + position_, got);
  position_ += got;
  return got;
}

std::size_t TestStream::writeBytes(const void* buffer, std::size_t size, bool& error) {
  const int number = writes++;
  if (refuseWrites) {
    error = true;
    return 0;
  }
  std::size_t taken = size;
  const bool limited = limitedWriteNumber < 0 || number == limitedWriteNumber;
  // npos is the largest size_t, so the minimum picks whichever limit is set, or the nearer of two.
  const std::size_t end = std::min(capacity, limited ? writeLimit : std::string::npos);
  if (end != std::string::npos && position_ + taken > end) {
    // With end 8, a write of 5 at position 6 takes 2; at 8 or beyond it takes none.
    taken = position_ < end ? end - position_ : 0;
    // Stopping at capacity alone is a short count without the error flag.
    error = writeErrorAtLimit && limited && end == writeLimit;
  }
  // Must precede the replace, which throws when the position is past the string's end. It
  // zero-fills a gap left by a seek and never shrinks the data.
  if (data_.size() < position_ + taken) data_.resize(position_ + taken, '\0');
  data_.replace(position_, taken, static_cast<const char*>(buffer), taken);
  position_ += taken;
  return taken;
}

#if SDL_MAJOR_VERSION >= 3

// SDL3: an SDL_IOStream over the tests' interface. Errors are reported as
// SDL3's streams report them: the bytes taken, and a status.

TestStream::TestStream(std::string content) : data_(std::move(content)) {
  SDL_IOStreamInterface interface;
  SDL_INIT_INTERFACE(&interface);
  interface.size = size;
  interface.seek = seek;
  interface.read = read;
  interface.write = write;
  interface.flush = flush;
  interface.close = close;
  // SDL copies the interface, so the local may go out of scope, but it keeps this pointer, so the
  // object must outlive the stream.
  ops_ = SDL_OpenIO(&interface, this);
  if (!ops_) throw std::bad_alloc();
}

TestStream::~TestStream() {
  // Closing through SDL frees the handle, so a second close here would use freed memory.
  if (!closed) SDL_CloseIO(ops_);
}

TestStream& TestStream::self(void* userdata) { return *static_cast<TestStream*>(userdata); }

Sint64 TestStream::size(void* userdata) { return static_cast<Sint64>(self(userdata).data_.size()); }

Sint64 TestStream::seek(void* userdata, Sint64 offset, SDL_IOWhence whence) {
  return self(userdata).seekTo(static_cast<long>(offset), whence);
}

size_t TestStream::read(void* userdata, void* buffer, size_t size, SDL_IOStatus* status) {
  TestStream& s = self(userdata);
  bool error = false;
  const std::size_t got = s.readBytes(buffer, size, error);
  if (error) {
    *status = SDL_IO_STATUS_ERROR;
  } else if (got < size && s.position_ >= s.data_.size()) {
    // Like SDL's memory streams: a read that stops at the end says so.
    if (s.endStatus != SDL_IO_STATUS_READY) *status = s.endStatus;
  }
  return got;
}

size_t TestStream::write(void* userdata, const void* buffer, size_t size, SDL_IOStatus* status) {
  bool error = false;
  const std::size_t taken = self(userdata).writeBytes(buffer, size, error);
  // Under SDL3 a short count is an error as well, even without writeErrorAtLimit.
  if (error || taken < size) *status = SDL_IO_STATUS_ERROR;
  return taken;
}

bool TestStream::flush(void* userdata, SDL_IOStatus* status) {
  TestStream& s = self(userdata);
  const int number = s.flushes++;
  if (s.refuseFlushes || number == s.refuseFlushNumber) {
    *status = SDL_IO_STATUS_ERROR;
    return false;
  }
  return true;
}

bool TestStream::close(void* userdata) {
  self(userdata).closed = true;
  return true;
}

#else

// SDL 1.2 and SDL 2: an SDL_RWops with the tests' slots.

TestStream::TestStream(std::string content) : ops_(&slots_), data_(std::move(content)) {
  slots_.seek = seek;
  slots_.read = read;
  slots_.write = write;
  slots_.close = close;
#if SDL_MAJOR_VERSION >= 2
  slots_.size = size;
#endif
  // self() reads this back, so it must be set before SDL calls a slot.
  slots_.hidden.unknown.data1 = this;
}

TestStream::~TestStream() = default;

TestStream& TestStream::self(SDL_RWops* rw) {
  return *static_cast<TestStream*>(rw->hidden.unknown.data1);
}

#if SDL_MAJOR_VERSION >= 2
Sint64 TestStream::size(SDL_RWops* rw) { return static_cast<Sint64>(self(rw).data_.size()); }
TestStream::Count TestStream::failure() { return 0; }
#else
TestStream::Count TestStream::failure() { return -1; }
#endif

TestStream::Offset TestStream::seek(SDL_RWops* rw, Offset offset, int whence) {
  return static_cast<Offset>(self(rw).seekTo(static_cast<long>(offset), whence));
}

TestStream::Count TestStream::read(SDL_RWops* rw, void* buffer, Count size, Count count) {
  TestStream& s = self(rw);
  // Still counted as a read, but the position does not move.
  if (size != 1) {  // the library reads bytes
    ++s.reads;
    return failure();
  }
  bool error = false;
  // A negative count, possible with SDL 1.2's int, would otherwise become a huge size_t.
  const std::size_t got =
      s.readBytes(buffer, static_cast<std::size_t>(std::max<Count>(count, 0)), error);
  return error ? failure() : static_cast<Count>(got);
}

TestStream::Count TestStream::write(SDL_RWops* rw, const void* buffer, Count size, Count count) {
  TestStream& s = self(rw);
  if (size != 1) {
    ++s.writes;
    return failure();
  }
  bool error = false;
  const std::size_t taken =
      s.writeBytes(buffer, static_cast<std::size_t>(std::max<Count>(count, 0)), error);
#if SDL_MAJOR_VERSION >= 2
  // SDL 2 streams report what they took before the error.
  return error && taken == 0 ? failure() : static_cast<Count>(taken);
#else
  // The bytes taken before the error stay in data_ and the position has advanced, though the
  // caller sees -1.
  return error ? failure() : static_cast<Count>(taken);
#endif
}

int TestStream::close(SDL_RWops* rw) {
  self(rw).closed = true;
  return 0;
}

#endif

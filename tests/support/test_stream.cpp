#include "test_stream.h"

#include <algorithm>
#include <cstring>

TestStream::TestStream(std::string content) : data_(std::move(content)) {
  ops_.seek = seek;
  ops_.read = read;
  ops_.write = write;
  ops_.close = close;
#if SDL_MAJOR_VERSION >= 2
  ops_.size = size;
#endif
  ops_.hidden.unknown.data1 = this;
}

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
  TestStream& s = self(rw);
  const int number = s.seeks++;
  if (s.refuseSeeks || number == s.refuseSeekNumber) return -1;
  long base = 0;
  if (whence == RW_SEEK_CUR) base = static_cast<long>(s.position_);
  if (whence == RW_SEEK_END) base = static_cast<long>(s.data_.size());
  const long target = base + offset;
  if (target < 0) return -1;
  s.position_ = static_cast<std::size_t>(target);
  return static_cast<Offset>(target);
}

TestStream::Count TestStream::read(SDL_RWops* rw, void* buffer, Count size, Count count) {
  TestStream& s = self(rw);
  ++s.reads;
  if (size != 1) return failure();  // the library reads bytes
  std::size_t wanted = static_cast<std::size_t>(std::max<Count>(count, 0));
  if (s.oneByteReads) wanted = std::min<std::size_t>(wanted, 1);
  const std::size_t available = s.position_ < s.data_.size() ? s.data_.size() - s.position_ : 0;
  std::size_t got = std::min(wanted, available);
  if (s.readErrorAt != std::string::npos) {
    if (s.position_ >= s.readErrorAt) return failure();
    got = std::min(got, s.readErrorAt - s.position_);
  }
  std::memcpy(buffer, s.data_.data() + s.position_, got);
  s.position_ += got;
  return static_cast<Count>(got);
}

TestStream::Count TestStream::write(SDL_RWops* rw, const void* buffer, Count size, Count count) {
  TestStream& s = self(rw);
  const int number = s.writes++;
  if (size != 1 || s.refuseWrites) return failure();
  std::size_t taken = static_cast<std::size_t>(std::max<Count>(count, 0));
  const bool limited = s.limitedWriteNumber < 0 || number == s.limitedWriteNumber;
  const std::size_t end = std::min(s.capacity, limited ? s.writeLimit : std::string::npos);
  bool failed = false;
  if (end != std::string::npos && s.position_ + taken > end) {
    taken = s.position_ < end ? end - s.position_ : 0;
    failed = s.writeErrorAtLimit && limited && end == s.writeLimit;
  }
  if (s.data_.size() < s.position_ + taken) s.data_.resize(s.position_ + taken, '\0');
  s.data_.replace(s.position_, taken, static_cast<const char*>(buffer), taken);
  s.position_ += taken;
#if SDL_MAJOR_VERSION >= 2
  (void)failed;  // SDL 2 streams report what they took before the error
  return static_cast<Count>(taken);
#else
  return failed ? -1 : static_cast<Count>(taken);
#endif
}

int TestStream::close(SDL_RWops* rw) {
  self(rw).closed = true;
  return 0;
}

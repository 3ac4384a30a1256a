#include "document_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "quarvel.h"

namespace {

// Reads come from the file at the stream's offset; writes go to memory. The
// stream's length is the file's or what was written, whichever is longer.
class Stream {
 public:
  // With a null file or a failed seek the size stays 0, and the stream reads as empty.
  explicit Stream(std::FILE* file) : file_(file) {
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) fileSize_ = std::max(std::ftell(file_), 0L);
  }

  // A 500-byte file with 120 bytes written still reports 500.
  long size() const { return std::max(fileSize_, static_cast<long>(written_.size())); }

  // The offset after the seek, or -1.
  long seek(long offset, int whence) {
    const long base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? size() : 0;
    // A refused seek leaves the position alone. Seeking past the end is allowed; a later write
    // fills the gap.
    if (base + offset < 0) return -1;
    position_ = base + offset;
    return position_;
  }

  // Bytes read, or -1 on an error.
  long read(void* buffer, std::size_t wanted) {
    if (!file_ || position_ >= fileSize_) return 0;
    wanted = std::min(wanted, static_cast<std::size_t>(fileSize_ - position_));
    // Seeks each time because seek() and write() move position_ without touching the file's own
    // offset.
    if (std::fseek(file_, position_, SEEK_SET) != 0) return -1;
    const std::size_t got = std::fread(buffer, 1, wanted, file_);
    if (got < wanted && std::ferror(file_)) return -1;
    position_ += static_cast<long>(got);
    return static_cast<long>(got);
  }

  std::size_t write(const void* data, std::size_t size) {
    const auto at = static_cast<std::size_t>(position_);
    // Writing 3 bytes at offset 5 of an empty buffer makes it 8 long, with 5 blanks in front.
    // Bytes after the written range stay.
    if (written_.size() < at + size) written_.resize(at + size, ' ');
    written_.replace(at, size, static_cast<const char*>(data), size);
    position_ += static_cast<long>(size);
    return size;
  }

  bool wrote() const { return !written_.empty(); }

  // What was written, up to a NUL and without the blanks that pad it.
  std::string document() const {
    std::string text = written_.substr(0, written_.find('\0'));
    // If all is blank, the search gives npos, and npos + 1 wraps to 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

 private:
  // Borrowed: the caller keeps ownership, and nothing here closes it.
  std::FILE* file_;
  long fileSize_ = 0;
  long position_ = 0;
  std::string written_;
};

#ifdef QVL_SDL3

Stream& self(void* userdata) { return *static_cast<Stream*>(userdata); }

Sint64 SDLCALL streamSize(void* userdata) { return self(userdata).size(); }

Sint64 SDLCALL streamSeek(void* userdata, Sint64 offset, SDL_IOWhence whence) {
  const int origin = whence == SDL_IO_SEEK_CUR   ? SEEK_CUR
                     : whence == SDL_IO_SEEK_END ? SEEK_END
                                                 : SEEK_SET;
  return self(userdata).seek(static_cast<long>(offset), origin);
}

size_t SDLCALL streamRead(void* userdata, void* buffer, size_t size, SDL_IOStatus* status) {
  const long got = self(userdata).read(buffer, size);
  if (got < 0) {
    *status = SDL_IO_STATUS_ERROR;
    return 0;
  }
  // A result of 0 covers both error and end, so the status tells them apart; a request for 0 bytes
  // is not an end.
  if (got == 0 && size > 0) *status = SDL_IO_STATUS_EOF;
  return static_cast<size_t>(got);
}

size_t SDLCALL streamWrite(void* userdata, const void* data, size_t size, SDL_IOStatus*) {
  return self(userdata).write(data, size);
}

bool SDLCALL streamFlush(void*, SDL_IOStatus*) { return true; }

// The Stream belongs to savedDocument(), so closing has nothing to release.
bool SDLCALL streamClose(void*) { return true; }

bool openOn(Stream& stream) {
  SDL_IOStreamInterface slots;
  // Sets the version field that SDL_OpenIO checks and clears the slots.
  SDL_INIT_INTERFACE(&slots);
  slots.size = streamSize;
  slots.seek = streamSeek;
  slots.read = streamRead;
  slots.write = streamWrite;
  slots.flush = streamFlush;
  slots.close = streamClose;
  // SDL makes the stream unless memory runs out.
  SDL_IOStream* io = SDL_OpenIO(&slots, &stream);
  if (!io) throw std::bad_alloc();
  QVL_File* config = QVL_LoadIO(io, false);
  const bool opened = config != nullptr;
  // The handle is freed before the stream it was loaded from is closed.
  QVL_Free(config);
  SDL_CloseIO(io);
  return opened;
}

#else

// SDL 1.2 and SDL 2: an SDL_RWops with the tool's own slots, so that the tool
// links no SDL library.
#if SDL_MAJOR_VERSION >= 2
using Offset = Sint64;
using Count = size_t;
constexpr Count kError = 0;  // SDL 2 streams report errors as short counts
#else
using Offset = int;
using Count = int;
constexpr Count kError = -1;
#endif

Stream& self(SDL_RWops* rw) { return *static_cast<Stream*>(rw->hidden.unknown.data1); }

#if SDL_MAJOR_VERSION >= 2
Sint64 SDLCALL streamSize(SDL_RWops* rw) { return self(rw).size(); }
#endif

Offset SDLCALL streamSeek(SDL_RWops* rw, Offset offset, int whence) {
  return static_cast<Offset>(self(rw).seek(static_cast<long>(offset), whence));
}

Count SDLCALL streamRead(SDL_RWops* rw, void* buffer, Count size, Count count) {
  // Also keeps the division below from dividing by zero.
  if (size <= 0 || count <= 0) return 0;
  const long got = self(rw).read(buffer, static_cast<std::size_t>(size * count));
  // Counts whole items only: 10 bytes read with size 4 give 2.
  return got < 0 ? kError : static_cast<Count>(got / static_cast<long>(size));
}

Count SDLCALL streamWrite(SDL_RWops* rw, const void* data, Count size, Count count) {
  if (size <= 0 || count <= 0) return 0;
  self(rw).write(data, static_cast<std::size_t>(size * count));
  return count;
}

int SDLCALL streamClose(SDL_RWops*) { return 0; }

bool openOn(Stream& stream) {
  // Lives on this stack frame, so the handle must be freed before returning.
  SDL_RWops slots{};
  slots.seek = streamSeek;
  slots.read = streamRead;
  slots.write = streamWrite;
  slots.close = streamClose;
#if SDL_MAJOR_VERSION >= 2
  slots.size = streamSize;
#endif
  slots.hidden.unknown.data1 = &stream;
  QVL_File* config = QVL_LoadRW(&slots);
  const bool opened = config != nullptr;
  QVL_Free(config);
  return opened;
}

#endif

}  // namespace

Shown savedDocument(std::FILE* file, std::string& document) {
  Stream stream(file);
  if (!openOn(stream)) return Shown::unread;
  // An opened stream always receives the document, unless the library
  // refused to write it; the tool's stream takes every write.
  if (!stream.wrote()) return Shown::notSaved;
  document = stream.document();
  return Shown::saved;
}

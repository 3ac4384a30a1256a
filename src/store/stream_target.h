// A configuration kept in a caller's stream, rewritten in place from offset 0
// on every save, so that the stream always holds one complete document: the
// padding, NUL, restore and position rules, whatever the stream. Each kind of
// stream (SDL 1.2 and SDL 2's SDL_RWops, SDL3's SDL_IOStream) is a thin
// subclass giving the five operations below.
#ifndef QUARVEL_STORE_STREAM_TARGET_H
#define QUARVEL_STORE_STREAM_TARGET_H

#include <cstddef>
#include <string>

#include "store/target.h"

namespace quarvel {

class StreamTarget : public Target {
 public:
  // Reads from offset 0 up to the end, or up to the first NUL (in UTF-16
  // content, the first zero code unit).
  bool read(std::string& content) override;

  // The content read is the document to put back after a failed write.
  void keepRead(std::string& content) override;

  // Streams receive the document as soon as it is opened.
  bool savesAtOpen() const override { return true; }

  // Reads the stream again from offset 0; changed when it holds other than
  // the last complete document it received, which it then keeps as that.
  bool refresh(std::string& newer, bool& changed) override;

  // Writes text from offset 0, padded with blanks over the longer content the
  // stream held before, and makes the stream hand the bytes on. On a failure
  // the last complete text is written back. A stream found to write elsewhere
  // than asked (one that appends) is written no more.
  SaveResult write(std::string& text) override;

 protected:
  // The stream's operations.
  // Bytes read into buffer, 0 at the end, -1 on an error.
  virtual long readSome(char* buffer, std::size_t length) = 0;
  // Writes the bytes in one call; how many the stream took, or -1 on an error.
  virtual long writeAll(const char* data, std::size_t size) = 0;
  // Hands what was written on to the system and returns the stream's offset,
  // or -1 when it cannot (a failed flush or seek).
  virtual long settle() = 0;
  // Hands what was written on to the system, by the cheapest call that does,
  // leaving the stream's offset anywhere; false when it cannot.
  virtual bool flush() = 0;
  // The stream's length, or -1 when it cannot tell; it may move the stream.
  virtual long length() = 0;
  // Moves the stream to offset 0; false when the stream refuses.
  virtual bool rewind() = 0;

 private:
  // Writes text at the stream's position, padded up to extent_, in one call,
  // ended with a NUL when it reaches past nulAt_ but not streamEnd_, then
  // settles. True when the stream took it all and its offset shows it went
  // where asked; written is the bytes it took, or -1 on an error.
  bool writePadded(std::string& text, long& written);

  // The last complete document the stream received (or held at open).
  std::string stored_;
  // One past the furthest byte of the stream known to hold content.
  long extent_ = 0;
  // Where the NUL byte that ends the content is, when one does: the stream may
  // hold anything after it, so a longer document that still ends before the
  // stream's end (streamEnd_, -1 when unknown) must end with a NUL again.
  // -1 when the content ends with the stream.
  long nulAt_ = -1;
  long streamEnd_ = -1;
  // The stream put a write elsewhere than at its offset: nothing more is sent.
  bool misplaces_ = false;
  // A write over bytes the stream held was seen to land where asked. A stream
  // appends or not from the moment it is opened, so later writes only need
  // flushing, which can cost less than the seek that tells the offset (a C
  // library may read back the block it has just written to find it).
  bool placesWrites_ = false;
};

}  // namespace quarvel

#endif

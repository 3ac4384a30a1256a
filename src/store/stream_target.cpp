#include "store/stream_target.h"

#include <algorithm>
#include <cstring>

#include "errors/failure.h"
#include "store/content_end.h"

namespace quarvel {

namespace {

const char* const kAppends = "stream: writes only at its end (opened for appending)";

}  // namespace

bool StreamTarget::read(std::string& content) {
  // The document is stored from offset 0, so it is read from there too,
  // wherever the program left the stream.
  if (!rewind()) {
    fail("stream: refused the seek to offset 0");
    return false;
  }
  content.clear();
  // The chunks grow from 4 KiB to 64 KiB: a small document needs no large
  // buffer made and cleared, a large one no more reads.
  std::size_t chunk = 4 * 1024;
  constexpr std::size_t kLargestChunk = 64 * 1024;
  std::size_t unit = 0;  // not known before the first four bytes
  std::size_t searched = 0;
  bool atNul = false;
  while (!atNul) {
    const std::size_t before = content.size();
    content.resize(before + chunk);
    const long got = readSome(&content[before], chunk);
    chunk = std::min(chunk * 2, kLargestChunk);
    if (got < 0) {
      fail("stream: read error at offset %zu", before);
      return false;
    }
    content.resize(before + static_cast<std::size_t>(got));
    if (got == 0 && unit == 0) unit = codeUnitOf(content);
    if (unit == 0 && content.size() >= 4) unit = codeUnitOf(content);
    if (unit != 0) {
      const std::size_t nul = findTerminator(content, searched, unit);
      if (nul != std::string::npos) {
        content.resize(nul);
        atNul = true;
      } else {
        searched = content.size() - content.size() % unit;
      }
    }
    if (got == 0) break;
  }
  extent_ = static_cast<long>(content.size());
  if (atNul) {
    nulAt_ = extent_;
    streamEnd_ = length();
  }
  return true;
}

void StreamTarget::keepRead(std::string& content) {
  stored_.clear();
  stored_.swap(content);
  // With room for a somewhat longer document, which the saves copy in.
  stored_.reserve(stored_.size() + stored_.size() / 8 + 256);
}

bool StreamTarget::refresh(std::string& newer, bool& changed) {
  // What the read finds replaces what the open or the last save knew of the
  // stream (its extent, its NUL); a failed read changes nothing.
  const long extent = extent_;
  const long nulAt = nulAt_;
  const long streamEnd = streamEnd_;
  nulAt_ = -1;
  streamEnd_ = -1;
  try {
    if (!read(newer)) {
      extent_ = extent;
      nulAt_ = nulAt;
      streamEnd_ = streamEnd;
      return false;
    }
    changed = newer != stored_;
    if (changed) stored_ = newer;
  } catch (...) {
    extent_ = extent;
    nulAt_ = nulAt;
    streamEnd_ = streamEnd;
    throw;
  }
  return true;
}

bool StreamTarget::writePadded(std::string& text, long& written) {
  const std::size_t length = text.size();
  if (length < static_cast<std::size_t>(extent_))
    text.append(static_cast<std::size_t>(extent_) - length, ' ');
  const bool terminate = nulAt_ >= 0 && text.size() > static_cast<std::size_t>(nulAt_) &&
                         (streamEnd_ < 0 || text.size() < static_cast<std::size_t>(streamEnd_));
  if (terminate) text.push_back('\0');
  written = writeAll(text.data(), text.size());
  bool whole = written == static_cast<long>(text.size());
  if (written < 0) {
    fail("stream: write error");
  } else if (!whole) {
    fail("stream: short write (%ld of %zu bytes taken)", written, text.size());
  }
  if (written > 0 && placesWrites_) {
    const bool flushed = flush();
    if (!flushed) fail("stream: the write could not be flushed");
    whole = whole && flushed;
  } else if (written > 0) {
    // Settling hands buffered bytes to the system, and the offset shows where
    // they went: a stream that appends ends further on.
    const long position = settle();
    if (position < 0) fail("stream: the write could not be flushed");
    if (position >= 0 && position != written) {
      misplaces_ = true;
      fail("%s", kAppends);
    }
    whole = whole && position == written;
    // Only a write over bytes the stream held shows it: one that appends to
    // an empty stream lands at offset 0 too.
    placesWrites_ = whole && extent_ > 0;
  }
  if (whole && terminate) nulAt_ = static_cast<long>(text.size()) - 1;
  text.resize(length);
  return whole;
}

SaveResult StreamTarget::write(std::string& text) {
  if (misplaces_) {
    fail("%s", kAppends);
    return SaveResult::failed;
  }
  const long padded = std::max(static_cast<long>(text.size()), extent_);
  // Room to keep the text once it is written, made before anything is, so
  // that running out of memory changes nothing; with some to spare, so that it
  // is rarely made again.
  if (stored_.capacity() < text.size()) stored_.reserve(text.size() + text.size() / 8);
  if (!rewind()) {
    fail("stream: refused the seek to offset 0");
    return SaveResult::failed;
  }
  long written = 0;
  if (writePadded(text, written)) {
    extent_ = padded;
    stored_.assign(text);  // into the room made above: nothing allocated
    return SaveResult::saved;
  }
  // Bytes sent elsewhere cannot be taken back, and another write would only
  // add to them.
  if (misplaces_) return SaveResult::failed;
  // The stream may hold the start of the new document, perhaps all of it when
  // it reported an error (SDL 2 and SDL3 streams report errors as 0 bytes
  // taken): put the last complete one back over it. (A NUL written after the document
  // counts too.)
  extent_ = written <= 0 ? padded + (nulAt_ >= 0 ? 1 : 0) : std::max(extent_, written);
  if (rewind()) writePadded(stored_, written);
  return SaveResult::failed;
}

}  // namespace quarvel

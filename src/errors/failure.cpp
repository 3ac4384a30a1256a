#include "errors/failure.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "errors/utf8.h"

namespace quarvel {

namespace {

// The longest text a call keeps, NUL included.
constexpr std::size_t kTextSize = 1024;
// What a text keeps of its start when it is too long; the rest of the room
// goes to its end, where the cause is.
constexpr std::size_t kKeptStart = 240;
constexpr char kCut[] = "...";
constexpr std::size_t kCutSize = sizeof kCut - 1;
// Room for a text as formatted, before it is made to fit: names near the
// system's limit (two of them in some texts) and their causes.
constexpr std::size_t kFormattedSize = 16384;

// Fixed arrays, so that nothing on a failure path allocates.
thread_local char formatted[kFormattedSize];
thread_local char pending[kTextSize];
thread_local char published[kTextSize];

// One piece of a formatted text as it is shown: a whole UTF-8 character as it
// is, a line break as a space, and any other control character or byte that
// is not UTF-8 as \xNN, so that the text stays one line of UTF-8 whatever
// names and reports went into it.
struct Piece {
  std::size_t taken;  // bytes of the formatted text
  std::size_t shown;  // bytes it shows as
};

Piece pieceAt(std::string_view rest) noexcept {
  const auto byte = static_cast<unsigned char>(rest.front());
  if (byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x7f)) return {1, 1};
  std::string_view character = rest;
  if (byte >= 0x80 && takeCodePoint(character) >= 0) {
    const std::size_t length = rest.size() - character.size();
    return {length, length};
  }
  return {1, 4};
}

char* show(std::string_view piece, char* out) noexcept {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(piece.front());
  if (byte == '\n' || byte == '\r') {
    *out++ = ' ';
  } else if (piece.size() == 1 && (byte < 0x20 || byte >= 0x7f)) {
    *out++ = '\\';
    *out++ = 'x';
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 0xf];
  } else {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  return out;
}

// Writes text into pending as it is shown. A text too long for it loses its
// middle, whole pieces only: the start names the object and the end says why,
// so a long name is shortened and the cause kept.
void keep(std::string_view text) noexcept {
  std::size_t total = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const Piece piece = pieceAt(rest);
    total += piece.shown;
    rest.remove_prefix(piece.taken);
  }
  const bool cut = total > kTextSize - 1;
  const std::size_t startEnds = cut ? kKeptStart : total;
  const std::size_t endBegins = cut ? total - (kTextSize - 1 - kKeptStart - kCutSize) : total;
  char* out = pending;
  bool cutShown = false;
  std::size_t at = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const Piece piece = pieceAt(rest);
    if (at + piece.shown <= startEnds || at >= endBegins) {
      out = show(rest.substr(0, piece.taken), out);
    } else if (!cutShown) {
      std::memcpy(out, kCut, kCutSize);
      out += kCutSize;
      cutShown = true;
    }
    at += piece.shown;
    rest.remove_prefix(piece.taken);
  }
  *out = '\0';
}

void noteFormatted(const char* format, std::va_list arguments) noexcept {
  if (pending[0] != '\0') return;
  const int length = std::vsnprintf(formatted, kFormattedSize, format, arguments);
  if (length < 0) return;
  std::string_view text(formatted, std::min(static_cast<std::size_t>(length), kFormattedSize - 1));
  // A report that carries its own newline loses it.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  keep(text);
}

}  // namespace

void fail(const char* format, ...) noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  noteFormatted(format, arguments);
  va_end(arguments);
}

void forgetFailure() noexcept { pending[0] = '\0'; }

bool hasFailure() noexcept { return pending[0] != '\0'; }

const char* FailureScope::publish(const char* fallback) noexcept {
  std::snprintf(published, kTextSize, "%s", hasFailure() ? pending : fallback);
  return published;
}

const char* FailureScope::publishOutOfMemory() noexcept {
  std::snprintf(published, kTextSize, "%s", "out of memory");
  return published;
}

const char* lastFailure() noexcept { return published; }

void clearLastFailure() noexcept { published[0] = '\0'; }

}  // namespace quarvel

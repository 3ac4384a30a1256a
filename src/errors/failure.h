// Why a call failed, told by the code that found the cause. Each thread keeps
// the reason of its call in progress apart from the text of its last failed
// call, so that a call that recovers from an inner failure, or succeeds,
// leaves the text a caller reads as it was. Neither takes a lock or allocates.
#ifndef QUARVEL_ERRORS_FAILURE_H
#define QUARVEL_ERRORS_FAILURE_H

#include <cstdio>  // (on MinGW, the format __MINGW_PRINTF_FORMAT names)

namespace quarvel {

// Notes why the call in progress fails, printf-style, in one line. The first
// reason noted in a call stands: the code nearest the cause knows it best,
// and the callers above it fail through it. The text is kept as one line of
// UTF-8 (line breaks become spaces, other control characters and bytes that
// are not UTF-8 \xNN), at most 1023 bytes: a longer one loses its middle, so
// that a long name is shortened and the cause at the end kept.
#if defined(__MINGW32__)
// The C++ runtime there formats as C99 does (%zu), which this check follows.
__attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void fail(const char* format, ...) noexcept;

// Drops the reason noted so far: the call found another way and goes on.
void forgetFailure() noexcept;

// True when the call in progress has noted a reason.
bool hasFailure() noexcept;

// Where a call of the library begins and ends: the reason of a call starts
// empty, and the call's failure, if it fails, becomes the thread's text.
class FailureScope {
 public:
  FailureScope() noexcept { forgetFailure(); }
  FailureScope(const FailureScope&) = delete;
  FailureScope& operator=(const FailureScope&) = delete;

  // The call fails: its noted reason, or fallback when it noted none, becomes
  // the thread's text. Returns that text.
  const char* publish(const char* fallback) noexcept;

  // The call fails for want of memory, whatever it noted before.
  const char* publishOutOfMemory() noexcept;
};

// The text of this thread's last failed call; "" when none failed since the
// thread began or the last clearLastFailure. Never null.
const char* lastFailure() noexcept;

void clearLastFailure() noexcept;

}  // namespace quarvel

#endif

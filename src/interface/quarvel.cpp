// The exported functions: argument checks in front of the handle, the one
// place where every exception stops, and where each failed call's reason
// becomes the thread's error text.
#include "quarvel.h"

#include <memory>
#include <new>

#include "errors/failure.h"
#include "interface/load_file.h"
#include "rules/handle.h"
#include "rules/value_text.h"
#include "store/file_target.h"
#include "xml/libxml2_settings.h"
#ifdef QVL_SDL3
#include "store/iostream_target.h"
#else
#include "store/rwops_target.h"
#endif

using quarvel::CallScope;
using quarvel::fail;
using quarvel::FailureScope;

namespace {

#ifndef QVL_SDL3
// The record QVL_Linked_Version hands out; constant, so no call writes it.
constexpr SDL_version kLinkedVersion = {QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_PATCHLEVEL};
#endif

// Every failed call ends here: the reason it noted (or "function failed" when
// it noted none; "out of memory" when an allocation threw) becomes the
// thread's text, which this returns.
const char* endFailedCall(FailureScope& scope, const char* function, bool outOfMemory) noexcept {
  if (outOfMemory) return scope.publishOutOfMemory();
  fail("%s failed", function);  // stands only when the call noted no reason
  return scope.publish("");
}

// Runs the body of an exported call, which gives failure when it fails: the
// call's reason starts empty, libxml2 reports to the library meanwhile, and a
// failure, or an exception, publishes the text. A success leaves the text.
template <typename Result, typename Body>
Result runCall(const char* function, Result failure, Body body) noexcept {
  FailureScope scope;
  try {
    CallScope libxml2;
    const Result result = body();
    if (result == failure) endFailedCall(scope, function, false);
    return result;
  } catch (const std::bad_alloc&) {
    endFailedCall(scope, function, true);
  } catch (...) {
    endFailedCall(scope, function, false);
  }
  return failure;
}

// Notes which argument of function is NULL; true when it is not.
template <typename T>
bool given(T* argument, const char* function, const char* name) noexcept {
  if (argument) return true;
  fail("%s: %s is NULL", function, name);
  return false;
}

// A handle that may be used now: given, and not inside its own enumeration.
bool usable(const QVL_File* file, const char* function) noexcept {
  if (!given(file, function, "file")) return false;
  if (!file->busy()) return true;
  fail("%s: called from inside an enumeration callback of the same handle", function);
  return false;
}

int storeText(const char* function, QVL_File* file, const xmlChar* key, const xmlChar* value) {
  if (!given(key, function, "key") || !given(value, function, "value")) return -1;
  return file->store(key, value) ? 0 : -1;
}

template <typename Number, typename Parse>
int readNumber(const char* function, QVL_File* file, const xmlChar* key, Number* out,
               Parse parse) noexcept {
  return runCall(function, -1, [&] {
    if (!usable(file, function) || !given(key, function, "key") || !given(out, function, "value"))
      return -1;
    const quarvel::XmlText text = file->read(key);
    if (!text) return -1;
    *out = parse(text.get());
    return 0;
  });
}

// What QVL_EnumerateKeys hands each name to.
struct Enumeration {
  QVL_EnumerateCallback callback;
  void* userdata;
};

bool forwardName(void* context, const xmlChar* name, bool isSection) {
  const auto& enumeration = *static_cast<Enumeration*>(context);
  return enumeration.callback(enumeration.userdata, name, isSection ? 1 : 0) == 0;
}

}  // namespace

QVL_File* quarvel::loadFile(const char* path, const FileSystem& files) noexcept {
  constexpr const char* kFunction = "QVL_Load";
  return runCall(kFunction, static_cast<QVL_File*>(nullptr), [&]() -> QVL_File* {
    if (!given(path, kFunction, "file")) return nullptr;
    return QVL_File::open(std::make_unique<FileTarget>(path, files)).release();
  });
}

extern "C" {

const char* QVL_GetError(void) { return quarvel::lastFailure(); }

void QVL_ClearError(void) { quarvel::clearLastFailure(); }

#ifdef QVL_SDL3
int QVL_Version(void) { return QVL_VERSION; }

QVL_File* QVL_LoadIO(SDL_IOStream* src, bool closeio) {
  constexpr const char* kFunction = "QVL_LoadIO";
  return runCall(kFunction, static_cast<QVL_File*>(nullptr), [&]() -> QVL_File* {
    if (!given(src, kFunction, "src")) return nullptr;
    // The target owns a stream handed over with closeio: wherever the open
    // fails, destroying the target closes the stream.
    std::unique_ptr<quarvel::IoStreamTarget> target = quarvel::IoStreamTarget::make(src, closeio);
    if (!target) return nullptr;
    if (target->writesOnlyAtEnd()) {
      fail("stream: writes only at its end (opened for appending)");
      return nullptr;
    }
    return QVL_File::open(std::move(target)).release();
  });
}
#else
const SDL_version* QVL_Linked_Version(void) { return &kLinkedVersion; }

QVL_File* QVL_LoadRW(SDL_RWops* src) {
  constexpr const char* kFunction = "QVL_LoadRW";
  return runCall(kFunction, static_cast<QVL_File*>(nullptr), [&]() -> QVL_File* {
    if (!given(src, kFunction, "src")) return nullptr;
    if (quarvel::RwopsTarget::writesOnlyAtEnd(src)) {
      fail("stream: writes only at its end (opened for appending)");
      return nullptr;
    }
    return QVL_File::open(std::make_unique<quarvel::RwopsTarget>(src)).release();
  });
}
#endif

QVL_File* QVL_Load(const char* path) {
  return quarvel::loadFile(path, quarvel::systemFileSystem());
}

void QVL_Free(QVL_File* file) {
  // Destroys the wrappers, then the XML document; a caller's stream is left
  // alone (an SDL3 stream handed over with closeio is closed). A handle
  // inside its own enumeration is freed when that returns.
  if (file && file->releaseWhenIdle()) std::unique_ptr<QVL_File> released(file);
}

int QVL_SetString(QVL_File* file, const xmlChar* key, const xmlChar* value) {
  constexpr const char* kFunction = "QVL_SetString";
  return runCall(kFunction, -1, [&] {
    return usable(file, kFunction) ? storeText(kFunction, file, key, value) : -1;
  });
}

int QVL_SetInteger(QVL_File* file, const xmlChar* key, Sint32 value) {
  constexpr const char* kFunction = "QVL_SetInteger";
  return runCall(kFunction, -1, [&] {
    if (!usable(file, kFunction)) return -1;
    return storeText(kFunction, file, key, BAD_CAST quarvel::formatInteger(value).data());
  });
}

int QVL_SetDouble(QVL_File* file, const xmlChar* key, double value) {
  constexpr const char* kFunction = "QVL_SetDouble";
  return runCall(kFunction, -1, [&] {
    if (!usable(file, kFunction)) return -1;
    return storeText(kFunction, file, key, BAD_CAST quarvel::formatDouble(value).data());
  });
}

xmlChar* QVL_GetString(QVL_File* file, const xmlChar* key) {
  constexpr const char* kFunction = "QVL_GetString";
  return runCall(kFunction, static_cast<xmlChar*>(nullptr), [&]() -> xmlChar* {
    if (!usable(file, kFunction) || !given(key, kFunction, "key")) return nullptr;
    return file->read(key).release();
  });
}

int QVL_GetInteger(QVL_File* file, const xmlChar* key, Sint32* value) {
  return readNumber("QVL_GetInteger", file, key, value, quarvel::parseInteger);
}

int QVL_GetDouble(QVL_File* file, const xmlChar* key, double* value) {
  return readNumber("QVL_GetDouble", file, key, value, quarvel::parseDouble);
}

int QVL_Remove(QVL_File* file, const xmlChar* key) {
  constexpr const char* kFunction = "QVL_Remove";
  return runCall(kFunction, -1, [&] {
    if (!usable(file, kFunction) || !given(key, kFunction, "key")) return -1;
    return file->remove(key) ? 0 : -1;
  });
}

int QVL_Exists(QVL_File* file, const xmlChar* key) {
  constexpr const char* kFunction = "QVL_Exists";
  return runCall(kFunction, -1, [&] {
    if (!usable(file, kFunction) || !given(key, kFunction, "key")) return -1;
    return file->exists(key);
  });
}

int QVL_EnumerateKeys(QVL_File* file, const xmlChar* section, QVL_EnumerateCallback callback,
                      void* userdata) {
  constexpr const char* kFunction = "QVL_EnumerateKeys";
  // A call from inside the handle's own enumeration fails before it starts.
  bool started = false;
  const int result = runCall(kFunction, -1, [&] {
    if (!usable(file, kFunction) || !given(section, kFunction, "section") ||
        !given(callback, kFunction, "callback"))
      return -1;
    started = true;
    Enumeration enumeration{callback, userdata};
    return file->enumerate(section, forwardName, &enumeration);
  });
  // A QVL_Free from the callback waited for this moment.
  if (started && file->freeRequested()) std::unique_ptr<QVL_File> released(file);
  return result;
}

}  // extern "C"

// The exported functions: argument checks in front of the handle, the one
// place where every exception stops, and where each failed call's reason
// becomes the thread's error text (and SDL3's). Each function is defined once
// for every flavour, in the flavour's types below; SDL3's answer bool and take
// char.
#include "quarvel.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "errors/failure.h"
#include "handle/handle.h"
#include "interface/load_file.h"
#include "rules/stored_value.h"
#include "rules/value_text.h"
#include "store/file_target.h"
#include "xml/libxml2_settings.h"
#ifdef QVL_SDL3
#include <SDL3/SDL_error.h>

#include "store/iostream_target.h"
#include "store/storage_target.h"
#else
#include "store/rwops_target.h"
#endif

using quarvel::CallScope;
using quarvel::fail;
using quarvel::FailureScope;

namespace {

// The flavour's types, as the header declares them.
using Status = QVL_Result;
using Text = QVL_Text;
using OwnText = QVL_OwnText;
using Presence = QVL_Answer;
#ifdef QVL_SDL3
constexpr Status kSucceeded = true;
constexpr Status kFailed = false;
#else
constexpr Status kSucceeded = 0;
constexpr Status kFailed = -1;

// The record QVL_Linked_Version hands out; constant, so no call writes it.
constexpr SDL_version kLinkedVersion = {QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_PATCHLEVEL};
#endif

template <typename Character>
const xmlChar* xml(const Character* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

// Every failed call ends here: the reason it noted (or "function failed" when
// it noted none; "out of memory" when an allocation threw) becomes the
// thread's text, and SDL3's error text too, as every SDL3 function's failure
// does.
void endFailedCall(FailureScope& scope, const char* function, bool outOfMemory) noexcept {
  const char* text = nullptr;
  if (outOfMemory) {
    text = scope.publishOutOfMemory();
  } else {
    fail("%s failed", function);  // stands only when the call noted no reason
    text = scope.publish("");
  }
#ifdef QVL_SDL3
  SDL_SetError("%s", text);
#else
  (void)text;
#endif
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

// A text the rules made, handed to the caller in the flavour's allocation.
// Throws std::bad_alloc when SDL cannot copy it.
OwnText handOut(quarvel::XmlText text) {
#ifdef QVL_SDL3
  char* copy = SDL_strdup(reinterpret_cast<const char*>(text.get()));
  if (!copy) throw std::bad_alloc();
  return copy;
#else
  return text.release();
#endif
}

// Stores value under key; formatted: value is the library's own text of a
// number.
template <typename Key>
Status storeText(const char* function, QVL_File* file, Key key, const xmlChar* value,
                 bool formatted = false) {
  return runCall(function, kFailed, [&] {
    if (!usable(file, function) || !given(key, function, "key") || !given(value, function, "value"))
      return kFailed;
    return file->store(xml(key), value, formatted) ? kSucceeded : kFailed;
  });
}

template <typename Key, typename Number, typename Parse>
Status readNumber(const char* function, QVL_File* file, Key key, Number* out,
                  Parse parse) noexcept {
  return runCall(function, kFailed, [&] {
    if (!usable(file, function) || !given(key, function, "key") || !given(out, function, "value"))
      return kFailed;
    const quarvel::XmlText text = file->read(xml(key));
    if (!text) return kFailed;
    *out = parse(text.get());
    return kSucceeded;
  });
}

// A read with a default: *value is fallback unless key holds a text that
// reads as a Stored, which it then is. A missing key succeeds; a refused key
// or text fails, with the reason. Adds nothing to the document.
template <typename Stored, typename Out>
Status readOr(const char* function, QVL_File* file, Text key, Out fallback, Out* value) noexcept {
  if (value) *value = fallback;
  return runCall(function, kFailed, [&] {
    if (!usable(file, function) || !given(key, function, "key") || !given(value, function, "value"))
      return kFailed;
    quarvel::XmlText text;
    if (!file->find(xml(key), text)) return kFailed;
    if (!text) return kSucceeded;
    Stored stored{};
    if (!quarvel::readStored(xml(key), text.get(), stored)) return kFailed;
    *value = static_cast<Out>(stored);
    return kSucceeded;
  });
}

// What QVL_EnumerateKeys hands each name to.
struct Enumeration {
  QVL_EnumerateCallback callback;
  void* userdata;
  bool callbackFailed = false;  // SDL3: it answered SDL_ENUM_FAILURE
};

bool forwardName(void* context, const xmlChar* name, bool isSection) {
  auto& enumeration = *static_cast<Enumeration*>(context);
#ifdef QVL_SDL3
  // Any answer but SDL_ENUM_CONTINUE stops, as in SDL_EnumerateDirectory.
  const SDL_EnumerationResult result =
      enumeration.callback(enumeration.userdata, reinterpret_cast<const char*>(name), isSection);
  enumeration.callbackFailed = result == SDL_ENUM_FAILURE;
  return result == SDL_ENUM_CONTINUE;
#else
  return enumeration.callback(enumeration.userdata, name, isSection ? 1 : 0) == 0;
#endif
}

// Batches and refreshes: a handle's call that takes nothing else.
template <typename Call>
Status onHandle(const char* function, QVL_File* file, Call call) {
  return runCall(function, kFailed, [&] {
    if (!usable(file, function)) return kFailed;
    return call(*file) ? kSucceeded : kFailed;
  });
}

}  // namespace

QVL_File* quarvel::loadFile(const char* path, const FileSystem& files) noexcept {
  constexpr const char* kFunction = "QVL_Load";
  return runCall(kFunction, static_cast<QVL_File*>(nullptr), [&]() -> QVL_File* {
    if (!given(path, kFunction, "file")) return nullptr;
    std::unique_ptr<FileTarget> target = FileTarget::make(path, files);
    return target ? QVL_File::open(std::move(target)).release() : nullptr;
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
    if (!target) throw std::bad_alloc();
    if (target->writesOnlyAtEnd()) {
      fail("stream: writes only at its end (opened for appending)");
      return nullptr;
    }
    return QVL_File::open(std::move(target)).release();
  });
}

QVL_File* QVL_LoadStorage(SDL_Storage* storage, const char* path) {
  constexpr const char* kFunction = "QVL_LoadStorage";
  return runCall(kFunction, static_cast<QVL_File*>(nullptr), [&]() -> QVL_File* {
    if (!given(storage, kFunction, "storage") || !given(path, kFunction, "path")) return nullptr;
    return QVL_File::open(std::make_unique<quarvel::StorageTarget>(storage, path)).release();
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

Status QVL_SetString(QVL_File* file, Text key, Text value) {
  return storeText("QVL_SetString", file, key, xml(value));
}

Status QVL_SetInteger(QVL_File* file, Text key, Sint32 value) {
  return storeText("QVL_SetInteger", file, key, BAD_CAST quarvel::formatInteger(value).data(),
                   true);
}

Status QVL_SetDouble(QVL_File* file, Text key, double value) {
  constexpr const char* kFunction = "QVL_SetDouble";
  try {
    return storeText(kFunction, file, key, BAD_CAST quarvel::formatDouble(value).data(), true);
  } catch (...) {
    // formatDouble throws only std::bad_alloc.
    FailureScope scope;
    endFailedCall(scope, kFunction, true);
    return kFailed;
  }
}

OwnText QVL_GetString(QVL_File* file, Text key) {
  constexpr const char* kFunction = "QVL_GetString";
  return runCall(kFunction, static_cast<OwnText>(nullptr), [&]() -> OwnText {
    if (!usable(file, kFunction) || !given(key, kFunction, "key")) return nullptr;
    quarvel::XmlText text = file->read(xml(key));
    if (!text) return nullptr;
    return handOut(std::move(text));
  });
}

Status QVL_GetInteger(QVL_File* file, Text key, Sint32* value) {
  return readNumber("QVL_GetInteger", file, key, value, quarvel::parseInteger);
}

Status QVL_GetDouble(QVL_File* file, Text key, double* value) {
  return readNumber("QVL_GetDouble", file, key, value, quarvel::parseDouble);
}

Status QVL_SetBoolean(QVL_File* file, Text key, Presence value) {
  return storeText("QVL_SetBoolean", file, key, BAD_CAST quarvel::formatBoolean(value != 0), true);
}

Status QVL_SetInteger64(QVL_File* file, Text key, Sint64 value) {
  return storeText("QVL_SetInteger64", file, key, BAD_CAST quarvel::formatInteger64(value).data(),
                   true);
}

OwnText QVL_ReadString(QVL_File* file, Text key, Text default_value) {
  constexpr const char* kFunction = "QVL_ReadString";
  return runCall(kFunction, static_cast<OwnText>(nullptr), [&]() -> OwnText {
    if (!usable(file, kFunction) || !given(key, kFunction, "key") ||
        !given(default_value, kFunction, "default_value"))
      return nullptr;
    quarvel::XmlText text;
    if (!file->find(xml(key), text)) return nullptr;
    if (!text) {
      text.reset(xmlStrdup(xml(default_value)));
      if (!text) throw std::bad_alloc();
    }
    return handOut(std::move(text));
  });
}

Status QVL_ReadInteger(QVL_File* file, Text key, Sint32 default_value, Sint32* value) {
  return readOr<std::int32_t>("QVL_ReadInteger", file, key, default_value, value);
}

Status QVL_ReadInteger64(QVL_File* file, Text key, Sint64 default_value, Sint64* value) {
  return readOr<std::int64_t>("QVL_ReadInteger64", file, key, default_value, value);
}

Status QVL_ReadDouble(QVL_File* file, Text key, double default_value, double* value) {
  return readOr<double>("QVL_ReadDouble", file, key, default_value, value);
}

Status QVL_ReadBoolean(QVL_File* file, Text key, Presence default_value, Presence* value) {
  // The other flavours' int answers 1 or 0, whatever default it was given.
  return readOr<bool>("QVL_ReadBoolean", file, key, static_cast<Presence>(default_value != 0),
                      value);
}

Status QVL_Remove(QVL_File* file, Text key) {
  constexpr const char* kFunction = "QVL_Remove";
  return runCall(kFunction, kFailed, [&] {
    if (!usable(file, kFunction) || !given(key, kFunction, "key")) return kFailed;
    return file->remove(xml(key)) ? kSucceeded : kFailed;
  });
}

Presence QVL_Exists(QVL_File* file, Text key) {
  constexpr const char* kFunction = "QVL_Exists";
  // -1 for a refused key, which SDL3 answers as false with an error text.
  const int found = runCall(kFunction, -1, [&] {
    if (!usable(file, kFunction) || !given(key, kFunction, "key")) return -1;
    return file->exists(xml(key));
  });
#ifdef QVL_SDL3
  return found == 1;
#else
  return found;
#endif
}

Status QVL_EnumerateKeys(QVL_File* file, Text section, QVL_EnumerateCallback callback,
                         void* userdata) {
  constexpr const char* kFunction = "QVL_EnumerateKeys";
  // A call from inside the handle's own enumeration fails before it starts.
  bool started = false;
  Enumeration enumeration{callback, userdata};
  const Status result = runCall(kFunction, kFailed, [&] {
    if (!usable(file, kFunction) || !given(section, kFunction, "section") ||
        !given(callback, kFunction, "callback"))
      return kFailed;
    started = true;
    return file->enumerate(xml(section), forwardName, &enumeration) == 0 ? kSucceeded : kFailed;
  });
  // A QVL_Free from the callback waited for this moment.
  if (started && file->freeRequested()) std::unique_ptr<QVL_File> released(file);
  if (!enumeration.callbackFailed) return result;
  // SDL's error text stays what the callback left, as SDL_EnumerateDirectory
  // leaves it; the library's own text says who stopped.
  FailureScope scope;
  scope.publish("QVL_EnumerateKeys: the callback answered SDL_ENUM_FAILURE");
  return kFailed;
}

Status QVL_BeginBatch(QVL_File* file) {
  return onHandle("QVL_BeginBatch", file, [](QVL_File& handle) { return handle.beginBatch(); });
}

Status QVL_CommitBatch(QVL_File* file) {
  return onHandle("QVL_CommitBatch", file, [](QVL_File& handle) { return handle.commitBatch(); });
}

Status QVL_DiscardBatch(QVL_File* file) {
  return onHandle("QVL_DiscardBatch", file, [](QVL_File& handle) { return handle.discardBatch(); });
}

Status QVL_Refresh(QVL_File* file) {
  return onHandle("QVL_Refresh", file, [](QVL_File& handle) { return handle.refresh(); });
}

}  // extern "C"

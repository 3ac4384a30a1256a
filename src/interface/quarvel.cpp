// The exported functions: argument checks in front of the handle, and the one
// place where every exception stops. Each function is defined once for every
// flavour, in the flavour's types below; SDL3's answer bool and take char.
#include "quarvel.h"

#include <memory>
#include <new>
#include <utility>

#include "errors/failure.h"
#include "rules/handle.h"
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
using quarvel::FailureScope;

namespace {

#ifdef QVL_SDL3
using Status = bool;  // what the setters, the number getters and the listing answer
using Text = const char*;
using OwnText = char*;  // freed with SDL_free
using Presence = bool;  // QVL_Exists's answer
constexpr Status kSucceeded = true;
constexpr Status kFailed = false;
constexpr Presence kPresent = true;
constexpr Presence kAbsent = false;
constexpr Presence kRefused = false;
#else
using Status = int;
using Text = const xmlChar*;
using OwnText = xmlChar*;  // freed with xmlFree
using Presence = int;
constexpr Status kSucceeded = 0;
constexpr Status kFailed = -1;
constexpr Presence kPresent = 1;
constexpr Presence kAbsent = 0;
constexpr Presence kRefused = -1;

// The record QVL_Linked_Version hands out; constant, so no call writes it.
constexpr SDL_version kLinkedVersion = {QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_PATCHLEVEL};
#endif

const xmlChar* xml(Text text) { return reinterpret_cast<const xmlChar*>(text); }

// Where every failure of an exported call ends: the text the call published
// becomes SDL3's error text too, as every SDL3 function's failure does.
void announce(const char* text) noexcept {
#ifdef QVL_SDL3
  SDL_SetError("%s", text);
#else
  (void)text;
#endif
}

// The call fails: the reason it noted, or fallback.
Status failed(FailureScope& failure, const char* fallback) noexcept {
  announce(failure.publish(fallback));
  return kFailed;
}

Status failedForMemory(FailureScope& failure) noexcept {
  announce(failure.publishOutOfMemory());
  return kFailed;
}

// A text the rules made, handed to the caller in the flavour's allocation;
// null when memory runs out.
OwnText handOut(quarvel::XmlText text) {
#ifdef QVL_SDL3
  return SDL_strdup(reinterpret_cast<const char*>(text.get()));
#else
  return text.release();
#endif
}

// Opens a handle on the target makeTarget gives.
template <typename MakeTarget>
QVL_File* openHandle(FailureScope& failure, MakeTarget makeTarget, const char* fallback) noexcept {
  try {
    CallScope scope;
    std::unique_ptr<QVL_File> file = QVL_File::open(makeTarget());
    if (file) return file.release();
    failed(failure, fallback);
  } catch (const std::bad_alloc&) {
    failedForMemory(failure);
  } catch (...) {
    failed(failure, fallback);
  }
  return nullptr;
}

Status storeText(FailureScope& failure, QVL_File* file, Text key, const xmlChar* value,
                 const char* fallback) noexcept {
  try {
    CallScope scope;
    return file->store(xml(key), value) ? kSucceeded : failed(failure, fallback);
  } catch (const std::bad_alloc&) {
    return failedForMemory(failure);
  } catch (...) {
    return failed(failure, fallback);
  }
}

// nullFallback and fallback: the texts of a NULL argument and of a refusal.
template <typename Number, typename Parse>
Status readNumber(QVL_File* file, Text key, Number* out, Parse parse, const char* nullFallback,
                  const char* fallback) noexcept {
  FailureScope failure;
  if (!file || !out || !key) return failed(failure, nullFallback);
  try {
    CallScope scope;
    const quarvel::XmlText text = file->read(xml(key));
    if (!text) return failed(failure, fallback);
    *out = parse(text.get());
    return kSucceeded;
  } catch (const std::bad_alloc&) {
    return failedForMemory(failure);
  } catch (...) {
    return failed(failure, fallback);
  }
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

}  // namespace

extern "C" {

#ifdef QVL_SDL3
int QVL_Version(void) { return QVL_VERSION; }

QVL_File* QVL_LoadIO(SDL_IOStream* src, bool closeio) {
  FailureScope failure;
  if (!src) {
    failed(failure, "QVL_LoadIO: the stream is NULL");
    return nullptr;
  }
  // The target owns a stream handed over with closeio: wherever the open
  // fails, destroying the target closes the stream.
  std::unique_ptr<quarvel::IoStreamTarget> target = quarvel::IoStreamTarget::make(src, closeio);
  if (!target) {
    failedForMemory(failure);
    return nullptr;
  }
  if (target->writesOnlyAtEnd()) {
    failed(failure, "QVL_LoadIO: the stream writes only at its end (opened for appending)");
    return nullptr;
  }
  return openHandle(
      failure, [&] { return std::move(target); },
      "QVL_LoadIO: the stream cannot be read or holds no well-formed document");
}

QVL_File* QVL_LoadStorage(SDL_Storage* storage, const char* path) {
  FailureScope failure;
  if (!storage || !path) {
    failed(failure, "QVL_LoadStorage: the storage or the path is NULL");
    return nullptr;
  }
  return openHandle(
      failure, [&] { return std::make_unique<quarvel::StorageTarget>(storage, path); },
      "QVL_LoadStorage: the file cannot be read or holds no well-formed document");
}
#else
const SDL_version* QVL_Linked_Version(void) { return &kLinkedVersion; }

QVL_File* QVL_LoadRW(SDL_RWops* src) {
  FailureScope failure;
  if (!src) {
    failed(failure, "QVL_LoadRW: the stream is NULL");
    return nullptr;
  }
  if (quarvel::RwopsTarget::writesOnlyAtEnd(src)) {
    failed(failure, "QVL_LoadRW: the stream writes only at its end (opened for appending)");
    return nullptr;
  }
  return openHandle(
      failure, [&] { return std::make_unique<quarvel::RwopsTarget>(src); },
      "QVL_LoadRW: the stream cannot be read or holds no well-formed document");
}
#endif

QVL_File* QVL_Load(const char* path) {
  FailureScope failure;
  if (!path) {
    failed(failure, "QVL_Load: the path is NULL");
    return nullptr;
  }
  return openHandle(
      failure, [&] { return std::make_unique<quarvel::FileTarget>(path); },
      "QVL_Load: the file cannot be read or holds no well-formed document");
}

void QVL_Free(QVL_File* file) {
  // Destroys the wrappers, then the XML document; a caller's stream is left
  // alone (an SDL3 stream handed over with closeio is closed). A handle
  // inside its own enumeration is freed when that returns.
  if (file && file->releaseWhenIdle()) std::unique_ptr<QVL_File> released(file);
}

Status QVL_SetString(QVL_File* file, Text key, Text value) {
  FailureScope failure;
  if (!file || !key || !value) return failed(failure, "QVL_SetString: an argument is NULL");
  return storeText(failure, file, key, xml(value),
                   "QVL_SetString: the key or value cannot be stored, or the save failed");
}

Status QVL_SetInteger(QVL_File* file, Text key, Sint32 value) {
  FailureScope failure;
  if (!file || !key) return failed(failure, "QVL_SetInteger: an argument is NULL");
  return storeText(failure, file, key, BAD_CAST quarvel::formatInteger(value).data(),
                   "QVL_SetInteger: the key cannot be stored, or the save failed");
}

Status QVL_SetDouble(QVL_File* file, Text key, double value) {
  FailureScope failure;
  if (!file || !key) return failed(failure, "QVL_SetDouble: an argument is NULL");
  try {
    return storeText(failure, file, key, BAD_CAST quarvel::formatDouble(value).data(),
                     "QVL_SetDouble: the key cannot be stored, or the save failed");
  } catch (...) {
    return failedForMemory(failure);  // formatDouble throws only bad_alloc
  }
}

OwnText QVL_GetString(QVL_File* file, Text key) {
  FailureScope failure;
  const char* const fallback = "QVL_GetString: the key cannot be stored";
  if (!file || !key) {
    failed(failure, "QVL_GetString: an argument is NULL");
    return nullptr;
  }
  try {
    CallScope scope;
    quarvel::XmlText text = file->read(xml(key));
    if (!text) {
      failed(failure, fallback);
      return nullptr;
    }
    OwnText out = handOut(std::move(text));
    if (!out) failedForMemory(failure);
    return out;
  } catch (const std::bad_alloc&) {
    failedForMemory(failure);
  } catch (...) {
    failed(failure, fallback);
  }
  return nullptr;
}

Status QVL_GetInteger(QVL_File* file, Text key, Sint32* value) {
  return readNumber(file, key, value, quarvel::parseInteger, "QVL_GetInteger: an argument is NULL",
                    "QVL_GetInteger: the key cannot be stored");
}

Status QVL_GetDouble(QVL_File* file, Text key, double* value) {
  return readNumber(file, key, value, quarvel::parseDouble, "QVL_GetDouble: an argument is NULL",
                    "QVL_GetDouble: the key cannot be stored");
}

Status QVL_Remove(QVL_File* file, Text key) {
  FailureScope failure;
  const char* const fallback = "QVL_Remove: the key cannot be stored, or the save failed";
  if (!file || !key) return failed(failure, "QVL_Remove: an argument is NULL");
  try {
    CallScope scope;
    return file->remove(xml(key)) ? kSucceeded : failed(failure, fallback);
  } catch (const std::bad_alloc&) {
    return failedForMemory(failure);
  } catch (...) {
    return failed(failure, fallback);
  }
}

Presence QVL_Exists(QVL_File* file, Text key) {
  FailureScope failure;
  const char* const fallback = "QVL_Exists: the key cannot be stored";
  if (!file || !key) {
    failed(failure, "QVL_Exists: an argument is NULL");
    return kRefused;
  }
  try {
    CallScope scope;
    const int found = file->exists(xml(key));
    if (found >= 0) return found == 1 ? kPresent : kAbsent;
    failed(failure, fallback);
  } catch (const std::bad_alloc&) {
    failedForMemory(failure);
  } catch (...) {
    failed(failure, fallback);
  }
  return kRefused;
}

Status QVL_EnumerateKeys(QVL_File* file, Text section, QVL_EnumerateCallback callback,
                         void* userdata) {
  FailureScope failure;
  const char* const fallback = "QVL_EnumerateKeys: the section key cannot be stored";
  if (!file || !section || !callback)
    return failed(failure, "QVL_EnumerateKeys: an argument is NULL");
  // A call from inside the handle's own enumeration fails before it starts.
  if (file->busy())
    return failed(failure, "QVL_EnumerateKeys: the handle is inside its own listing");
  Enumeration enumeration{callback, userdata};
  Status result = kFailed;
  try {
    CallScope scope;
    result =
        file->enumerate(xml(section), forwardName, &enumeration) == 0
            ? kSucceeded
            : failed(failure, "QVL_EnumerateKeys: no such section, or the key cannot be stored");
  } catch (const std::bad_alloc&) {
    result = failedForMemory(failure);
  } catch (...) {
    result = failed(failure, fallback);
  }
  if (enumeration.callbackFailed) {
    // SDL's error text stays what the callback left, as SDL_EnumerateDirectory
    // leaves it; the library's own text says who stopped.
    failure.publish("QVL_EnumerateKeys: the callback answered SDL_ENUM_FAILURE");
    result = kFailed;
  }
  // A QVL_Free from the callback waited for this moment.
  if (file->freeRequested()) std::unique_ptr<QVL_File> released(file);
  return result;
}

}  // extern "C"

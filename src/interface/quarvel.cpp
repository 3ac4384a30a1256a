// The exported functions: argument checks in front of the handle, and the one
// place where every exception stops.
#include "quarvel.h"

#include <memory>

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

namespace {

#ifndef QVL_SDL3
// The record QVL_Linked_Version hands out; constant, so no call writes it.
constexpr SDL_version kLinkedVersion = {QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_PATCHLEVEL};
#endif

int storeText(QVL_File* file, const xmlChar* key, const xmlChar* value) noexcept {
  if (!file || !key || !value) return -1;
  try {
    CallScope scope;
    return file->store(key, value) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

template <typename Number, typename Parse>
int readNumber(QVL_File* file, const xmlChar* key, Number* out, Parse parse) noexcept {
  if (!file || !out || !key) return -1;
  try {
    CallScope scope;
    const quarvel::XmlText text = file->read(key);
    if (!text) return -1;
    *out = parse(text.get());
    return 0;
  } catch (...) {
    return -1;
  }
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
  if (!path) return nullptr;
  try {
    CallScope scope;
    return QVL_File::open(std::make_unique<FileTarget>(path, files)).release();
  } catch (...) {
    return nullptr;
  }
}

extern "C" {

#ifdef QVL_SDL3
int QVL_Version(void) { return QVL_VERSION; }

QVL_File* QVL_LoadIO(SDL_IOStream* src, bool closeio) {
  if (!src) return nullptr;
  // The target owns a stream handed over with closeio: wherever the open
  // fails, destroying the target closes the stream.
  std::unique_ptr<quarvel::IoStreamTarget> target = quarvel::IoStreamTarget::make(src, closeio);
  if (!target || target->writesOnlyAtEnd()) return nullptr;
  try {
    CallScope scope;
    return QVL_File::open(std::move(target)).release();
  } catch (...) {
    return nullptr;
  }
}
#else
const SDL_version* QVL_Linked_Version(void) { return &kLinkedVersion; }

QVL_File* QVL_LoadRW(SDL_RWops* src) {
  if (!src || quarvel::RwopsTarget::writesOnlyAtEnd(src)) return nullptr;
  try {
    CallScope scope;
    return QVL_File::open(std::make_unique<quarvel::RwopsTarget>(src)).release();
  } catch (...) {
    return nullptr;
  }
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
  return storeText(file, key, value);
}

int QVL_SetInteger(QVL_File* file, const xmlChar* key, Sint32 value) {
  if (!file) return -1;
  return storeText(file, key, BAD_CAST quarvel::formatInteger(value).data());
}

int QVL_SetDouble(QVL_File* file, const xmlChar* key, double value) {
  if (!file) return -1;
  try {
    return storeText(file, key, BAD_CAST quarvel::formatDouble(value).data());
  } catch (...) {
    return -1;
  }
}

xmlChar* QVL_GetString(QVL_File* file, const xmlChar* key) {
  if (!file || !key) return nullptr;
  try {
    CallScope scope;
    return file->read(key).release();
  } catch (...) {
    return nullptr;
  }
}

int QVL_GetInteger(QVL_File* file, const xmlChar* key, Sint32* value) {
  return readNumber(file, key, value, quarvel::parseInteger);
}

int QVL_GetDouble(QVL_File* file, const xmlChar* key, double* value) {
  return readNumber(file, key, value, quarvel::parseDouble);
}

int QVL_Remove(QVL_File* file, const xmlChar* key) {
  if (!file || !key) return -1;
  try {
    CallScope scope;
    return file->remove(key) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

int QVL_Exists(QVL_File* file, const xmlChar* key) {
  if (!file || !key) return -1;
  try {
    CallScope scope;
    return file->exists(key);
  } catch (...) {
    return -1;
  }
}

int QVL_EnumerateKeys(QVL_File* file, const xmlChar* section, QVL_EnumerateCallback callback,
                      void* userdata) {
  // A call from inside the handle's own enumeration fails before it starts.
  if (!file || !section || !callback || file->busy()) return -1;
  int result = -1;
  try {
    CallScope scope;
    Enumeration enumeration{callback, userdata};
    result = file->enumerate(section, forwardName, &enumeration);
  } catch (...) {
    result = -1;
  }
  // A QVL_Free from the callback waited for this moment.
  if (file->freeRequested()) std::unique_ptr<QVL_File> released(file);
  return result;
}

}  // extern "C"

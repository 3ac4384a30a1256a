// Small conveniences shared by the tests.
#ifndef QUARVEL_TESTS_HELPERS_H
#define QUARVEL_TESTS_HELPERS_H

#include <clocale>
#include <memory>
#include <optional>
#include <string>

#include "quarvel.h"
#include "sdl_names.h"
#include "settings_documents.h"
#ifdef QVL_SDL3
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_thread.h>
#endif

struct FileCloser {
  void operator()(QVL_File* file) const { QVL_Free(file); }
};
using FilePtr = std::unique_ptr<QVL_File, FileCloser>;

inline FilePtr open(SDL_RWops* rw) { return FilePtr(QVL_LoadRW(rw)); }

// Whether the linked library reports the version of the header:
// QVL_Linked_Version's record, or QVL_Version's number for SDL3.
inline bool linkedVersionIsTheHeaders() {
#ifdef QVL_SDL3
  return QVL_Version() == QVL_VERSION;
#else
  const SDL_version* version = QVL_Linked_Version();
  return version->major == QVL_MAJOR_VERSION && version->minor == QVL_MINOR_VERSION &&
         version->patch == QVL_PATCHLEVEL;
#endif
}

// What a program does before it starts threads that call SDL3: SDL_Init (no
// subsystem is needed) makes the per-thread storage behind SDL_SetError, which
// threads that set their first error at the same moment otherwise race to
// make, and one of them may then find SDL_GetError empty.
inline void startSdl() {
#ifdef QVL_SDL3
  SDL_Init(0);
#endif
}

// What a thread the tests start does before it ends: SDL3 keeps the text of
// SDL_SetError in each thread until SDL_CleanupTLS frees it.
inline void endThread() {
#ifdef QVL_SDL3
  SDL_CleanupTLS();
#endif
}

// Sets the process locale to one whose decimal separator is a comma, as a
// program in such a country runs; the name chosen, or null when none is
// installed (scripts/test.sh generates de_DE.UTF-8; Windows has its own).
inline const char* setCommaLocale() {
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de-DE", "German_Germany.1252"}) {
    if (std::setlocale(LC_ALL, name)) return name;
  }
  return nullptr;
}

inline const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const xmlChar* x(const std::string& text) { return x(text.c_str()); }

// QVL_GetString as a std::string, nullopt for null.
inline std::optional<std::string> getString(QVL_File* file, const std::string& key) {
  xmlChar* text = QVL_GetString(file, x(key));
  if (!text) return std::nullopt;
  std::string copy(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return copy;
}

#endif

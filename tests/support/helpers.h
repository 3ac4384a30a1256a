// Small conveniences shared by the tests.
#ifndef QUARVEL_TESTS_HELPERS_H
#define QUARVEL_TESTS_HELPERS_H

#include <memory>
#include <optional>
#include <string>

#include "quarvel.h"

// The declaration libxml2's formatted serializer writes for a new document.
inline const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct FileCloser {
  void operator()(QVL_File* file) const { QVL_Free(file); }
};
using FilePtr = std::unique_ptr<QVL_File, FileCloser>;

inline FilePtr open(SDL_RWops* rw) { return FilePtr(QVL_LoadRW(rw)); }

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

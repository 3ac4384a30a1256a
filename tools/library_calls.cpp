/*
 * Gives callers one set of functions over the configuration library's C calls, whichever SDL
 * generation the build uses. A compile-time switch picks the key type, the way text is freed and
 * the test for success, and most wrappers are written once against those. Strings go in as
 * borrowed pointers, and results come back as a bool, an optional or a Presence. An exception from
 * a visitor is carried past the library's C frames and thrown again in enumerate.
 */
#include "library_calls.h"

#include <exception>
#include <memory>

namespace library {

namespace {

#ifdef QVL_SDL3
using Key = const char*;
using OwnText = char;
void freeText(char* text) { SDL_free(text); }
bool succeeded(bool result) { return result; }
#else
using Key = const xmlChar*;
using OwnText = xmlChar;
void freeText(xmlChar* text) { xmlFree(text); }
// Zero means success here, the reverse of the SDL3 branch, so a raw result tested as a bool would
// read backwards.
bool succeeded(int result) { return result == 0; }
#endif

// Borrows the string's buffer, so the result lasts only while value lives unchanged. A NUL inside
// value ends the key early: "a\0b" arrives as "a".
Key text(const std::string& value) { return reinterpret_cast<Key>(value.c_str()); }

struct TextFree {
  void operator()(OwnText* owned) const { freeText(owned); }
};

// What an enumeration hands its callback: the visitor, and what it threw.
struct Listing {
  // A reference is enough because enumerate keeps the listing on its stack until the library's
  // call returns.
  const NameVisitor& visit;
  std::exception_ptr thrown;
};

// True to go on; false once visit threw, which the library must not see.
bool visitName(void* userdata, const char* name, bool isSection) noexcept {
  Listing& listing = *static_cast<Listing*>(userdata);
  try {
    listing.visit(name, isSection);
    return true;
  } catch (...) {
    listing.thrown = std::current_exception();
    return false;
  }
}

#ifdef QVL_SDL3
SDL_EnumerationResult QVL_CALL forwardName(void* userdata, const char* name, bool isSection) {
  // Both results end a listing without reporting an error of the library's; the exception itself
  // travels in the Listing.
  return visitName(userdata, name, isSection) ? SDL_ENUM_CONTINUE : SDL_ENUM_SUCCESS;
}
#else
int QVL_CALL forwardName(void* userdata, const xmlChar* name, int isSection) {
  return visitName(userdata, reinterpret_cast<const char*>(name), isSection != 0) ? 0 : 1;
}
#endif

}  // namespace

bool setString(QVL_File* file, const std::string& key, const std::string& value) {
  return succeeded(QVL_SetString(file, text(key), text(value)));
}

bool setInteger(QVL_File* file, const std::string& key, std::int32_t value) {
  return succeeded(QVL_SetInteger(file, text(key), value));
}

bool setDouble(QVL_File* file, const std::string& key, double value) {
  return succeeded(QVL_SetDouble(file, text(key), value));
}

bool setInteger64(QVL_File* file, const std::string& key, std::int64_t value) {
  return succeeded(QVL_SetInteger64(file, text(key), value));
}

bool setBoolean(QVL_File* file, const std::string& key, bool value) {
  return succeeded(QVL_SetBoolean(file, text(key), value));
}

bool readInteger(QVL_File* file, const std::string& key, std::int32_t& value) {
  // The caller's value serves as the default, and a separate variable takes the result, so a
  // failed read leaves value untouched.
  Sint32 read = value;
  if (!succeeded(QVL_ReadInteger(file, text(key), value, &read))) return false;
  value = read;
  return true;
}

bool readInteger64(QVL_File* file, const std::string& key, std::int64_t& value) {
  Sint64 read = value;
  if (!succeeded(QVL_ReadInteger64(file, text(key), value, &read))) return false;
  value = read;
  return true;
}

bool readDouble(QVL_File* file, const std::string& key, double& value) {
  double read = value;
  if (!succeeded(QVL_ReadDouble(file, text(key), value, &read))) return false;
  value = read;
  return true;
}

bool readBoolean(QVL_File* file, const std::string& key, bool& value) {
  QVL_Answer read = value;
  if (!succeeded(QVL_ReadBoolean(file, text(key), value, &read))) return false;
  value = read != 0;
  return true;
}

bool remove(QVL_File* file, const std::string& key) {
  return succeeded(QVL_Remove(file, text(key)));
}

bool beginBatch(QVL_File* file) { return succeeded(QVL_BeginBatch(file)); }

bool commitBatch(QVL_File* file) { return succeeded(QVL_CommitBatch(file)); }

std::optional<std::string> getString(QVL_File* file, const std::string& key) {
  // Frees the library's text on every path, even if copying it throws. An empty text still gives a
  // string; only null gives nullopt.
  const std::unique_ptr<OwnText, TextFree> value(QVL_GetString(file, text(key)));
  if (!value) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(value.get()));
}

Presence exists(QVL_File* file, const std::string& key) {
#ifdef QVL_SDL3
  // A refused key answers false as an absent one does, but leaves a text.
  QVL_ClearError();
  // The error text must be cleared before this call, or one left by an earlier failure would make
  // an absent key look refused.
  if (QVL_Exists(file, text(key))) return Presence::found;
  return *QVL_GetError() ? Presence::refused : Presence::absent;
#else
  const int found = QVL_Exists(file, text(key));
  return found < 0 ? Presence::refused : found == 1 ? Presence::found : Presence::absent;
#endif
}

bool enumerate(QVL_File* file, const std::string& section, const NameVisitor& visit) {
  Listing listing{visit, nullptr};
  const bool listed = succeeded(QVL_EnumerateKeys(file, text(section), forwardName, &listing));
  // Comes before the return because a listing cut short by a throw has no result worth reporting.
  if (listing.thrown) std::rethrow_exception(listing.thrown);
  return listed;
}

std::string version() {
#ifdef QVL_SDL3
  const int linked = QVL_Version();
  // The number packs three decimal digits each for minor and micro: 1002003 gives 1, 2 and 3.
  const int major = SDL_VERSIONNUM_MAJOR(linked);
  const int minor = SDL_VERSIONNUM_MINOR(linked);
  const int micro = SDL_VERSIONNUM_MICRO(linked);
#else
  const SDL_version* linked = QVL_Linked_Version();
  const int major = linked->major;
  const int minor = linked->minor;
  const int micro = linked->patch;
#endif
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

}  // namespace library

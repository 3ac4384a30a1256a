// The library calls the tool makes, over std::string, in the flavour it is
// built for: SDL 1.2 and SDL 2's (0 or -1, xmlChar texts freed with xmlFree)
// or SDL3's (bool, char texts freed with SDL_free). After a false, an empty
// text or Presence::refused, QVL_GetError says why.
#ifndef QUARVEL_TOOLS_LIBRARY_CALLS_H
#define QUARVEL_TOOLS_LIBRARY_CALLS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "quarvel.h"

namespace library {

bool setString(QVL_File* file, const std::string& key, const std::string& value);
bool setInteger(QVL_File* file, const std::string& key, std::int32_t value);
bool setDouble(QVL_File* file, const std::string& key, double value);
bool setInteger64(QVL_File* file, const std::string& key, std::int64_t value);
bool setBoolean(QVL_File* file, const std::string& key, bool value);
bool remove(QVL_File* file, const std::string& key);

// A batch: the changes between the two calls are saved at the commit, all or
// none.
bool beginBatch(QVL_File* file);
bool commitBatch(QVL_File* file);

// The reads with a default: false when the stored text is not of the type
// (or the key is refused); value is then left as it was.
bool readInteger(QVL_File* file, const std::string& key, std::int32_t& value);
bool readInteger64(QVL_File* file, const std::string& key, std::int64_t& value);
bool readDouble(QVL_File* file, const std::string& key, double& value);
bool readBoolean(QVL_File* file, const std::string& key, bool& value);

// The text under key; none when the library could not read it.
std::optional<std::string> getString(QVL_File* file, const std::string& key);

// What a read of a key would find: something, nothing, or a key the library
// refuses.
enum class Presence { found, absent, refused };
Presence exists(QVL_File* file, const std::string& key);

// Calls visit with each name directly under section and whether it is a
// section, in the library's order. An exception from visit stops the listing
// and is thrown again once the library has returned.
using NameVisitor = std::function<void(const char* name, bool isSection)>;
bool enumerate(QVL_File* file, const std::string& section, const NameVisitor& visit);

// The linked library's version: "major.minor.patch".
std::string version();

}  // namespace library

#endif

// QVL_Load with the file system that makes its system calls handed in: the
// library passes its system's, tests one that fails any call they choose.
// Not exported; tests reach it through the internal static library.
#ifndef QUARVEL_INTERFACE_LOAD_FILE_H
#define QUARVEL_INTERFACE_LOAD_FILE_H

#include "os/file_system.h"
#include "quarvel.h"

namespace quarvel {

// As QVL_Load; files outlives the handle.
QVL_File* loadFile(const char* path, const FileSystem& files) noexcept;

}  // namespace quarvel

#endif

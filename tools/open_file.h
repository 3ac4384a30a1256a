// Opening a file to read without blocking on a FIFO or device, on each
// system; the versions stand side by side in open_file.cpp.
#ifndef QUARVEL_TOOLS_OPEN_FILE_H
#define QUARVEL_TOOLS_OPEN_FILE_H

#include <string>

// A descriptor open for reading path (UTF-8), or -1 with errno set.
int openForReading(const std::string& path);

// Closes a descriptor from openForReading that no FILE took over.
void closeDescriptor(int fd);

#endif

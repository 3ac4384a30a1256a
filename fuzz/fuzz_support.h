// Checks shared by the fuzz targets. A failed check aborts, which libFuzzer
// reports as a crash with the input that caused it.
#ifndef QUARVEL_FUZZ_SUPPORT_H
#define QUARVEL_FUZZ_SUPPORT_H

#include <string>

#include "quarvel.h"

// Aborts with a message unless ok.
void require(bool ok, const char* what);

// The stream holds one well-formed document, then only blanks (up to the
// first NUL, which ends the content).
void requireOneDocument(const std::string& bytes);

// A handle opened on a copy of bytes reads value under key.
void requireReadsBack(const std::string& bytes, const std::string& key, const std::string& value);

#endif

// Numbers read in the "C" locale whatever locale the process or thread has,
// through each system's locale-taking calls: c_numbers_posix.cpp and
// c_numbers_windows.cpp.
#ifndef QUARVEL_OS_C_NUMBERS_H
#define QUARVEL_OS_C_NUMBERS_H

namespace quarvel {

// strtoll(text, nullptr, 10) in the "C" locale: saturated at the limits of
// long long, 0 when there is no number.
long long parseLongLongInC(const char* text);

// strtod(text, nullptr) in the "C" locale.
double parseDoubleInC(const char* text);

}  // namespace quarvel

#endif

// Numbers read in the "C" locale whatever locale the process or thread has,
// through each system's locale-taking calls (side by side in c_numbers.cpp).
#ifndef QUARVEL_RULES_C_NUMBERS_H
#define QUARVEL_RULES_C_NUMBERS_H

namespace quarvel {

// strtoll(text, nullptr, 10) in the "C" locale: saturated at the limits of
// long long, 0 when there is no number.
long long parseLongLongInC(const char* text);

// strtod(text, nullptr) in the "C" locale.
double parseDoubleInC(const char* text);

}  // namespace quarvel

#endif

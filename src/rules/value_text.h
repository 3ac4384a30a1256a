// Values as the text stored in the document: numbers to and from text, the same
// in every locale, and the check that a text reads back unchanged.
#ifndef QUARVEL_RULES_VALUE_TEXT_H
#define QUARVEL_RULES_VALUE_TEXT_H

#include <libxml/xmlstring.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarvel {

// Room for the longest number text, NUL included.
using NumberText = std::array<char, 32>;

// Decimal text, as "%d" writes it in the "C" locale.
NumberText formatInteger(std::int32_t value);

// Exponent form as "%le" writes it in the "C" locale, with as many more digits
// after the point (up to 16) as it takes to read back the same double.
NumberText formatDouble(double value);

// The numeric prefix of text read as atoi and atof do in the "C" locale:
// leading blanks and a sign accepted, 0 when there is no number. Integers out
// of range saturate at the 32-bit limits.
std::int32_t parseInteger(const xmlChar* text);
double parseDouble(const xmlChar* text);

// Decimal text of a 64-bit integer.
NumberText formatInteger64(std::int64_t value);

// "true" or "false".
const char* formatBoolean(bool value);

// What a strict read of a stored text found.
enum class Strict { read, malformed, outOfRange };

// Strict reads of a whole stored text, which take no prefix, no blanks and no
// other forms than these, in every locale: integers -?[0-9]+ within the type's
// range; doubles as formatDouble writes them ("inf", "-inf", "nan", "-nan"
// included) and plain decimal forms -?[0-9]+(.[0-9]+)?([eE][+-]?[0-9]+)?,
// out of range when they overflow or a nonzero number reads as zero; booleans
// "true", "false", "1" and "0". value is set only when the text is read.
Strict readInteger(std::string_view text, std::int32_t& value);
Strict readInteger64(std::string_view text, std::int64_t& value);
Strict readDouble(std::string_view text, double& value);
Strict readBoolean(std::string_view text, bool& value);

// Where text stops being UTF-8 made only of characters XML 1.0 allows, which
// is what reads back from the stored document exactly as given: the offset of
// the first byte that does not fit, or npos when none.
std::size_t unstorableAt(const xmlChar* text);

}  // namespace quarvel

#endif

#pragma once
// The value forms of the object stream, as pure functions over text.
#include "platform/date_time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow {

// A 32-bit integer: optional leading spaces, an optional sign and decimal
// digits. False for anything else, and for a number outside 32 bits.
bool ParseStreamInteger(std::string_view text, int32_t& value);

// The same parse with a default for text that is not a number.
int32_t StreamIntegerOr(std::string_view text, int32_t fallback);

// A 64-bit integer written as a fixed-point number without fraction digits
// (18 significant digits; larger magnitudes fall back to exponent form).
std::string FormatStreamInt64(int64_t value);
// Read as a floating-point number rounded to the nearest integer (ties to
// even) and clamped to 64 bits; whole numbers in range are taken exactly.
// False when the text is not a finite number.
bool ParseStreamInt64(std::string_view text, int64_t& value);

// A date as the short date text of the current locale (always with a
// four-digit year); the time of day is not kept.
std::string FormatStreamDate(TDateTime value);
// False when the text is not a date in that form.
bool ParseStreamDate(std::string_view text, TDateTime& value);

}  // namespace quarrow

// Shortest round-trip printing of floats: the fewest significant digits that
// read back as the same value, in plain notation for moderate magnitudes and
// exponent notation beyond them.
#pragma once

#include <string>

#include "core/json/error.h"

namespace quarnel::core::json {

// Appends the text of a finite value; non-finite values are the caller's
// concern (they are written as null).
void append_float(std::string& out, double value, FloatStyle style);
void append_float(std::string& out, float value, FloatStyle style);

}  // namespace quarnel::core::json

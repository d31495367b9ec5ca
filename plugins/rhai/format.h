// How values read as text (the language's to_string and to_debug), compare
// and order. Nested values are walked to a fixed depth only, and the text is
// cut once it passes the caller's byte limit, so neither a deep nor a huge
// value can exhaust the stack or the memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

// Containers nested deeper than this are written "..." and not compared.
inline constexpr int kMaxValueNesting = 256;

// Appends the display text: a string as it is, a character as itself, unit
// as nothing, a float in the language's form (1.0, 0.5, 1e20), containers
// with their elements in debug form. Returns false when the text passed
// `limit` bytes (it is then cut there).
bool append_display(std::string& out, const Value& value, std::size_t limit = SIZE_MAX);
// The debug form: strings and characters quoted and escaped, unit as "()".
bool append_debug(std::string& out, const Value& value, std::size_t limit = SIZE_MAX);
std::string display(const Value& value);
std::string debug(const Value& value);

void append_float(std::string& out, double value);
void append_quoted_string(std::string& out, std::string_view text);

// Equality as the == operator sees it: integers and floats compare by value,
// other different types are unequal, containers element by element. Throws
// a run error for values nested deeper than kMaxValueNesting.
bool values_equal(const Value& a, const Value& b);

}  // namespace quarnel::plugins::rhai

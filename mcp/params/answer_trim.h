// Shrinking a JSON answer before it reaches the assistant, in place: null
// object members go, long strings are cut to a number of characters, and
// long arrays are cut to their first elements with a count beside them.
#pragma once

#include <cstddef>
#include <string>

#include "core/json/value.h"

namespace quarnel::mcp {

// Removes every object member whose value is null (array elements stay) and
// cuts every string longer than `limit` characters (code points) to its
// first `limit` followed by "…" (U+2026), all the way down.
void trim_answer(core::json::Value& value, std::size_t limit);

// Cuts every array that is an object member and longer than `limit`
// elements, at any depth, to its first `limit`; the object holding it gains
// "<key>_total" (the length before the cut) after its other members, or in
// place of a member of that name. Arrays inside arrays keep every element.
void cap_arrays(core::json::Value& value, std::size_t limit);

// The answer as the text of a tool result: compact, members in insertion
// order, only '"', '\' and control characters escaped (short forms where
// JSON has them, else \u00xx), everything else as UTF-8.
std::string compact_json(const core::json::Value& answer);

}  // namespace quarnel::mcp

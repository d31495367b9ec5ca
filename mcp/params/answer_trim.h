// Shrinking a JSON answer before it reaches the assistant, in place: null
// object members go, long free texts are cut to a number of characters, and
// long arrays are cut to their first elements with a count beside them.
// Identifiers are never cut: the assistant hands a URL, a path or an id back
// to the next tool, and a cut one names nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json/value.h"

namespace quarnel::mcp {

// The one length every tool's answer cuts its free texts at.
inline constexpr std::size_t kAnswerTextLimit = 500;

// Whether a member of that name holds identifiers (URLs, paths, ids):
// "url", "path", "id", "file", "folder", "dir", "from", "to", "location",
// "src", "href", their plurals, and names ending in "_url", "_path",
// "_id", "_file", "_dir" or "_folder" (with their plurals).
bool is_identifier_key(std::string_view key);

// Removes every object member whose value is null (array elements stay) and
// cuts every free text longer than `limit` characters (code points) to its
// first `limit` followed by "…" (U+2026), all the way down. A string under
// an identifier key (in an array under one too) and an absolute http(s) URL
// anywhere stay whole.
void trim_answer(core::json::Value& value, std::size_t limit);
// The same with the one limit.
void trim_answer(core::json::Value& value);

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

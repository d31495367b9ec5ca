// A look at a record's JSON text without reading it: whether a key's value
// is an empty list wherever the key occurs. Inside a JSON string every quote
// is escaped, so a quoted key followed by a colon is a key of some object.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>

namespace quarnel::core::json {

// `quoted_key` is the key with its quotes and colon ("\"links\":"). True when
// it occurs nowhere, or exactly once with "[]" as its value. A record writes
// each of its keys whenever it writes the object holding it, so when the key
// is one of the record's own, a true answer means its list is empty (or its
// object absent); false says only that the text must be read.
inline bool only_empty_list(std::string_view text, std::string_view quoted_key) {
  // Quotes are a JSON text's most frequent byte: a search that starts from
  // the key's first byte stops at every one.
  const std::boyer_moore_horspool_searcher key(quoted_key.begin(), quoted_key.end());
  const auto at = std::search(text.begin(), text.end(), key);
  if (at == text.end()) return true;
  const auto after = at + static_cast<std::ptrdiff_t>(quoted_key.size());
  if (std::string_view(after, text.end()).substr(0, 2) != "[]") return false;
  return std::search(after, text.end(), key) == text.end();
}

}  // namespace quarnel::core::json

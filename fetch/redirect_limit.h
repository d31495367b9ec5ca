// The end of a redirect chain longer than `max_redirects`: within one fetch,
// and across the URLs such a chain leads to, one after another.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::fetch {

// "too many redirects (limit {})".
inline std::string too_many_redirects_message(std::uint32_t limit) {
  return "too many redirects (limit " + std::to_string(limit) + ")";
}

}  // namespace quarnel::fetch

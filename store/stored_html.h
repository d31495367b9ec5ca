// The HTML of a page as the crawl file keeps it beside the page record
// (records are stored without it): the response body and the HTML after
// rendering, each when it was stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::store {

struct StoredHtml {
  std::vector<std::uint8_t> body;
  std::optional<std::string> rendered;
  friend bool operator==(const StoredHtml&, const StoredHtml&) = default;
};

}  // namespace quarnel::store

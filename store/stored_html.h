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

// The same as the crawl file keeps it: each part in the blob codec, absent
// when not stored.
struct EncodedHtml {
  std::string url;
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<std::vector<std::uint8_t>> rendered;
};

}  // namespace quarnel::store

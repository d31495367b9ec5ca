// The redirects of one page summed up: its hops, where the chain ends, the
// status it ends with and whether it loops. URLs are compared byte for byte
// after strip_fragment and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/page_record.h"

namespace quarnel::analysis {

struct RedirectChain {
  std::vector<std::pair<std::string, std::uint16_t>> hops;  // url, status
  std::string final_url;                                    // may be empty
  // Only when the chain reaches an answer that is neither 0 nor 3xx and
  // does not loop.
  std::optional<std::uint16_t> final_status;
  bool is_loop = false;

  friend bool operator==(const RedirectChain&, const RedirectChain&) = default;
};

// None only when the fetch recorded no hops and its status is not 3xx.
std::optional<RedirectChain> walk_redirect_chain(const core::PageRecord& page);

// The status a page is judged by: its first redirect hop's when it has one
// whose status was recorded, else the fetch status (0: no response).
std::uint16_t effective_status(const core::FetchResult& fetch);

// The text before its first "#" (all of it when it holds none).
std::string_view strip_fragment(std::string_view text);

}  // namespace quarnel::analysis

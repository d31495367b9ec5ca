// The fetcher's values for one request: ResponseRecord when a response
// arrived, SendError when none did. The crawl's stored records (FetchResult,
// RedirectHop, SiteFacts) are in core/records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/crawl_facts.h"
#include "core/records/fetch_result.h"
#include "core/records/redirect_hop.h"

namespace quarnel::fetch {

using core::FetchError;
using core::FetchErrorKind;
using HeaderPairs = std::vector<core::Header>;

// A response arrived (its body may still have been refused, cut or failed).
struct ResponseRecord {
  std::uint16_t status = 0;
  std::string status_text;
  HeaderPairs headers;
  std::vector<std::string> cookies;
  HeaderPairs request_headers;
  std::string body;
  std::optional<std::string> content_type;
  std::optional<FetchError> error;
  // With `error`: the body broke off or came broken, and another request
  // may bring it whole (not so for a body refused or cut for its size).
  bool error_retryable = false;
  std::uint64_t size_bytes = 0;
  std::uint64_t response_ms = 0;
};

// No response arrived.
struct SendError {
  FetchErrorKind kind = FetchErrorKind::other;
  std::string message;
  bool retryable = false;
};

}  // namespace quarnel::fetch

// FetchSeam: the engine's way out to the network, implemented by the
// Fetcher. Shared by every task of a crawl; takes concurrent calls. Its
// operations and their order match the engine's fetch seam
// (crawler/seams.h), which can alias this interface.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string>

#include "core/records/crawl_facts.h"
#include "core/records/fetch_result.h"

namespace quarnel::fetch {

class FetchSeam {
 public:
  virtual ~FetchSeam() = default;
  // The whole fetch of one URL (redirects, retries, throttling,
  // authentication), without a robots.txt check. Never fails: problems are
  // the result's `error`.
  virtual boost::asio::awaitable<core::FetchResult> fetch_url(std::string url) = 0;
  // Whether robots.txt lets the crawl fetch `url`.
  virtual boost::asio::awaitable<bool> robots_allowed(std::string url) = 0;
  // The origin's robots.txt text (when it answered 2xx) and the status of
  // its /llms.txt.
  virtual boost::asio::awaitable<core::SiteFacts> fetch_site_facts(std::string origin) = 0;
};

}  // namespace quarnel::fetch

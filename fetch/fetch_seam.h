// The engine's ways out to the network and the browser: FetchSeam (the
// Fetcher) and RendererSeam (the page renderer, or NoRenderer). Both are
// shared by every task of a crawl and take concurrent calls; the engine's
// seams (crawler/seams.h) use these.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/crawl_facts.h"
#include "core/records/fetch_result.h"

namespace quarnel::fetch {

// What robots.txt says of one URL. A robots.txt that gave no answer at all
// disallows its origin (its rules are unknown); `unanswered` then holds how
// that request failed, which is what the URL's record says of it. One that
// answered with a server error, or broke off, disallows it too; `refusal`
// then names that answer ("robots.txt answered 503").
struct RobotsVerdict {
  bool allowed = true;
  std::optional<core::FetchError> unanswered;
  std::optional<std::string> refusal{};
};

class FetchSeam {
 public:
  virtual ~FetchSeam() = default;
  // The whole fetch of one URL (redirects, retries, throttling,
  // authentication), without a robots.txt check. Never fails: problems are
  // the result's `error`.
  virtual boost::asio::awaitable<core::FetchResult> fetch_url(std::string url) = 0;
  // The same for a file that is read to a cap of its own, whatever the
  // crawl's page limit: a sitemap. At most `max_bytes` of the body are read;
  // a longer one, announced or not, is cut there, its start kept (the
  // error too_large says so).
  virtual boost::asio::awaitable<core::FetchResult> fetch_capped(std::string url, std::uint64_t max_bytes) = 0;
  // Whether robots.txt lets the crawl fetch `url`.
  virtual boost::asio::awaitable<RobotsVerdict> robots_allowed(std::string url) = 0;
  // The origin's robots.txt text (when it answered 2xx) and the status of
  // its /llms.txt, which is not asked for when robots.txt disallows it and
  // the crawl respects robots.txt (status 0 then).
  virtual boost::asio::awaitable<core::SiteFacts> fetch_site_facts(std::string origin) = 0;
  // Blocking: a run's fetches are over. What they leave for later runs (the
  // persistent cookies) is kept now, before the run's end is told, so that
  // a program that ends right after its crawl loses none of it.
  virtual void fetches_ended() {}
};

// What a render found beyond the fields it fills in the page.
struct RenderOutcome {
  // The document the browser ended on, without fragment, when that is not
  // the fetched page's: a script, a refresh or a redirect took it to another
  // URL, whose document the rendered HTML then is. A script that only
  // changes the address (history.pushState) loads no document.
  std::optional<std::string> navigated_to;
};

class RendererSeam {
 public:
  virtual ~RendererSeam() = default;
  // Fills the rendered parts of `page` in place; failures are recorded inside.
  virtual boost::asio::awaitable<RenderOutcome> render(core::FetchResult& page) = 0;
};

// For crawls that render nothing: completes at once and changes nothing.
class NoRenderer final : public RendererSeam {
 public:
  boost::asio::awaitable<RenderOutcome> render(core::FetchResult& page) override;
};

}  // namespace quarnel::fetch

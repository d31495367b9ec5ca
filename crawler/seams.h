// The engine reaches everything outside itself through these interfaces: the
// fetcher, the HTML parser, the page hooks (per-page rules, plug-ins, the
// post-crawl analysis), the URL rules and the renderer. The service builds the
// implementations and hands them over; the engine shares them between its tasks
// and never sees SQLite, the HTTP client, the browser or the plug-in host.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/config/crawl_config.h"
#include "core/core_error.h"
#include "core/records/crawl_facts.h"
#include "core/records/fetch_result.h"
#include "core/records/page_data.h"
#include "core/records/page_record.h"
#include "core/result.h"
#include "fetch/fetch_seam.h"
#include "parse/parsed_page.h"


namespace quarnel::store {
class CrawlReader;
struct Finding;
}  // namespace quarnel::store

namespace quarnel::crawler {

template <class T>
using Awaitable = boost::asio::awaitable<T>;

class CrawlStore;

// The fetcher and the renderer sit below the engine, so their interfaces
// live with the fetcher.
using fetch::FetchSeam;
using fetch::NoRenderer;
using fetch::RendererSeam;

// Blocking: called only from jobs on the blocking pool.
class ParserSeam {
 public:
  virtual ~ParserSeam() = default;
  // Never fails.
  virtual parse::ParsedPage parse_page(const core::FetchResult& fetch,
                                       const core::CrawlConfig& config) const = 0;
};

using AnalysisProgressFn = std::function<void(std::string_view phase, float percent)>;

// Blocking: called only from jobs on the blocking pool.
class PageHookSeam {
 public:
  virtual ~PageHookSeam() = default;
  // Per-page rules and plug-in page hooks; failures are handled inside.
  virtual std::vector<store::Finding> on_page(const core::PageRecord& record,
                                              const core::CrawlConfig& config) = 0;
  // Right after on_page, before the record is stored: sets the page's own
  // values the end-of-crawl analyses use in the record, and gives what they
  // keep of the page beside it (empty: nothing).
  virtual std::vector<std::uint8_t> complete_page(core::PageRecord& record, const core::CrawlConfig& config) {
    (void)record;
    (void)config;
    return {};
  }
  // While the crawl seeds its frontier, before its first page: what the
  // hooks derive from the configuration for every page is made now, not on
  // the first page's time (a list crawl's million start URLs).
  virtual void prepare(const core::CrawlConfig& config) { (void)config; }
  // On the store lane, before each batch of pages is written: what the hooks
  // keep of those pages elsewhere is made durable first, so that a stop or a
  // kill never leaves a stored page whose resume would skip its hooks.
  virtual void before_pages_stored() {}
  // The after-crawl steps. They look at `stop` between their steps and
  // within the long ones: once a stop is asked for, the step under way ends
  // with an error and no later step runs, so that the analysis ends within
  // moments and is run again in full later. What a stopped run has written
  // is whole (a set of findings is replaced in one transaction) and the
  // crawl is left as one whose analysis did not finish.
  virtual core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader& reader,
                                                          CrawlStore& store,
                                                          const core::CrawlConfig& config,
                                                          const AnalysisProgressFn& progress,
                                                          std::stop_token stop) = 0;
  // The last step of a crawl's end, once its analysis is done and before the
  // crawl file reads finished (the owner's figures, its health score): a
  // file that reads finished holds them, whenever the process ends after.
  virtual void before_finished() {}
};

// Plain calls from any thread.
class UrlSeam {
 public:
  virtual ~UrlSeam() = default;
  // The normalised absolute http(s) URL; none for another scheme; an error for
  // a text that does not parse.
  virtual core::Result<std::optional<std::string>, core::CoreError> normalize_url(
      std::optional<std::string_view> base, std::string_view url,
      const core::CrawlConfig& config) const = 0;
  virtual bool is_internal_url(std::string_view url, const core::CrawlConfig& config) const = 0;
  virtual bool should_crawl_url(std::string_view url, const core::CrawlConfig& config) const = 0;
};

struct EngineSeams {
  std::shared_ptr<FetchSeam> fetch;
  std::shared_ptr<const ParserSeam> parser;
  std::shared_ptr<PageHookSeam> page_hooks;
  std::shared_ptr<const UrlSeam> url;
  std::shared_ptr<RendererSeam> renderer;
};

}  // namespace quarnel::crawler

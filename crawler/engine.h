// Crawler: the handle through which the service runs one crawl of one crawl
// file. Copies are cheap and share one record; the crawl itself runs as tasks
// on the handle's runtime (the crawl task, its run, the dispatch loops, the
// writer and the progress ticker).
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "core/async/broadcast.h"
#include "core/config/crawl_config.h"
#include "core/core_error.h"
#include "core/result.h"
#include "crawler/crawl_state.h"
#include "crawler/seams.h"

namespace quarnel::crawler {

class CrawlStore;
class Runtime;
struct CrawlerShared;

// The seam bundle, or the text of the error that kept it from being built.
using SeamsOrError = std::variant<EngineSeams, std::string>;

using CrawlEventReceiver = core::async::Broadcast<CrawlEvent>::Receiver;

class Crawler {
 public:
  static Crawler create(std::shared_ptr<CrawlStore> store, core::CrawlConfig config,
                        SeamsOrError seams, EngineTuning tuning = {});
  // With a configuration shared with its holder (the crawl file's own), so
  // that a list crawl's start URLs are held once.
  static Crawler create(std::shared_ptr<CrawlStore> store, std::shared_ptr<const core::CrawlConfig> config,
                        SeamsOrError seams, EngineTuning tuning = {});
  // For a crawl file being continued: settles the in-flight rows first.
  static core::Result<Crawler, core::CoreError> create_resumed(std::shared_ptr<CrawlStore> store,
                                                               core::CrawlConfig config,
                                                               SeamsOrError seams,
                                                               EngineTuning tuning = {});
  static core::Result<Crawler, core::CoreError> create_resumed(std::shared_ptr<CrawlStore> store,
                                                               std::shared_ptr<const core::CrawlConfig> config,
                                                               SeamsOrError seams,
                                                               EngineTuning tuning = {});

  Crawler& with_runtime(std::shared_ptr<Runtime> runtime);

  // Sees only events sent after it was made.
  CrawlEventReceiver subscribe() const;

  core::Result<void, core::CoreError> start();
  void pause();
  void resume();
  // A running or paused crawl ends its run and is not analysed; an
  // analysing one ends its analysis within moments, as one that did not
  // finish (CrawlerShared::end_stopped_analysis). Other states: nothing.
  void stop();

  CrawlState state() const;
  // Calls the store: run it on the blocking pool.
  CrawlProgress progress() const;
  void set_state(CrawlState state);

  const std::shared_ptr<CrawlerShared>& shared() const { return shared_; }

 private:
  explicit Crawler(std::shared_ptr<CrawlerShared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<CrawlerShared> shared_;
};

// The on-demand post-crawl step for a crawl that is not running.
Awaitable<core::Result<void, core::CoreError>> run_analysis(Crawler crawler);

}  // namespace quarnel::crawler

// Test support for the card operations: a service on a fresh data
// directory with a fixed clock, and crawl files of given page records
// registered with it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/cards/test_pages.h"
#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service_testing.h"
#include "store/card_scenarios.h"
#include "store/crawl_file_access.h"
#include "testing/temp_dir.h"

namespace quarnel::service::testing {

// 2023-11-14T22:13:20Z
inline const core::Timestamp kCardNow{std::chrono::seconds(1'700'000'000)};

class CardService : public ::testing::Test {
 protected:
  CardService()
      : clock(std::make_shared<FixedClock>(kCardNow)),
        service(open_or_die(small_options(dir.path() / "data"), clock)) {}

  // A crawl of `records` (start URL `start`) registered under the file's stem.
  std::shared_ptr<OpenCrawl> crawl_of(const std::string& name, const std::vector<core::PageRecord>& records,
                                      const std::string& start = "https://shop.example/") {
    core::CrawlConfig config = core::default_crawl_config();
    config.start_urls = {start};
    config.store_html = true;
    return crawl_with(name, records, config);
  }
  std::shared_ptr<OpenCrawl> crawl_with(const std::string& name, const std::vector<core::PageRecord>& records,
                                        const core::CrawlConfig& config) {
    const auto path = dir.path() / (name + ".quarnel");
    auto file = make_crawl_file(path, config, {});
    store::CrawlFileIo io(file);
    for (const auto& r : records) EXPECT_TRUE(io.write_page(r));
    EXPECT_TRUE(file->flush_pending());
    return register_crawl(service, path, file);
  }

  template <class T>
  T run(boost::asio::awaitable<T> operation) {
    return block_on(service, std::move(operation));
  }

  quarnel::testing::TempDir dir{"quarnel-cards"};
  std::shared_ptr<FixedClock> clock;
  Service service;
};

inline core::CardTime card_time(core::Timestamp t) {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(t);
}

// Test runs labelled L0, L1, ... stored straight into the crawl file, as a
// crawl near its run limit has them.
inline void save_numbered_runs(const std::shared_ptr<store::CrawlFile>& file, int count) {
  store::CrawlFileAccess access(file);
  for (int i = 0; i < count; ++i) {
    store::TestRun r;
    r.id = "run-" + std::to_string(i);
    r.label = "L" + std::to_string(i);
    r.started_at = core::CardTime(std::chrono::milliseconds(1000 + i));
    ASSERT_TRUE(store::save_run(access, r));
  }
}

}  // namespace quarnel::service::testing

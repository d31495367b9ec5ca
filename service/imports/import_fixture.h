// Test support for the imports: a service on a fresh data directory with a
// fixed clock, and an open crawl of https://shop.test/ whose internal HTML
// pages are /a, /b, /c and /d; the fixture files of service/imports/testdata.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service_testing.h"
#include "testing/temp_dir.h"

namespace quarnel::service::testing {

inline std::filesystem::path import_fixture(std::string_view name) {
  return std::filesystem::path(QUARNEL_SOURCE_DIR) / "service/imports/testdata" / name;
}

inline core::Timestamp fixed_time() {
  return *core::parse_rfc3339("2025-03-01T06:25:13Z");
}

struct ShopCrawl {
  quarnel::testing::TempDir dir{"quarnel-imports"};
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(fixed_time());
  Service service = open_or_die(small_options(dir / "data"), clock);
  std::shared_ptr<OpenCrawl> crawl;

  explicit ShopCrawl(std::vector<std::string> start_urls = {"https://shop.test/"},
                     const std::vector<store::Finding>& findings = {}) {
    core::CrawlConfig config;
    config.start_urls = std::move(start_urls);
    std::vector<HandPage> pages;
    for (const char* path : {"/a", "/b", "/c", "/d"})
      pages.push_back({std::string("https://shop.test") + path});
    crawl = register_crawl(service, dir / "shop.quarnel",
                           make_crawl_file(dir / "shop.quarnel", config, pages, findings));
  }

  const std::string& id() const { return crawl->id; }

  template <class T>
  T run(boost::asio::awaitable<T> operation) {
    return block_on(service, std::move(operation));
  }

  // A copy of a fixture file (or any text) in the test's folder.
  std::filesystem::path copy_fixture(std::string_view name, std::string_view as = {}) const {
    const std::filesystem::path to = dir / std::string(as.empty() ? name : as);
    std::filesystem::copy_file(import_fixture(name), to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
  }
};

}  // namespace quarnel::service::testing

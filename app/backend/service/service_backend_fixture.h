// Test support: a service backend on a fresh data directory in a temporary
// folder, and a generated site served on loopback for it to crawl.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/service/service_backend.h"
#include "service/crawls/crawl_site_fixture.h"
#include "testing/eventually.h"
#include "testing/fixture_server.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace quarnel::app::testing {

using namespace std::chrono_literals;
using quarnel::testing::eventually;

inline std::shared_ptr<ServiceBackend> open_backend(const std::filesystem::path& data_dir) {
  ServiceBackendOptions options;
  options.data_dir = data_dir;
  options.blocking_threads = 4;
  options.query_autostart = false;
  auto built = ServiceBackend::create(options);
  if (!built) throw std::runtime_error("the service backend did not start: " + built.error());
  return std::move(*built);
}

struct BackendSite {
  quarnel::testing::TempDir dir{"quarnel-backend"};
  quarnel::testing::FixtureServer server;
  quarnel::testing::SiteManifest site;
  std::shared_ptr<ServiceBackend> backend;

  // `slow` pages answer after `slow_ms`: enough of them keep a crawl going
  // for a while.
  explicit BackendSite(std::size_t pages = 30, std::size_t slow = 0, int slow_ms = 0, bool products = false) {
    quarnel::testing::SiteSpec spec;
    spec.pages = pages;
    spec.base_url = server.base_url();
    spec.slow = slow;
    spec.slow_delay_ms = slow_ms;
    spec.product_pages = products;
    auto generated = quarnel::testing::generate_site(dir / "site", spec);
    if (!generated) throw std::runtime_error(generated.error());
    site = std::move(*generated);
    service::testing::serve_site(server, site);
    backend = open_backend(data_dir());
  }

  ~BackendSite() {
    if (backend) backend->shutdown();
  }

  std::filesystem::path data_dir() const { return dir / "data"; }

  core::CrawlConfig config(std::uint64_t threads = 2) const {
    core::CrawlConfig c;
    c.start_urls = {server.url("/")};
    c.threads = threads;
    c.store_html = true;
    return c;
  }

  // Starts a crawl and waits for its end; the crawl id.
  std::string crawl_to_the_end(std::uint64_t threads = 4) {
    auto id = backend->start_crawl(config(threads));
    if (!id) throw std::runtime_error("the crawl did not start: " + id.error());
    if (!eventually([&] { return backend->crawl_state() == CrawlState::finished; }, 120s, 10ms)) {
      throw std::runtime_error("the crawl did not finish");
    }
    return *id;
  }
};

}  // namespace quarnel::app::testing

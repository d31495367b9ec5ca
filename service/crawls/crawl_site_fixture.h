// Test support: a generated site served on loopback, and a service opened on
// a fresh data directory to crawl it.
#pragma once

#include <fstream>
#include <memory>
#include <thread>

#include "service/runtime/block_on.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/fixture_server.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace quarnel::service::testing {

inline void serve_site(quarnel::testing::FixtureServer& server, const quarnel::testing::SiteManifest& site) {
  server.serve_directory("/", site.document_root);
  for (const auto& r : site.redirects) server.redirect(r.from, r.status, r.to);
  for (const auto& slow : site.slow) {
    std::string path = slow.path;
    if (path.back() == '/') path += "index.html";
    std::ifstream in(site.document_root / path.substr(1), std::ios::binary);
    auto response = quarnel::testing::Response::html(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    response.header_delay = std::chrono::milliseconds(slow.delay_ms);
    server.serve(slow.path, response);
  }
}

struct SiteService {
  quarnel::testing::TempDir dir{"quarnel-runs"};
  quarnel::testing::FixtureServer server;
  quarnel::testing::SiteManifest site;
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(*core::parse_rfc3339("2025-03-07T14:05:09Z"));
  Service service;

  // Plug-in scripts (file name, text) put in the data directory's plug-in
  // folder before the service opens.
  using PluginFiles = std::vector<std::pair<std::string, std::string>>;

  explicit SiteService(std::size_t pages = 30, int slow_ms = 20, std::size_t slow_pages = 3,
                       const PluginFiles& plugins = {})
      : service(open_or_die(with_plugins(dir / "data", plugins), clock)) {
    quarnel::testing::SiteSpec spec;
    spec.pages = pages;
    spec.base_url = server.base_url();
    spec.slow_delay_ms = slow_ms;
    spec.slow = slow_pages;
    auto generated = quarnel::testing::generate_site(dir / "site", spec);
    if (!generated) throw std::runtime_error(generated.error());
    site = std::move(*generated);
    serve_site(server, site);
  }

  core::CrawlConfig config(std::uint64_t threads = 2) const {
    core::CrawlConfig c;
    c.start_urls = {server.url("/")};
    c.threads = threads;
    return c;
  }

  template <class T>
  T run(Awaitable<T> operation) {
    return block_on(service, std::move(operation));
  }

 private:
  static ServiceOptions with_plugins(const std::filesystem::path& data, const PluginFiles& plugins) {
    if (!plugins.empty()) std::filesystem::create_directories(data / "plugins");
    for (const auto& [name, text] : plugins) std::ofstream(data / "plugins" / name) << text;
    return small_options(data);
  }
};

// Paths of every stored page record, each checked to be stored once.
inline std::map<std::string, core::PageRecord> stored_pages(const std::filesystem::path& crawl_file,
                                                            const std::string& base_url) {
  std::map<std::string, core::PageRecord> out;
  auto file = store::CrawlFile::open(crawl_file);
  if (!file) throw std::runtime_error(file.error().to_string());
  store::CrawlFileIo io(*file);
  (void)io.all_page_records([&](const core::PageRecord& r) {
    const std::string path = r.url.substr(std::min(r.url.size(), base_url.size()));
    if (!out.emplace(path, r).second) throw std::runtime_error(path + " stored twice");
    return true;
  });
  (void)(*file)->close();
  return out;
}

}  // namespace quarnel::service::testing

// A generated site (testing/site_generator.h) served by the in-process
// loopback server, with the site's redirects: what the crawl tests crawl.
#pragma once

#include <memory>

#include "testing/fixture_server.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace quarnel::cli::testing {

struct ServedSite {
  explicit ServedSite(quarnel::testing::SiteSpec spec) {
    spec.slow = 0;
    auto made = quarnel::testing::generate_site(dir.path(), spec);
    if (!made) throw std::runtime_error(made.error());
    manifest = std::move(*made);
    server.serve_directory("/", manifest.document_root);
    for (const auto& r : manifest.redirects) server.redirect(r.from, r.status, r.to);
  }
  std::string url(std::string_view path = "/") const { return server.url(path); }
  // URLs the crawl records: pages, assets, redirects, missing and robots-blocked paths.
  std::size_t all_urls() const {
    return manifest.pages.size() + manifest.assets.size() + manifest.redirects.size() +
           manifest.missing.size() + manifest.private_pages.size();
  }

  quarnel::testing::TempDir dir{"quarnel-cli-site"};
  quarnel::testing::SiteManifest manifest;
  quarnel::testing::FixtureServer server;
};

}  // namespace quarnel::cli::testing

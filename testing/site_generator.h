// A deterministic test site: N HTML pages that link to each other, images, style
// sheets, robots.txt, a sitemap index with child sitemaps, and the server-side
// behaviour the files alone cannot express (redirects, missing pages, slow
// pages), described in a manifest for whichever server serves the site: the
// loopback fixture server in tests, nginx in comparison runs. The same SiteSpec
// always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace quarnel::testing {

struct SiteSpec {
  std::size_t pages = 100;            // HTML pages reachable by links from "/"
  std::size_t links_per_page = 8;     // internal links of each page (at least one)
  std::size_t images_per_page = 2;
  std::size_t page_bytes = 7000;      // approximate size of each page
  std::size_t urls_per_sitemap = 1000;
  std::size_t redirects = 5;          // /old/... paths answering a redirect to a page
  std::size_t missing = 5;            // linked paths that answer 404
  std::size_t slow = 3;               // pages the server delays
  int slow_delay_ms = 200;
  std::size_t private_pages = 2;      // pages under /private/, disallowed by robots.txt
  std::size_t scripts = 0;            // scripts under /js/, each page loading one
  // Absolute prefix for sitemap entries and robots.txt's Sitemap line, such as
  // "http://127.0.0.1:8080". Empty: root-relative paths.
  std::string base_url{};
  std::uint64_t seed = 1;
  // Every page but "/" is a shop's product page: a schema.org Product block
  // of JSON-LD in its head (name, description, images, brand, codes,
  // material, colour, size, category, weight, dimensions, an offer, a
  // rating) and its price and brand in the visible text.
  bool product_pages = false;
};

struct SiteRedirect {
  int status = 301;
  std::string from;  // path
  std::string to;    // path of an existing page
};

struct SlowPath {
  std::string path;
  int delay_ms = 0;
};

struct SiteManifest {
  std::filesystem::path document_root;  // <dir>/www
  std::filesystem::path manifest_file;  // <dir>/manifest.tsv
  std::vector<std::string> pages;        // every public HTML page, "/" first
  std::vector<std::string> private_pages;
  std::vector<std::string> assets;       // style sheets and images
  std::vector<std::string> sitemaps;     // the index first, then its children
  std::vector<SiteRedirect> redirects;
  std::vector<std::string> missing;      // linked, no file: 404
  std::vector<SlowPath> slow;
  std::size_t total_bytes = 0;           // bytes of all files written
};

// The sample site of `quarnel-demo`, which the tests of whole sessions
// crawl too: 60 pages, none of them slow.
inline SiteSpec demo_site_spec() {
  SiteSpec spec;
  spec.pages = 60;
  spec.slow = 0;
  return spec;
}

// Writes the site under `dir` (created if needed; existing files are replaced)
// and returns its manifest. Fails with a message naming the file that could not
// be written.
core::Result<SiteManifest, std::string> generate_site(const std::filesystem::path& dir,
                                                      const SiteSpec& spec);

// An nginx configuration (a complete nginx.conf) serving the site on
// 127.0.0.1:`port` with ETags off (equal sizes and mtimes would give equal
// ETags) and the manifest's redirects; slow pages are not delayed.
// `scratch` holds nginx's pid, logs and temporary folders.
std::string nginx_config(const SiteManifest& manifest, int port,
                         const std::filesystem::path& scratch);

// The manifest file's format, one record a line, fields separated by tabs:
//   page <path> | private <path> | asset <path> | sitemap <path>
//   redirect <status> <from> <to> | missing <path> | slow <path> <delay_ms>
core::Result<SiteManifest, std::string> read_site_manifest(const std::filesystem::path& file);

}  // namespace quarnel::testing

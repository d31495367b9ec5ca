// Test support: crawl files made by hand (pages and findings written straight
// through the store) and registered with a service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service/service.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "store/finding.h"

namespace quarnel::service::testing {

struct HandPage {
  std::string url;
  std::uint16_t status = 200;
  bool internal = true;
};

// Creates the crawl file at `path` with the pages and findings, flushed.
inline std::shared_ptr<store::CrawlFile> make_crawl_file(const std::filesystem::path& path,
                                                         const core::CrawlConfig& config,
                                                         const std::vector<HandPage>& pages,
                                                         const std::vector<store::Finding>& findings = {}) {
  auto file = store::CrawlFile::create(path, config);
  if (!file) throw std::runtime_error(file.error().to_string());
  store::CrawlFileIo io(*file);
  for (const HandPage& p : pages) {
    core::PageRecord page;
    page.url = p.url;
    page.fetch.status = p.status;
    page.is_internal = p.internal;
    page.resource_type = core::ResourceType::html;
    if (!io.write_page(page)) throw std::runtime_error("page not written");
  }
  if (!findings.empty() && !io.write_findings(findings)) throw std::runtime_error("findings not written");
  if (!(*file)->flush_pending()) throw std::runtime_error("not flushed");
  return *file;
}

inline std::shared_ptr<OpenCrawl> register_crawl(Service& service, const std::filesystem::path& path,
                                                 std::shared_ptr<store::CrawlFile> file) {
  auto crawl = service.register_open_crawl(path, std::move(file));
  if (!crawl) throw std::runtime_error(crawl.error().message);
  return *crawl;
}

}  // namespace quarnel::service::testing

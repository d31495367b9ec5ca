// Test support: an ExportCrawl over a real crawl file in a temporary folder,
// with plug-in definitions, settings patterns and a configuration that the
// test sets, and helpers that write pages and findings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/records/page_record.h"
#include "export/export_crawl.h"
#include "store/crawl_file.h"
#include "testing/temp_dir.h"

namespace quarnel::exporting::testing {

class TestExportCrawl : public ExportCrawl {
 public:
  TestExportCrawl() {
    auto created = store::CrawlFile::create(dir_ / "test.quarnel", core::default_crawl_config());
    if (!created) throw std::runtime_error(created.error().to_string());
    file_ = std::move(*created);
  }
  ~TestExportCrawl() override { (void)file_->close(); }

  std::shared_ptr<store::CrawlFile> file() override { return file_; }
  store::StoreResult<void> flush_plugin_columns() override {
    ++plugin_flushes;
    if (fail_plugins) return core::fail(core::CoreError::storage("plugin store is locked"));
    return {};
  }
  store::StoreResult<std::vector<PluginFindingDef>> plugin_finding_definitions() override {
    if (fail_plugins) return core::fail(core::CoreError::storage("plugin store is locked"));
    return plugin_defs;
  }
  std::vector<std::string> settings_exclude_patterns() override { return settings_patterns; }
  core::Result<core::CrawlConfig, core::CoreError> crawl_config() override {
    if (config_error) return core::fail(*config_error);
    return config;
  }
  FindingCountCache& finding_count_cache() override { return cache; }

  // An internal HTML page with page data, status 200.
  static core::PageRecord html_page(const std::string& url) {
    core::PageRecord r;
    r.url = url;
    r.is_internal = true;
    r.resource_type = core::ResourceType::html;
    r.fetch.url = url;
    r.fetch.final_url = url;
    r.fetch.status = 200;
    r.fetch.content_type = "text/html";
    r.data.emplace();
    return r;
  }
  void write(const core::PageRecord& record) { ASSERT_TRUE(file_->write_page(record).ok()); }
  void finding(const std::string& id, const std::string& url, const std::string& detail = "") {
    store::Finding f{id, url, detail.empty() ? std::nullopt : std::optional<std::string>(detail)};
    ASSERT_TRUE(file_->write_findings(std::span<const store::Finding>(&f, 1)).ok());
  }
  void flush() { ASSERT_TRUE(file_->flush_pending().ok()); }
  const std::filesystem::path& folder() const { return dir_.path(); }

  std::vector<PluginFindingDef> plugin_defs;
  std::vector<std::string> settings_patterns;
  core::CrawlConfig config = [] {
    core::CrawlConfig c = core::default_crawl_config();
    c.issue_exclude_url_patterns.clear();
    return c;
  }();
  std::optional<core::CoreError> config_error;
  bool fail_plugins = false;
  int plugin_flushes = 0;
  FindingCountCache cache;

 private:
  quarnel::testing::TempDir dir_{"quarnel-export"};
  std::shared_ptr<store::CrawlFile> file_;
};

}  // namespace quarnel::exporting::testing

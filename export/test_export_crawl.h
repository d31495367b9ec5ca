// Test support: an ExportCrawl over a real crawl file in a temporary folder,
// with plug-in definitions, settings patterns and a configuration that the
// test sets, and helpers that write pages and findings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/site/test_crawl.h"
#include "core/records/page_record.h"
#include "export/export_crawl.h"
#include "store/crawl_file.h"
#include "testing/temp_dir.h"

namespace quarnel::exporting::testing {

// Gives the exporters a crawl they can read without the application around it: real pages and
// findings live in a crawl file, while plug-in definitions, patterns, configuration and failures
// come from public members that a test sets at any time. The overrides read those members on each
// call, so a change takes effect on the next one. Tests put records in through the writing helpers
// and then flush, as write_small_crawl does at its end. That function supplies one shared data set
// whose pages differ in type, status and missing values.
class TestExportCrawl : public ExportCrawl {
 public:
  // Members are initialised before this body runs, so the temporary folder exists when the file is
  // created in it. Throws when creation fails, because a constructor has no result to return and
  // every later call dereferences file_.
  TestExportCrawl() {
    auto created = store::CrawlFile::create(dir_ / "test.quarnel", core::default_crawl_config());
    if (!created) throw std::runtime_error(created.error().to_string());
    file_ = std::move(*created);
  }
  // Closes before the members go away. file_ is declared after dir_ and so is released first,
  // while its folder still exists. The close result is dropped, since a destructor cannot report
  // it.
  ~TestExportCrawl() override { (void)file_->close(); }

  std::shared_ptr<store::CrawlFile> file() override { return file_; }
  store::StoreResult<void> flush_plugin_columns() override {
    // Counted before the failure check, so plugin_flushes is the number of attempts, failed ones
    // included.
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
    // A set config_error wins over config. Neither touches the configuration stored in the file,
    // which stays the default given at creation.
    if (config_error) return core::fail(*config_error);
    return config;
  }
  FindingCountCache& finding_count_cache() override { return cache; }

  // An internal HTML page with page data, status 200, depth 0.
  // The goldens were written for a bare page: plain content type, empty page data.
  static core::PageRecord html_page(const std::string& url) {
    core::PageRecord page = analysis::testing::html_page(url);
    page.fetch.content_type = "text/html";
    // Replaces whatever page data the analysis helper filled in with an empty but present object,
    // so callers can write through page.data-> at once.
    page.data = core::PageData{};
    return page;
  }
  // ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but the
  // caller carries on with its next statement.
  void write(const core::PageRecord& record) { ASSERT_TRUE(file_->write_page(record).ok()); }
  void finding(const std::string& id, const std::string& url, const std::string& detail = "") {
    // An empty detail is stored as no value, not as an empty string.
    store::Finding f{id, url, detail.empty() ? std::nullopt : std::optional<std::string>(detail)};
    ASSERT_TRUE(file_->write_findings(std::span<const store::Finding>(&f, 1)).ok());
  }
  void flush() { ASSERT_TRUE(file_->flush_pending().ok()); }
  const std::filesystem::path& folder() const { return dir_.path(); }

  std::vector<PluginFindingDef> plugin_defs;
  std::vector<std::string> settings_patterns;
  // Starts from the defaults without their URL exclude patterns, so no finding is excluded by this
  // configuration unless a test adds a pattern.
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

// A small crawl of a shop: a home page with two titles and social tags, a
// product with hreflang and a formula-like title, a page moved by 301, a 404,
// an image, an external link target that did not answer, and findings.
inline void write_small_crawl(TestExportCrawl& crawl) {
  core::PageRecord home = TestExportCrawl::html_page("https://shop.test/");
  home.depth = 0;
  home.fetch.size_bytes = 5120;
  home.fetch.response_ms = 120;
  home.fetch.headers = {{"Content-Type", "text/html"}, {"Strict-Transport-Security", "max-age=63072000"}};
  // The comma and the quotes force CSV escaping: this title has to appear as "Shop, ""best""
  // prices" in a comma-separated file.
  home.data->titles = {"Shop, \"best\" prices", "Second"};
  home.data->meta_descriptions = {"Everything you need"};
  home.data->h1 = {"Welcome"};
  home.data->h2 = {"New", "Old"};
  home.data->word_count = 250;
  home.data->sentence_count = 20;
  home.data->body_text_len = 1234;
  home.data->html_len = 5000;
  home.data->lang = "en";
  home.data->canonicals = {"https://shop.test/"};
  home.data->og.insert_or_assign("og:title", "Shop");
  home.data->content_hash = "abc123";
  home.inlinks = 3;
  home.unique_inlinks = 2;
  home.outlinks = 4;
  // Five decimals, so that any rounding in an output shows.
  home.link_score = 0.87654;
  home.readability = 61.25;
  home.in_sitemap = true;
  home.title_px = 310;
  crawl.write(home);

  core::PageRecord product = TestExportCrawl::html_page("https://shop.test/p/caf%C3%A9?id=7");
  product.depth = 1;
  product.fetch.size_bytes = 2048;
  product.fetch.response_ms = 1500;
  product.data->titles = {"=HYPERLINK(\"http://evil.test\")"};
  product.data->h1 = {"Café crème"};
  product.data->hreflang.resize(2);
  product.data->hreflang[0].lang = "de";
  product.data->hreflang[0].url = "https://shop.test/de/p";
  product.data->hreflang[1].lang = "x-default";
  product.data->hreflang[1].url = "https://shop.test/p";
  product.data->word_count = 10;
  product.data->sentence_count = 3;
  product.data->meta_refresh = "https://shop.test/p/next";
  product.data->meta_refresh_content = "5; url='/p/next'";
  product.indexability = core::Indexability::non_indexable;
  product.indexability_reason = "noindex";
  product.near_duplicate_of = "https://shop.test/";
  product.near_duplicate_similarity = 0.91;
  product.spelling_errors = {"crme"};
  crawl.write(product);

  core::PageRecord moved = TestExportCrawl::html_page("https://shop.test/old");
  // Drops the page data that html_page always creates; from here on moved.data must not be
  // dereferenced. The image and the external page do the same.
  moved.data.reset();
  moved.fetch.status = 301;
  moved.fetch.content_type.reset();
  moved.fetch.headers = {{"Location", "/new"}};
  moved.indexability = core::Indexability::non_indexable;
  moved.indexability_reason = "Redirects";
  crawl.write(moved);

  core::PageRecord missing = TestExportCrawl::html_page("https://shop.test/missing");
  missing.fetch.status = 404;
  missing.data->titles = {"Not found"};
  missing.indexability = core::Indexability::non_indexable;
  missing.indexability_reason = "4xx error";
  crawl.write(missing);

  core::PageRecord image = TestExportCrawl::html_page("https://shop.test/logo.png");
  image.resource_type = core::ResourceType::image;
  image.data.reset();
  image.fetch.content_type = "image/png";
  image.fetch.size_bytes = 999;
  crawl.write(image);

  core::PageRecord external = TestExportCrawl::html_page("https://partner.test/");
  external.is_internal = false;
  external.data.reset();
  // Status 0 stands together with a fetch error: there was no response, so there is no content
  // type either.
  external.fetch.status = 0;
  external.fetch.content_type.reset();
  external.fetch.error = core::FetchError{core::FetchErrorKind::timeout, "timed out"};
  crawl.write(external);

  crawl.finding("page_titles.multiple", "https://shop.test/");
  crawl.finding("response_codes.client_error_4xx", "https://shop.test/missing");
  // Matches the record above, which has a title but no h1. Findings are written by hand here;
  // nothing derives them from the pages.
  crawl.finding("h1.missing", "https://shop.test/missing");
  crawl.flush();
}

}  // namespace quarnel::exporting::testing

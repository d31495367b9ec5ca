/*
 * Checks, on a crawl file of two pages and three findings, what an export view leaves out, what it
 * still reads and when it is refused. The fixture puts an in-memory plug-in store on the crawl.
 * Patterns and settings must be in place before a test asks for the view.
 */
#include "service/exports/export_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/crawls/crawl_fixture.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::small_options;

// A crawl's plug-in store that declares one finding.
class DeclaringData final : public PluginData {
 public:
  std::filesystem::path file() const override { return "/nowhere-plugins.db"; }
  core::Result<void, core::CoreError> flush_columns() override {
    ++flushes;
    return {};
  }
  core::Result<std::vector<std::pair<std::string, core::json::Object>>, core::CoreError> columns_for_url(
      const std::string&) override {
    return std::vector<std::pair<std::string, core::json::Object>>{};
  }
  core::Result<std::vector<PluginFindingDeclaration>, core::CoreError> select_issue_defs() override {
    return std::vector<PluginFindingDeclaration>{{"plugin.eeat.thin", "eeat", 0, 2, "Thin author", "Add a bio"}};
  }
  int flushes = 0;
};

struct ViewFixture {
  // Members are destroyed in reverse order, so the crawl and the service go before the folder that
  // holds their files.
  TempDir dir{"quarnel-view"};
  Service service = open_or_die(small_options(dir / "data"));
  std::shared_ptr<OpenCrawl> crawl;

  explicit ViewFixture(std::vector<std::string> crawl_patterns = {"/wp-admin/", "/wp-login.php"}) {
    core::CrawlConfig config;
    config.issue_exclude_url_patterns = std::move(crawl_patterns);
    auto file = testing::make_crawl_file(
        dir / "c.quarnel", config,
        {{"https://s.test/"}, {"https://s.test/wp-admin/x"}},
        {{"page_titles.missing", "https://s.test/", {}},
         {"page_titles.missing", "https://s.test/wp-admin/x", {}},
         {"plugin.eeat.thin", "https://s.test/wp-admin/x", std::string("no bio")}});
    crawl = testing::register_crawl(service, dir / "c.quarnel", file);
    // export_view dereferences this pointer, so the store is set before any test asks for a view.
    crawl->plugin_data = std::make_shared<DeclaringData>();
  }
};

std::vector<std::string> urls_of(const std::vector<store::Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.issue_id + " " + f.url);
  return out;
}

TEST(ExportView, LeavesOutTheFindingsOfExcludedUrlsOnly) {
  ViewFixture f;
  auto view = f.service.export_view(f.crawl);
  ASSERT_TRUE(view) << view.error().message;
  // Both findings of /wp-admin/x match "/wp-admin/" and go, the built-in one and the plug-in one,
  // which leaves one of three.
  EXPECT_EQ(urls_of(*(*view)->all_findings()), (std::vector<std::string>{"page_titles.missing https://s.test/"}));
  // Only findings are filtered: the excluded URL keeps its page record and still counts among the
  // two pages.
  EXPECT_TRUE((*(*view)->page_record("https://s.test/wp-admin/x")).has_value());
  EXPECT_EQ(*(*view)->page_count(), 2u);
  EXPECT_GE(static_cast<DeclaringData&>(*f.crawl->plugin_data).flushes, 1);
}

TEST(ExportView, WithoutPatternsEveryFindingStays) {
  ViewFixture f(std::vector<std::string>{});
  // A blank pattern in the settings must neither fail the export nor drop a finding.
  ASSERT_TRUE(f.service.modify_settings([](Settings& s) { s.issue_exclude_patterns = {"  "}; }));
  auto view = f.service.export_view(f.crawl);
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)->all_findings()->size(), 3u);
}

TEST(ExportView, AnswersPluginDefinitionsOnly) {
  ViewFixture f;
  auto view = f.service.export_view(f.crawl);
  ASSERT_TRUE(view);
  auto plugin = (*view)->finding_definition("plugin.eeat.thin");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(*plugin, (store::FindingDefinition{"Thin author", "Add a bio", "error", "high"}));
  // The crawl holds findings of this built-in id, yet the view gives no definition for it.
  EXPECT_FALSE((*view)->finding_definition("page_titles.missing"));
}

TEST(ExportView, APatternThatDoesNotCompileFailsTheExport) {
  // The unclosed group makes the whole filter fail, although "/ok/" compiles.
  ViewFixture f({"/ok/", "(broken"});
  auto view = f.service.export_view(f.crawl);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_THAT(view.error().message, ::testing::StartsWith("invalid pattern: "));
}

}  // namespace
}  // namespace quarnel::service

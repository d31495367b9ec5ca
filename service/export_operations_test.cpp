/*
 * Runs the export operations from end to end on a small crawl of three pages and one finding, kept
 * in a temporary folder. The fixture opens a service on a fixed clock and registers the crawl with
 * it, so that an operation can look it up by id; block_on then drives the coroutine to its result.
 * Expected folder names depend on that clock together with a TZ of UTC, because the placeholders
 * are filled with local time.
 */
#include "service/export_operations.h"

#include <gtest/gtest.h>

#include <ctime>

#include "service/block_on.h"
#include "service/crawl_fixture.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;

class FixedClock final : public Clock {
 public:
  // The dereference relies on the literal being well-formed RFC 3339.
  core::Timestamp now() const override { return *core::parse_rfc3339("2026-03-04T05:06:07Z"); }
};

struct ExportFixture {
  // Declared first: members are built in order and destroyed in reverse, so the folder is there
  // before the service opens its data directory in it and goes after the service has.
  TempDir dir{"quarnel-export-ops"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"), std::make_shared<FixedClock>());
  std::shared_ptr<OpenCrawl> crawl;
  ExportFixture() {
    // The counts expected below come from these rows: 3 tab rows, 1 finding row and 2 sitemap
    // URLs.
    auto file = testing::make_crawl_file(dir / "c.quarnel", core::CrawlConfig{},
                                         {{"https://s.test/"}, {"https://s.test/a"}, {"https://s.test/gone", 404}},
                                         {{"response_codes.client_error_4xx", "https://s.test/gone", {}}});
    crawl = testing::register_crawl(service, dir / "c.quarnel", file);
  }
};

TEST(ExpandExportDir, FillsDateTimeAndCrawl) {
  testing::ScopedEnv tz("TZ", "UTC");
  // localtime_r need not look at TZ again by itself, so the changed variable is put into force
  // here.
  tzset();
  EXPECT_EQ(expand_export_dir("out/{crawl}-{date}/{time}/{other}", *core::parse_rfc3339("2026-03-04T05:06:07Z"), "c1"),
            "out/c1-2026-03-04/050607/{other}");
}

TEST(RunExports, WritesEveryRequestIntoItsExpandedFolder) {
  testing::ScopedEnv tz("TZ", "UTC");
  tzset();
  ExportFixture f;
  const std::string dir = (f.dir / "out" / "{crawl}-{date}").string();
  std::vector<core::ExportSpec> requests;
  requests.push_back({core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv, dir, false});
  requests.push_back({core::BulkExport{core::BulkExportId::findings, ""}, core::Format::json, dir, false});
  requests.push_back({core::BulkExport{core::BulkExportId::extracted_text, ""}, core::Format::csv, dir, false});
  requests.push_back({core::Report{core::ReportId::orphan_pages, ""}, core::Format::csv, dir, false});
  requests.push_back({core::SitemapOptions{}, core::Format::xml, dir, false});
  auto result = block_on(f.service, run_exports(f.service, f.crawl->id, requests));
  ASSERT_TRUE(result.ok()) << result.error().message;
  const fs::path folder = f.dir / "out" / (f.crawl->id + "-2026-03-04");
  std::vector<std::string> names;
  for (const auto& p : result->files) {
    EXPECT_EQ(p.parent_path(), folder);
    EXPECT_TRUE(fs::exists(p)) << p;
    names.push_back(p.filename().string());
  }
  // Files come back in the order of the requests. The page-file set is one entry, a folder, so it
  // has no extension although csv was asked for.
  EXPECT_EQ(names, (std::vector<std::string>{"internal.csv", "findings.json", "extracted_text", "orphan_pages.csv",
                                             "sitemap.xml"}));
  EXPECT_EQ(result->rows, 3u + 1u + 0u + 0u + 2u);  // tab rows, finding rows, page files, sitemap URLs
}

TEST(RunExports, ACrawlThatIsNotOpenFailsWithNotFound) {
  ExportFixture f;
  std::vector<core::ExportSpec> requests{{core::Report{core::ReportId::crawl_summary, ""}, core::Format::csv,
                                          (f.dir / "x").string(), false}};
  auto result = block_on(f.service, run_exports(f.service, "nope", requests));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ServiceErrorKind::NotFound);
}

TEST(GenerateSitemap, CountsTheUrlsListed) {
  ExportFixture f;
  // The maps folder does not exist yet; the operation has to make it.
  auto result = block_on(f.service, generate_sitemap(f.service, f.crawl->id, {}, f.dir / "maps"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->files, std::vector<fs::path>{f.dir / "maps" / "sitemap.xml"});
  EXPECT_EQ(result->rows, 2u);
}

}  // namespace
}  // namespace quarnel::service

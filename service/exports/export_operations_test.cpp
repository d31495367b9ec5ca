/*
 * Checks the export operations through a real service, from the placeholders of a folder name to
 * the bytes on disk. Each test that needs a crawl builds its own fixture, a temporary folder with
 * a service on a fixed clock and a registered crawl of three pages, and runs the coroutines with
 * block_on. The remote tests compare what a remote caller gets with the local user's output for
 * the same request, then try ways of leaving the exports folder, including links planted there
 * beforehand.
 */
#include "service/exports/export_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>

#include "export/export_helpers.h"
#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;

class FixedClock final : public Clock {
 public:
  // With TZ at UTC this makes {date} 2026-03-04 and {time} 050607.
  core::Timestamp now() const override { return *core::parse_rfc3339("2026-03-04T05:06:07Z"); }
};

struct ExportFixture {
  // Has to stay the first member: the service opens its data directory inside this folder, and the
  // reverse order of destruction removes the folder last.
  TempDir dir{"quarnel-export-ops"};
  Service service = testing::open_or_die(testing::small_options(dir / "data"), std::make_shared<FixedClock>());
  std::shared_ptr<OpenCrawl> crawl;
  ExportFixture() {
    // One of the three pages answers 404 and carries the only finding. The expected counts rest on
    // this: 3 rows in a tab that lists all pages, 1 finding, 2 URLs in the sitemap.
    auto file = testing::make_crawl_file(dir / "c.quarnel", core::CrawlConfig{},
                                         {{"https://s.test/"}, {"https://s.test/a"}, {"https://s.test/gone", 404}},
                                         {{"response_codes.client_error_4xx", "https://s.test/gone", {}}});
    crawl = testing::register_crawl(service, dir / "c.quarnel", file);
  }
};

TEST(ExpandExportDir, FillsDateTimeAndCrawl) {
  testing::ScopedEnv tz("TZ", "UTC");
  // Without it localtime_r could go on using the zone read before TZ was changed.
  tzset();
  EXPECT_EQ(expand_export_dir("out/{crawl}-{date}/{time}/{other}", *core::parse_rfc3339("2026-03-04T05:06:07Z"), "c1"),
            "out/c1-2026-03-04/050607/{other}");
}

TEST(RunExports, WritesEveryRequestIntoItsExpandedFolder) {
  testing::ScopedEnv tz("TZ", "UTC");
  tzset();
  ExportFixture f;
  // {crawl} and {date} give the same folder for all the requests, which is what lets their file
  // names meet.
  const std::string dir = (f.dir / "out" / "{crawl}-{date}").string();
  std::vector<core::ExportSpec> requests;
  requests.push_back({core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv, dir, false});
  requests.push_back({core::BulkExport{core::BulkExportId::findings, ""}, core::Format::json, dir, false});
  requests.push_back({core::BulkExport{core::BulkExportId::extracted_text, ""}, core::Format::csv, dir, false});
  requests.push_back({core::Report{core::ReportId::orphan_pages, ""}, core::Format::csv, dir, false});
  requests.push_back({core::SitemapOptions{}, core::Format::xml, dir, false});
  // This tab's label differs from its id, so the file shows which of the two names it:
  // HTTP_status.csv.
  requests.push_back({core::TabExport{core::Tab::response_codes, std::nullopt}, core::Format::csv, dir, false});
  // A filter is appended after "-", and the dot in it must not survive as a second extension:
  // Internal-internal_html.csv.
  requests.push_back({core::TabExport{core::Tab::internal, "internal.html"}, core::Format::csv, dir, false});
  requests.push_back({core::BulkExport{core::BulkExportId::link_graph, ""}, core::Format::csv, dir, false});
  // Shares its label with link_graph, so the second file has to move aside to "_2".
  requests.push_back({core::BulkExport{core::BulkExportId::all_outlinks, ""}, core::Format::csv, dir, false});
  auto result = block_on(f.service, run_exports(f.service, f.crawl->id, requests));
  ASSERT_TRUE(result.ok()) << result.error().message;
  const fs::path folder = f.dir / "out" / (f.crawl->id + "-2026-03-04");
  std::vector<std::string> names;
  for (const auto& p : result->files) {
    // Holds for the page-file set as well, since its entry in the list is the folder and not the
    // files inside.
    EXPECT_EQ(p.parent_path(), folder);
    EXPECT_TRUE(fs::exists(p)) << p;
    names.push_back(p.filename().string());
  }
  // Tab and bulk entries are named after their labels as they read; reports
  // and sitemaps name their own files. The same name again gets "_2" rather
  // than overwriting the first file.
  EXPECT_EQ(names, (std::vector<std::string>{"Internal.csv", "Findings.json", "Extracted_text", "orphan_pages.csv",
                                             "sitemap.xml", "HTTP_status.csv", "Internal-internal_html.csv",
                                             "Link_graph_every_link.csv", "Link_graph_every_link_2.csv"}));
  // The terms follow the requests in order. After the sitemap's 2 come 3 response codes and 3
  // pages under the HTML filter; the two link tables add 0, as the fixture gives its pages no
  // links.
  EXPECT_EQ(result->rows, 3u + 1u + 0u + 0u + 2u + 3u + 3u + 0u + 0u)  // tab rows, finding rows, page files, sitemap URLs
      << result->rows;
}

TEST(RunExports, ACrawlThatIsNotOpenFailsWithNotFound) {
  ExportFixture f;
  std::vector<core::ExportSpec> requests{{core::Report{core::ReportId::crawl_summary, ""}, core::Format::csv,
                                          (f.dir / "x").string(), false}};
  // No crawl is registered under this id, so the lookup's error has to come out of the run with
  // its kind unchanged.
  auto result = block_on(f.service, run_exports(f.service, "nope", requests));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ServiceErrorKind::NotFound);
}

TEST(GenerateSitemap, CountsTheUrlsListed) {
  ExportFixture f;
  auto result = block_on(f.service, generate_sitemap(f.service, f.crawl->id, {}, f.dir / "maps"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->files, std::vector<fs::path>{f.dir / "maps" / "sitemap.xml"});
  EXPECT_EQ(result->rows, 2u);
}

// A folder named as an archive is refused by the service itself, whichever
// front end asked, and nothing of that name is made.
TEST(ExportFolders, OneNamedAsAnArchiveIsRefusedByEveryFolderExport) {
  ExportFixture f;
  const core::Report orphans{core::ReportId::orphan_pages, ""};
  // A page-file kind, so that the bulk export makes a folder; a table kind would take the same
  // path as a file and not be put to the test.
  const core::BulkExport pages{core::BulkExportId::extracted_text, ""};
  // The endings matter: the last component of "r.gz/" is empty and that of "p.zip/." is a dot, so
  // a check of the plain file name alone would miss both.
  for (const char* name : {"s.tar", "r.gz/", "p.zip/."}) {
    const fs::path folder = f.dir / name;
    auto maps = block_on(f.service, generate_sitemap(f.service, f.crawl->id, {}, folder));
    auto report = block_on(f.service, run_report(f.service, f.crawl->id, orphans, folder, core::Format::csv));
    auto bulk = block_on(f.service, bulk_export(f.service, f.crawl->id, pages, folder, core::Format::csv));
    auto cards = block_on(f.service, f.service.export_ai_files(f.crawl->id, {}, folder));
    ASSERT_FALSE(maps || report || bulk) << name;
    for (const auto* refused : {&maps.error(), &report.error(), &bulk.error()}) {
      EXPECT_EQ(refused->kind, ServiceErrorKind::InvalidInput) << name;
      EXPECT_THAT(refused->message, ::testing::HasSubstr("no folder of that name is made")) << name;
    }
    // The cards go through a method of the service instead of write_output, so their refusal is
    // checked apart, by its message.
    ASSERT_FALSE(cards) << name;
    EXPECT_THAT(cards.error().message, ::testing::HasSubstr("no folder of that name is made")) << name;
    // Normalized, so that the trailing "." of "p.zip/." is gone before the folder is looked for.
    EXPECT_FALSE(fs::exists(folder.lexically_normal())) << name;
  }
}

std::string slurp(const fs::path& path) {
  // Opened as binary so that the bytes are compared as they lie on disk. A file that cannot be
  // opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `folder` by its relative name, with its bytes.
std::map<std::string, std::string> folder_files(const fs::path& folder) {
  // A map sorts by name, which makes two folders comparable although directory iteration has no
  // fixed order.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) out[entry.path().lexically_relative(folder).string()] = slurp(entry.path());
  }
  return out;
}

// A remote caller's files, written through the exports folder's opening,
// are the local user's byte for byte, and answered under the names given.
TEST(RemoteExports, WriteTheLocalUsersBytesUnderTheNamesGiven) {
  ExportFixture f;
  const fs::path exports = f.service.data_dir() / "exports";
  const fs::path local = f.dir / "local";
  const std::string id = f.crawl->id;
  for (core::Format format : {core::Format::csv, core::Format::json, core::Format::ndjson, core::Format::xml}) {
    const std::string name = "internal." + std::string(exporting::format_extension(format));
    auto mine = block_on(f.service, export_tab(f.service, id, core::Tab::internal, std::nullopt, format, local / name));
    // The sub folder is not made by the test, so the remote export has to create it beneath the
    // exports folder.
    auto theirs = block_on(f.service, export_tab(f.service, id, core::Tab::internal, std::nullopt, format,
                                                 exports / "sub" / name, false, Caller::remote));
    ASSERT_TRUE(mine && theirs) << name << ": " << (theirs ? "" : theirs.error().message);
    // The answer must name the path that was asked for, not the one the service wrote through.
    EXPECT_EQ(theirs->files, std::vector<fs::path>{exports / "sub" / name});
    EXPECT_EQ(theirs->rows, mine->rows);
    EXPECT_EQ(slurp(exports / "sub" / name), slurp(local / name)) << name;
  }
  auto xlsx = block_on(f.service, export_tab(f.service, id, core::Tab::internal, std::nullopt, core::Format::xlsx,
                                             exports / "internal.xlsx", false, Caller::remote));
  ASSERT_TRUE(xlsx) << xlsx.error().message;
  // A workbook is a ZIP container, which begins with these two letters; here the start of the file
  // is checked instead of comparing it with a local copy.
  EXPECT_EQ(slurp(exports / "internal.xlsx").substr(0, 2), "PK");

  const core::BulkExport pages{core::BulkExportId::extracted_text, ""};
  ASSERT_TRUE(block_on(f.service, bulk_export(f.service, id, pages, local / "pages", core::Format::csv)));
  auto bulk = block_on(f.service, bulk_export(f.service, id, pages, exports / "pages", core::Format::csv, Caller::remote));
  ASSERT_TRUE(bulk) << bulk.error().message;
  // Compares names and contents together, so a missing or an extra page file fails as well as a
  // changed byte.
  EXPECT_EQ(folder_files(exports / "pages"), folder_files(local / "pages"));
  for (const fs::path& file : bulk->files) EXPECT_TRUE(file.string().starts_with((exports / "pages").string())) << file;

  const core::Report orphans{core::ReportId::orphan_pages, ""};
  ASSERT_TRUE(block_on(f.service, run_report(f.service, id, orphans, local / "report", core::Format::csv)));
  auto report = block_on(f.service, run_report(f.service, id, orphans, exports / "report", core::Format::csv, Caller::remote));
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(folder_files(exports / "report"), folder_files(local / "report"));

  ASSERT_TRUE(block_on(f.service, generate_sitemap(f.service, id, {}, local / "maps")));
  auto maps = block_on(f.service, generate_sitemap(f.service, id, {}, exports / "maps", Caller::remote));
  ASSERT_TRUE(maps) << maps.error().message;
  EXPECT_EQ(maps->files, std::vector<fs::path>{exports / "maps" / "sitemap.xml"});
  EXPECT_EQ(folder_files(exports / "maps"), folder_files(local / "maps"));
}

TEST(RemoteExports, WriteNothingOutsideTheExportsFolder) {
  ExportFixture f;
  const fs::path exports = f.service.data_dir() / "exports";
  const fs::path elsewhere = f.dir / "elsewhere";
  // Made by hand, because the links below must lie in it before the first export runs.
  fs::create_directories(exports);
  fs::create_directories(elsewhere);
  // exports/out looks like a path inside the exports folder but leads out of it, so comparing path
  // text would not be enough to refuse it.
  fs::create_symlink(elsewhere, exports / "out");
  // A link planted at the file's own name is replaced, not written through.
  std::ofstream(elsewhere / "kept.csv") << "kept";
  fs::create_symlink(elsewhere / "kept.csv", exports / "planted.csv");
  const std::string id = f.crawl->id;
  auto tab = [&](const fs::path& path) {
    return block_on(f.service, export_tab(f.service, id, core::Tab::internal, std::nullopt, core::Format::csv, path,
                                          false, Caller::remote));
  };
  // Three ways out: climbing with "..", a path that lies elsewhere from the start, and a folder
  // inside that is a link.
  for (const fs::path& path : {exports / "../x.csv", elsewhere / "x.csv", exports / "out/x.csv"}) {
    auto refused = tab(path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput) << refused.error().message;
  }
  // Folder exports are held separately from single files, so they are tried too: first a folder
  // beneath the link, then the link itself as the folder.
  auto report = block_on(f.service, run_report(f.service, id, core::Report{core::ReportId::orphan_pages, ""},
                                               exports / "out/report", core::Format::csv, Caller::remote));
  EXPECT_FALSE(report);
  auto maps = block_on(f.service, generate_sitemap(f.service, id, {}, exports / "out", Caller::remote));
  EXPECT_FALSE(maps);
  // This one succeeds: the name is inside the exports folder, and the link there gives way to a
  // regular file while its old target keeps its contents.
  ASSERT_TRUE(tab(exports / "planted.csv"));
  EXPECT_FALSE(fs::is_symlink(exports / "planted.csv"));
  EXPECT_EQ(slurp(elsewhere / "kept.csv"), "kept");
  // kept.csv must be the one entry, so the refused exports left neither a file nor a folder
  // behind. The count has to come before the local export below, which adds mine.csv to the same
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 1);
  // The place that exports/../x.csv would have reached.
  EXPECT_FALSE(fs::exists(f.service.data_dir() / "x.csv"));
  // The local user writes where they say.
  EXPECT_TRUE(block_on(f.service, export_tab(f.service, id, core::Tab::internal, std::nullopt, core::Format::csv,
                                             elsewhere / "mine.csv")));
}

}  // namespace
}  // namespace quarnel::service

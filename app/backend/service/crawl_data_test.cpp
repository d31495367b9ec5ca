// What the screens read and write of a crawl the backend ran on a loopback
// site: the grid, the issues and the URL details, the stored crawls, the
// exports read back by the table reader, the AI-fix package, a data import
// and a log import.
#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>
#include <set>

#include "app/backend/service/service_backend_fixture.h"
#include "app/backend/service/window_mcp_call.h"
#include "analysis/site/test_crawl.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/ui/cell_text.h"
#include "app/ui/number_format.h"
#include "core/records/page_render.h"
#include "service/data_dir/data_dir.h"
#include "service/imports/table_reader.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"
#include "testing/free_port.h"
#include "testing/program_run.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Every row of a CSV or workbook file as the import reader reads it.
std::vector<std::vector<std::string>> read_table(const fs::path& path) {
  const auto delimiter = service::is_workbook_path(path) ? service::Delimiter::comma : *service::delimiter_of_file(path);
  auto reader = service::open_table_reader(path, delimiter);
  if (!reader) throw std::runtime_error(reader.error().message);
  std::vector<std::vector<std::string>> rows;
  service::TableRow row;
  while (*service::next_table_row(*reader, row)) rows.push_back(row);
  return rows;
}

std::set<std::string> zip_entries(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::set<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names.insert(zip_get_name(archive, i, 0));
  zip_close(archive);
  return names;
}

class CrawledSite : public ::testing::Test {
 protected:
  void SetUp() override { id = env.crawl_to_the_end(); }
  BackendSite env{24};
  std::string id;
  ServiceBackend& backend() { return *env.backend; }
  std::string url(const std::string& path) const { return env.server.url(path); }
};

// The source view and the detail panel read a page's stored HTML in the
// charset the crawl read it in, as its extracted text is.
TEST(PageSource, TheStoredHtmlReadsInTheCrawlsCharset) {
  BackendSite env{2};
  const struct {
    const char* path;
    std::string body;
    const char* content_type;
  } pages[] = {
      {"/latin.html", "<html><body><p>Caf\xE9 cr\xE8me</p></body></html>", "text/html"},
      {"/marked.html", "\xEF\xBB\xBF<html><body><p>Caf\xC3\xA9 cr\xC3\xA8me</p></body></html>",
       "text/html; charset=iso-8859-1"},
  };
  std::string links;
  for (const auto& page : pages) {
    env.server.serve(page.path, quarnel::testing::Response::text(200, page.body, page.content_type));
    links += "<a href=\"" + std::string(page.path) + "\">x</a>";
  }
  env.server.serve("/", quarnel::testing::Response::html("<html><body>" + links + "</body></html>"));
  env.crawl_to_the_end(1);
  for (const auto& page : pages) {
    const std::string url = env.server.url(page.path);
    const auto source = env.backend->page_html(url, false);
    ASSERT_TRUE(source) << page.path;
    EXPECT_NE(source->find("Caf\u00e9 cr\u00e8me"), std::string::npos) << page.path << ": " << *source;
    const auto panel = env.backend->url_detail_panel(url);
    ASSERT_TRUE(panel && panel->html) << page.path;
    EXPECT_EQ(*panel->html, *source) << page.path;
    ASSERT_TRUE(panel->record.data) << page.path;
    EXPECT_NE(panel->record.data->text.find("Caf\u00e9 cr\u00e8me"), std::string::npos) << page.path;
  }
}

// A style sheet's source reads by its own rule: its @charset counts.
TEST(PageSource, AStoredStyleSheetReadsInItsOwnCharset) {
  BackendSite env{2};
  env.server.serve("/s.css", quarnel::testing::Response::text(
                                 200, "@charset \"shift_jis\";\n/* \x93\xFA\x96\x7B */ b { color: red }", "text/css"));
  env.server.serve("/", quarnel::testing::Response::html(
                            "<html><head><link rel=stylesheet href=\"/s.css\"></head><body>x</body></html>"));
  env.crawl_to_the_end(1);
  const auto source = env.backend->page_html(env.server.url("/s.css"), false);
  ASSERT_TRUE(source);
  EXPECT_NE(source->find("/* \u65e5\u672c */"), std::string::npos) << *source;
}

TEST_F(CrawledSite, TheGridTheIssuesAndOneUrlReadTheLoadedCrawl) {
  const FilterCounts counts = backend().list_filters();
  ASSERT_TRUE(counts.contains("internal.all"));
  ASSERT_TRUE(counts.contains("internal.html"));
  EXPECT_GE(counts.at("internal.html"), env.site.pages.size());
  const GridQuery html{"internal.html", "", std::pair<std::uint8_t, bool>{0, true}};
  EXPECT_EQ(backend().count_urls(html), counts.at("internal.html"));

  const GridPage page = backend().query_urls(html, 2, 5);
  EXPECT_EQ(page.offset, 2u);
  EXPECT_EQ(page.total, counts.at("internal.html"));
  ASSERT_EQ(page.rows.size(), 5u);
  EXPECT_TRUE(std::is_sorted(page.rows.begin(), page.rows.end(),
                             [](const auto& a, const auto& b) { return a.url < b.url; }));
  // Every row fills the grid's "Fetched at" column (35).
  for (const auto& record : page.rows) {
    ASSERT_FALSE(record.fetch.request_headers.empty());
    EXPECT_EQ(record.fetch.request_headers.back().first, "x-quarnel-crawled-at");
    // The stored local time to the second, read in the language's form.
    EXPECT_EQ(record.fetch.request_headers.back().second.size(), 19u) << record.fetch.url;
    EXPECT_EQ(ui::format_cell_value(record, 35), ui::format_date_time_text(record.fetch.request_headers.back().second))
        << record.fetch.url;
    EXPECT_NE(ui::format_cell_value(record, 35), record.fetch.request_headers.back().second) << record.fetch.url;
  }
  // A tab with columns only the stored record holds reads it, headers and all.
  const GridPage secure = backend().query_urls({"security.https", "", std::nullopt}, 0, 3);
  const GridPage plain = backend().query_urls({"internal.all", "", std::nullopt}, 0, 3);
  ASSERT_FALSE(plain.rows.empty());
  EXPECT_TRUE(plain.rows[0].fetch.headers.empty());  // rebuilt from the row
  for (const auto& record : secure.rows) {
    EXPECT_FALSE(record.fetch.headers.empty());
    // The stored local time to the second, read in the language's form.
    EXPECT_EQ(record.fetch.request_headers.back().second.size(), 19u) << record.fetch.url;
    EXPECT_EQ(ui::format_cell_value(record, 35), ui::format_date_time_text(record.fetch.request_headers.back().second))
        << record.fetch.url;
    EXPECT_NE(ui::format_cell_value(record, 35), record.fetch.request_headers.back().second) << record.fetch.url;
  }
  const GridPage searched = backend().query_urls({"internal.html", "  " + env.site.pages[1] + "  ", std::nullopt}, 0, 10);
  EXPECT_GE(searched.total, 1u);

  const IssueList issues = backend().list_issues();
  ASSERT_FALSE(issues.issues.empty());
  EXPECT_TRUE(std::is_sorted(issues.issues.begin(), issues.issues.end(), [](const IssueRow& a, const IssueRow& b) {
    return std::tuple(a.kind, -int(a.priority), -std::int64_t(a.count)) <
           std::tuple(b.kind, -int(b.priority), -std::int64_t(b.count));
  }));
  const IssueRow first = issues.issues.front();
  ASSERT_TRUE(backend().accept_finding(first.id, std::nullopt, "known"));
  const IssueList accepted = backend().list_issues();
  ASSERT_EQ(accepted.accepted.size(), 1u);
  EXPECT_EQ(accepted.accepted[0].rule, first.id);
  ASSERT_TRUE(backend().unaccept_finding(first.id, std::nullopt));
  EXPECT_TRUE(backend().list_issues().accepted.empty());

  const auto health = backend().crawl_overview();
  ASSERT_TRUE(health);
  EXPECT_GE(health->pages, env.site.pages.size());
  EXPECT_FALSE(backend().crawl_uses_rendering());

  const std::string home = url("/");
  const auto record = backend().get_url_details(home);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->url, home);
  EXPECT_FALSE(backend().get_outlinks(home).empty());
  const auto html_text = backend().page_html(home, false);
  ASSERT_TRUE(html_text);
  EXPECT_NE(html_text->find("<html"), std::string::npos);
  EXPECT_FALSE(backend().page_html(home, true)) << "the page was not rendered";
  const auto panel = backend().url_detail_panel(home);
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->outlinks.empty());
  EXPECT_EQ(panel->outlinks_total, backend().get_outlinks(home).size());
  EXPECT_FALSE(panel->link_status.empty());
  EXPECT_EQ(panel->link_status.begin()->first.rfind(env.server.base_url(), 0), 0u);
  for (const auto& row : backend().ngrams(home, 2)) {
    EXPECT_EQ(std::count(row.ngram.begin(), row.ngram.end(), ' '), 1) << row.ngram;
  }

  // The site's images sit in /img/, a folder without pages: the Folders
  // view lists it with its crawled files.
  const std::vector<DirectoryNode> tree = backend().directory_tree();
  ASSERT_EQ(tree.size(), 1u);
  const auto img = std::find_if(tree[0].children.begin(), tree[0].children.end(),
                                [](const DirectoryNode& node) { return node.name == "/img/"; });
  ASSERT_NE(img, tree[0].children.end()) << "no /img/ among " << tree[0].children.size() << " folders";
  EXPECT_GE(img->pages, 4u);
  EXPECT_EQ(tree[0].pages, backend().list_filters().at("internal.all"));
  EXPECT_FALSE(backend().response_time_histogram().empty());
  const GraphData graph = backend().link_graph(10);
  EXPECT_EQ(graph.nodes.size(), 10u);
  EXPECT_EQ(graph.labels.size(), 10u);
  EXPECT_FALSE(graph.edges.empty());
  for (const auto& [from, to] : graph.edges) EXPECT_NE(from, to);
  EXPECT_EQ(backend().directory_graph(1).nodes.size(), 1u);
  EXPECT_TRUE(backend().take_notices().empty());
}

TEST_F(CrawledSite, StoredCrawlsListOpenRenameAndDelete) {
  auto rows = backend().list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].is_loaded);
  EXPECT_FALSE(rows[0].resumable);
  EXPECT_EQ(rows[0].state, CrawlState::finished);
  EXPECT_EQ(rows[0].path_text, rows[0].file_text);
  EXPECT_EQ(rows[0].selection, 2);
  EXPECT_EQ(rows[0].created_text.size(), 16u);  // "%Y-%m-%d %H:%M"
  const std::string path = rows[0].path_text;

  // Opening by another spelling of the path is still the loaded crawl.
  backend().clear_crawl();
  EXPECT_FALSE(backend().list_crawls()[0].is_loaded);
  const std::string spelled = (fs::path(path).parent_path() / "." / fs::path(path).filename()).string();
  ASSERT_TRUE(backend().open_crawl(spelled));
  EXPECT_EQ(backend().current_crawl_id(), id);
  EXPECT_EQ(backend().crawl_state(), CrawlState::finished);
  EXPECT_TRUE(backend().list_crawls()[0].is_loaded);
  ASSERT_TRUE(backend().loaded_crawl_config());

  // A name in any script keeps its letters in the list; a refused one says
  // why in the window's language.
  std::string current = path;
  for (const auto& [name, listed] : std::vector<std::pair<std::string, std::string>>{
           {"ショップ 12月 テスト", "ショップ-12月-テスト"}, {"Магазин тест", "Магазин-тест"},
           {"متجر", "متجر"}, {"हिन्दी", "हिन्दी"}}) {
    auto named = backend().rename_crawl(current, name);
    ASSERT_TRUE(named) << named.error();
    rows = backend().list_crawls();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, listed);
    EXPECT_EQ(backend().current_crawl_id(), listed);
    current = rows[0].path_text;
  }
  set_current_locale("ja");
  EXPECT_EQ(backend().rename_crawl(current, " !!! ").error(), "クロール名には文字か数字を 1 つ以上含めてください");
  EXPECT_EQ(backend().rename_crawl(current, "हिन्दी").error(),
            "「हिन्दी」という名前のクロールはすでにあります。別の名前を選んでください");
  set_current_locale("en");
  EXPECT_EQ(backend().rename_crawl(current, "NUL").error(),
            "“NUL” is a name the system keeps for a device: choose another name");

  auto renamed = backend().rename_crawl(current, "shop");
  ASSERT_TRUE(renamed) << renamed.error();
  rows = backend().list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].is_loaded);
  EXPECT_NE(rows[0].path_text, path);
  EXPECT_EQ(backend().current_crawl_id(), "shop");
  EXPECT_FALSE(backend().list_filters().empty()) << "the renamed crawl still answers";

  auto deleted = backend().delete_crawl(rows[0].path_text);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_TRUE(backend().list_crawls().empty());
  EXPECT_EQ(backend().crawl_state(), CrawlState::idle);
  EXPECT_FALSE(backend().current_crawl_id());
  EXPECT_FALSE(fs::exists(rows[0].path_text));
}

// The loaded crawl's file moved away under it leaves the history's list; the
// history says where it went, once.
TEST_F(CrawledSite, AFileMovedAwayIsSaidOnceWhenTheHistoryLosesIt) {
  const auto rows = backend().list_crawls();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(backend().take_notices().empty());
  const fs::path file = rows[0].path_text;
  fs::rename(file, env.dir / "elsewhere.quarnel");
  EXPECT_TRUE(backend().list_crawls().empty());
  const std::vector<Notice> told = backend().take_notices();
  ASSERT_EQ(told.size(), 1u);
  const TextArg args[] = {arg("path", file.string())};
  EXPECT_EQ(told[0].text, translate("app.notice.crawl_file_gone", std::nullopt, args).str());
  EXPECT_TRUE(told[0].error);
  (void)backend().list_crawls();
  EXPECT_TRUE(backend().take_notices().empty()) << "once";
  // Back in its place it is listed again; moved away a second time, it is
  // said again.
  fs::rename(env.dir / "elsewhere.quarnel", file);
  ASSERT_EQ(backend().list_crawls().size(), 1u);
  EXPECT_TRUE(backend().take_notices().empty());
  fs::rename(file, env.dir / "elsewhere.quarnel");
  EXPECT_TRUE(backend().list_crawls().empty());
  EXPECT_EQ(backend().take_notices().size(), 1u) << "a second disappearance";
}

// Another crawl's file renamed over the loaded crawl's, and opened under
// that name by an MCP client (which closes the crawl whose file left the
// name, and opens the new one under its id): what the screens read of the
// crawl shown beside the service (a page's stored HTML) is never the other
// crawl's. The window says once that the file is no longer the crawl shown.
TEST_F(CrawledSite, AFileThatIsNoLongerTheCrawlShownIsNotReadForIt) {
  const std::string home = url("/");
  ASSERT_TRUE(backend().page_html(home, false));
  const fs::path shown = backend().list_crawls().at(0).path_text;
  env.server.serve("/", quarnel::testing::Response::html("<html><body><p>another crawl</p></body></html>"));
  env.crawl_to_the_end();
  fs::path other;
  for (const auto& row : backend().list_crawls()) {
    if (!service::same_path(row.path_text, shown)) other = row.path_text;
  }
  ASSERT_FALSE(other.empty());
  ASSERT_TRUE(backend().open_crawl(shown.string()));
  (void)backend().take_notices();
  fs::rename(other, shown);
  DesktopSettings settings = backend().settings();
  settings.mcp_port = quarnel::testing::free_port();
  ASSERT_TRUE(backend().save_settings(settings));
  ASSERT_TRUE(backend().start_mcp_server());
  const auto opened = testing::call_window_mcp(settings.mcp_port, backend().settings().mcp_token, "open_crawl",
                                               core::json::serialize(core::json::Value(
                                                   core::json::Object{{"path", shown.string()}})));
  ASSERT_TRUE(opened.is_object());
  const auto html = backend().page_html(home, false);
  EXPECT_FALSE(html && html->find("another crawl") != std::string::npos) << "the other crawl's page was read";
  EXPECT_FALSE(html);
  const std::vector<Notice> told = backend().take_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find("was replaced by another file"), std::string::npos) << told[0].text;
  EXPECT_FALSE(backend().page_html(home, false));
  EXPECT_TRUE(backend().take_notices().empty()) << "said once";
  backend().stop_mcp_server();
}

// The crawl shown back under its name once the service holds another file
// under its id (an MCP client opened the file renamed over it, and that
// file left again): the grid reads the stored records of the crawl shown
// from its file only read, the service being its one writer. An index the
// file lacks is not built, and nothing of the file is written.
TEST_F(CrawledSite, TheGridReadsTheCrawlShownFromItsFileOnlyRead) {
  const fs::path shown = backend().list_crawls().at(0).path_text;
  env.crawl_to_the_end();
  fs::path other;
  for (const auto& row : backend().list_crawls()) {
    if (!service::same_path(row.path_text, shown)) other = row.path_text;
  }
  ASSERT_FALSE(other.empty());
  ASSERT_TRUE(backend().open_crawl(shown.string()));
  (void)backend().take_notices();
  const fs::path aside = env.dir / "aside.quarnel";
  fs::rename(shown, aside);
  fs::rename(other, shown);
  DesktopSettings settings = backend().settings();
  settings.mcp_port = quarnel::testing::free_port();
  ASSERT_TRUE(backend().save_settings(settings));
  ASSERT_TRUE(backend().start_mcp_server());
  const auto opened = testing::call_window_mcp(settings.mcp_port, backend().settings().mcp_token, "open_crawl",
                                               core::json::serialize(core::json::Value(
                                                   core::json::Object{{"path", shown.string()}})));
  ASSERT_TRUE(opened.is_object());
  backend().stop_mcp_server();
  // The store beside the name was the shown crawl's: set aside as the
  // other crawl opened there, and told in the window as well.
  std::string told;
  for (const Notice& notice : backend().take_notices()) told += notice.text + "\n";
  EXPECT_NE(told.find(shown.string() + "-plugins.db is the plug-in store of another crawl than "), std::string::npos)
      << told;
  // The crawl shown back under its name, held by no one, without one of the
  // indexes a writer's opening builds.
  fs::rename(shown, other);
  fs::rename(aside, shown);
  const auto sql = [&](const std::string& statement) {
    auto run = quarnel::testing::run_program({"sqlite3", shown.string(), statement});
    return run ? run->output : "sqlite3: " + run.error();
  };
  const std::string index = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_links_to'";
  ASSERT_EQ(sql("DROP INDEX idx_links_to; " + index), "0\n");
  const std::string before = service::testing::slurp(shown);

  const GridPage secure = backend().query_urls({"security.all", "", std::nullopt}, 0, 5);
  ASSERT_FALSE(secure.rows.empty());
  for (const auto& record : secure.rows) {
    EXPECT_FALSE(record.fetch.headers.empty()) << record.fetch.url << ": not read from the stored record";
  }
  EXPECT_TRUE(backend().take_notices().empty());
  EXPECT_EQ(sql(index), "0\n") << "an index was built in the file";
  EXPECT_TRUE(service::testing::slurp(shown) == before) << "the file was written";
}

// The orphan pages of a crawl stopped before its analysis are not known: the
// report keeps its header only and the outcome says why; after the
// analysis it says nothing of the kind.
TEST(OrphanReport, AStoppedCrawlsReportSaysItsRowsWaitForTheAnalysis) {
  register_translations();
  set_current_locale("en");
  BackendSite env(40, 40, 250);
  ASSERT_TRUE(env.backend->start_crawl(env.config(1)));
  ASSERT_TRUE(eventually([&] { return env.backend->crawl_progress().crawled >= 3; }, 60s, 10ms));
  env.backend->stop_crawl();
  ASSERT_TRUE(eventually([&] { return env.backend->crawl_state() == CrawlState::paused; }, 60s, 10ms));
  const core::Report orphans{core::ReportId::orphan_pages, ""};
  auto stopped = env.backend->report(orphans, core::Format::csv, (env.dir / "stopped").string());
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->rows, 0u);
  EXPECT_EQ(stopped->notes, std::vector<std::string>{translate("app.export.orphans_pending").str()});

  env.crawl_to_the_end();
  auto finished = env.backend->report(orphans, core::Format::csv, (env.dir / "finished").string());
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_TRUE(finished->notes.empty());
}

TEST_F(CrawledSite, ExportsAndReportsWriteFilesTheirReadersReadBack) {
  const fs::path out = env.dir / "out";
  auto tab = backend().export_tab("internal.all", (out / "internal.csv").string());
  ASSERT_TRUE(tab) << tab.error();
  const auto table = read_table(out / "internal.csv");
  ASSERT_EQ(table.size(), *tab + 1);  // the header and one row per URL
  EXPECT_EQ(*tab, backend().list_filters().at("internal.all"));
  auto filtered = backend().export_tab("internal.html", (out / "html.xlsx").string());
  ASSERT_TRUE(filtered) << filtered.error();
  EXPECT_EQ(read_table(out / "html.xlsx").size(), *filtered + 1);

  auto report = backend().report({core::ReportId::crawl_summary, ""}, core::Format::csv, (out / "reports").string());
  ASSERT_TRUE(report) << report.error();
  ASSERT_FALSE(report->files.empty());
  EXPECT_GT(read_table(report->files.front()).size(), 1u);

  auto bulk = backend().bulk_export({core::BulkExportId::all_outlinks, ""}, (out / "links.csv").string());
  ASSERT_TRUE(bulk) << bulk.error();
  EXPECT_EQ(read_table(out / "links.csv").size(), bulk->rows + 1);

  core::SitemapOptions sitemap;
  auto sitemaps = backend().generate_sitemap(sitemap, (out / "sitemaps").string());
  ASSERT_TRUE(sitemaps) << sitemaps.error();
  ASSERT_FALSE(sitemaps->files.empty());
  EXPECT_NE(service::testing::slurp(sitemaps->files.front()).find("<urlset"), std::string::npos);

  auto broken = backend().export_broken_links({}, (out / "broken.csv").string());
  ASSERT_TRUE(broken) << broken.error();
  EXPECT_EQ(*broken, backend().broken_links_count().all);
  EXPECT_GT(*broken, 0u);
  EXPECT_EQ(read_table(out / "broken.csv")[0][0], "Source");
}

TEST_F(CrawledSite, TheAiFixPromptAndPackageCarryTheFindings) {
  auto prompt = backend().ai_fix_prompt(url("/"));
  ASSERT_TRUE(prompt) << prompt.error();
  EXPECT_TRUE(prompt->starts_with("# Fix the findings on " + url("/"))) << *prompt;
  EXPECT_NE(prompt->find("## Instructions"), std::string::npos);

  const fs::path zip = env.dir / "nested" / "fix.zip";
  auto package = backend().export_ai_fix_bundle(zip.string());
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->files, std::vector<std::string>{zip.string()});
  const auto entries = zip_entries(zip);
  ASSERT_TRUE(entries.contains("AI-FIX-INSTRUCTIONS.md"));
  EXPECT_GT(entries.size(), 1u);
  for (const auto& name : entries) {
    if (name != "AI-FIX-INSTRUCTIONS.md") {
      EXPECT_TRUE(name.starts_with("findings/0")) << name;
    }
  }
  EXPECT_GT(package->rows, 0u);
}

TEST_F(CrawledSite, ADataFileAndAServerLogImportIntoTheLoadedCrawl) {
  std::string csv = "url,score,note\n";
  for (std::size_t i = 0; i < env.site.pages.size(); ++i) {
    csv += url(env.site.pages[i]) + "," + std::to_string(i) + ",n" + std::to_string(i) + "\n";
  }
  csv += "https://elsewhere.test/x,1,outside\n";
  const fs::path file = env.dir.write("scores.csv", csv);

  auto preview = backend().preview_import_file(file.string());
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->url_column, 0u);
  auto report = backend().import_data(file.string(), "scores", std::nullopt, std::nullopt);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->rows_matched, env.site.pages.size());
  EXPECT_EQ(report->rows_not_in_crawl, 1u);

  const auto sources = backend().list_imported_sources();
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].name, "scores");
  EXPECT_EQ(sources[0].columns, (std::vector<store::ImportColumn>{{"url", false}, {"score", true}, {"note", false}}));
  EXPECT_EQ(backend().imported_counts().sources, 1u);
  service::ImportedRowsQuery query;
  query.source = "scores";
  auto rows = backend().imported_rows(query);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->total, env.site.pages.size() + 1);
  EXPECT_EQ(rows->columns, sources[0].columns);
  query.sort = "nothing";
  // The store refuses the sort; the service passes its error on as a storage error.
  EXPECT_EQ(backend().imported_rows(query).error(),
            "Crawl file error: cannot sort by 'nothing': not an imported column");

  backend().set_priority_column(core::ImportRef{"scores", "score"});
  EXPECT_EQ(backend().priority_column(), (core::ImportRef{"scores", "score"}));
  backend().set_priority_column(core::ImportRef{"scores", "note"});  // not numeric
  const auto notices = backend().take_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].error);
  EXPECT_EQ(backend().priority_column(), (core::ImportRef{"scores", "score"}));

  const std::string host = env.server.base_url().substr(std::string("http://").size());
  std::string log;
  for (int i = 0; i < 3; ++i) {
    log += "66.249.66.1 - - [10/Oct/2024:13:55:36 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" "
           "\"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n";
  }
  const fs::path access = env.dir.write("access.log", log);
  std::atomic<int> progress_calls{0};
  auto logs = backend().import_logs({access.string()}, std::nullopt, service::LogFormat::automatic,
                                    [&](float, std::string_view) { ++progress_calls; }, [] { return false; });
  ASSERT_TRUE(logs) << logs.error();
  EXPECT_EQ(logs->summary.bot_lines, 3u);
  EXPECT_FALSE(backend().list_bots().empty());
  EXPECT_TRUE(backend().log_import_summary());
  auto hits = backend().bot_hit_rows({});
  ASSERT_TRUE(hits) << hits.error();
  EXPECT_FALSE(hits->rows.empty());
  backend().clear_log_import();
  EXPECT_FALSE(backend().log_import_summary());
  backend().delete_imported_source("scores");
  EXPECT_TRUE(backend().list_imported_sources().empty());
  backend().delete_imported_source("scores");
  const auto gone = backend().take_notices();
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].text, "Not found: no imported source is named 'scores'");
}

// The summary's render figures are the crawl status's: a crawl that renders
// its pages counts those the browser rendered and failed, one that renders
// nothing has none.
TEST(StoredCrawlSummary, TheRenderFiguresOfAnOpenedCrawl) {
  quarnel::testing::TempDir dir("quarnel-backend-render");
  for (const core::RenderMode mode : {core::RenderMode::java_script, core::RenderMode::text_only}) {
    const fs::path path = dir / (mode == core::RenderMode::java_script ? "rendered.quarnel" : "text.quarnel");
    core::CrawlConfig config = core::default_crawl_config();
    config.start_urls = {"https://s.test/"};
    config.render = mode;
    {
      auto file = store::CrawlFile::create(path, config);
      ASSERT_TRUE(file);
      core::PageRecord rendered = analysis::testing::html_page("https://s.test/");
      rendered.data = core::PageData{};
      core::PageRecord failed = analysis::testing::html_page("https://s.test/b");
      failed.data = core::PageData{};
      failed.fetch.console_log = {std::string(core::kRenderFailedLine) + "network: net::ERR_UNSAFE_PORT"};
      ASSERT_TRUE((*file)->write_page(rendered));
      ASSERT_TRUE((*file)->write_page(failed));
      ASSERT_TRUE((*file)->write_state_meta(CrawlState::finished));
      ASSERT_TRUE((*file)->close());
    }
    auto backend = testing::open_backend(dir / "data");
    ASSERT_TRUE(backend->open_crawl(path.string()));
    const std::optional<CrawlHealth> health = backend->crawl_overview();
    ASSERT_TRUE(health);
    if (mode == core::RenderMode::java_script) {
      EXPECT_EQ(health->render, (core::RenderTally{1, 1, "network: net::ERR_UNSAFE_PORT"}));
    } else {
      EXPECT_FALSE(health->render);
    }
    backend->shutdown();
  }
}

}  // namespace
}  // namespace quarnel::app

/*
 * Exercises the builders that turn stored crawl data into export rows, redirect and canonical
 * nodes, and page files. Tests of pure steps hand a core::PageRecord or core::Link straight to the
 * function. The CrawlRowsTest ones first write pages into a temporary crawl and then read them
 * back, so the records must be written before the target map is built. Rows are compared cell by
 * cell, which makes column order part of what is checked.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/bot_hit_rows.h"
#include "export/chain_nodes.h"
#include "export/export_helpers.h"
#include "export/link_rows.h"
#include "export/page_files.h"
#include "export/test_export_crawl.h"
#include "store/crawl_file_io.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;

// Kind and nofollow stay at their defaults, so a test sets only the property it is about.
core::Link link_to(const std::string& to) {
  core::Link l;
  l.from = "https://a.test/";
  l.to = to;
  l.anchor = "Go";
  l.position = core::LinkPosition::content;
  return l;
}

TEST(LinkRow, CellsAndDestinationStatus) {
  // The first member is the status and the third the size. Status 0 is a known page that gave no
  // answer, and it has to show as the number 0 with "No Response", not as an empty cell.
  TargetMap targets{{"https://a.test/dead", {0, true, 0, false}}, {"https://a.test/ok", {200, true, 10, false}}};
  core::Link dead = link_to("https://a.test/dead");
  dead.nofollow = true;
  // An unknown position leaves the cell at index 9 empty, where `ok` below shows "Content".
  dead.position = core::LinkPosition::unknown;
  dead.kind = core::LinkKind::image;
  dead.alt = "";
  EXPECT_EQ(link_row(dead, &targets),
            (Row{Cell::Text("Image"), Cell::Text("https://a.test/"), Cell::Text("https://a.test/dead"),
                 Cell::Text("Go"), Cell(), Cell::Bool(false), Cell(), Cell(), Cell::Text("Absolute"), Cell(),
                 Cell::Int(0), Cell::Text("No Response"), Cell::Bool(false)}));
  const Row ok = link_row(link_to("https://a.test/ok"), &targets);
  EXPECT_EQ(ok[9], Cell::Text("Content"));
  EXPECT_EQ(ok[10], Cell::Int(200));
  EXPECT_EQ(ok[11], Cell::Text("OK"));
  // A destination absent from the map has empty status cells, which keeps "not crawled" apart from
  // the status 0 above.
  const Row outside = link_row(link_to("https://elsewhere.test/"), &targets);
  EXPECT_TRUE(outside[10].is_empty());
  EXPECT_TRUE(outside[11].is_empty());
  // The map is optional: with a null pointer even a URL that was crawled gets no status.
  EXPECT_TRUE(link_row(link_to("https://a.test/ok"), nullptr)[10].is_empty());
  // The header has to stay as wide as the 13 cells of the full row compared above.
  EXPECT_EQ(link_row_header().size(), 13u);
}

// Gives each test its own crawl, so records written by one test are not seen by another.
class CrawlRowsTest : public ::testing::Test {
 protected:
  // Opens a new reader object over the same crawl file at each call; the tests call it after their
  // writes.
  store::CrawlFileIo io() { return store::CrawlFileIo(crawl.file()); }
  TestExportCrawl crawl;
};

TEST_F(CrawlRowsTest, TargetMapTakesTheLaterRecord) {
  core::PageRecord a = TestExportCrawl::html_page("https://a.test/x");
  a.fetch.status = 404;
  crawl.write(a);
  core::PageRecord moved = TestExportCrawl::html_page("https://a.test/m");
  // The record's URL itself answered 301, so its map entry must carry the 301 of that hop, while
  // the size 77 still comes from the fetch.
  moved.fetch.redirect_chain = {{"https://a.test/m", 301, "/x"}};
  moved.fetch.size_bytes = 77;
  crawl.write(moved);
  auto reader = io();
  auto targets = build_target_map(reader);
  ASSERT_TRUE(targets.ok());
  EXPECT_EQ(targets->at("https://a.test/x").status, 404);
  EXPECT_EQ(targets->at("https://a.test/m"), (LinkTargetInfo{301, true, 77, false}));
}

// Robots `none` means nofollow too, also in a record that carries it alone.
TEST_F(CrawlRowsTest, LinksOfAPageWhoseRobotsSayNofollowOrNoneAreNotFollowed) {
  const struct {
    const char* name;
    bool nofollow;
    bool none;
    bool followed;
  } cases[] = {
      {"plain", false, false, true},
      {"nofollow", true, false, false},
      {"none", false, true, false},
  };
  // Nofollow is a property of the page a link stands on, so all three source pages must be in the
  // crawl before the map is built.
  for (const auto& c : cases) {
    core::PageRecord page = TestExportCrawl::html_page(std::string("https://a.test/") + c.name);
    page.data->directives.nofollow = c.nofollow;
    page.data->directives.none = c.none;
    crawl.write(page);
  }
  auto reader = io();
  auto targets = build_target_map(reader);
  ASSERT_TRUE(targets.ok());
  for (const auto& c : cases) {
    // The destination is the same in each case and the link's own nofollow is untouched; only
    // `from` varies, so a change in cell 5 can come only from the source page's directives.
    core::Link link = link_to("https://a.test/plain");
    link.from = std::string("https://a.test/") + c.name;
    EXPECT_EQ(link_row(link, &*targets)[5], Cell::Bool(c.followed)) << c.name;
  }
}

// Covers two levels of detail: bot_hit_row gives one row for one hit record, while logs_tab_rows
// reads the stored hits and gives one row per URL.
TEST_F(CrawlRowsTest, BotHitRowsAndTheBotHitsTab) {
  core::PageRecord page = TestExportCrawl::html_page("https://a.test/p");
  page.indexability = core::Indexability::non_indexable;
  page.indexability_reason = "noindex";
  crawl.write(page);
  // Takes Unix seconds: 1714550400 is 08:00 UTC in the rows below, and 1714557600, which is 7200
  // more, is 10:00.
  auto at = [](std::int64_t seconds) { return store::DateTime(std::chrono::seconds(seconds)); };
  // Three bots share /p so that their counts have to be summed, and /q is never written as a page
  // so that it comes out as not crawled.
  std::vector<store::BotHit> hits = {
      {"https://a.test/p", "bingbot", store::BotFamily::search, 2, at(1714550400), at(1714554000), 2, 0, 0, 0, 100, false},
      {"https://a.test/p", "googlebot", store::BotFamily::search, 3, at(1714550400), at(1714557600), 2, 0, 1, 0, 50, true},
      {"https://a.test/p", "gptbot", store::BotFamily::ai, 4, at(1714550400), at(1714550400), 0, 0, 0, 4, 0, false},
      {"https://a.test/q", "googlebot", store::BotFamily::search, 1, at(1714550400), at(1714550400), 0, 1, 0, 0, 9, false},
  };
  auto reader = io();
  // The hits have to be stored before logs_tab_rows runs, since it gets them from the reader;
  // bot_hit_row takes its hit as an argument.
  ASSERT_TRUE(reader.replace_log_import(store::LogImportSummary{}, hits, {}).ok());

  std::vector<Row> rows;
  // Success tells the producer to go on; the rows are kept in the order they arrive.
  auto sink = [&](Row row) -> WriteStatus {
    rows.push_back(std::move(row));
    return {};
  };
  // Only /p is listed, so the hit on /q must say "no" and leave status and indexability empty.
  CrawledUrls crawled{{"https://a.test/p", {200, core::Indexability::non_indexable}}};
  ASSERT_TRUE(bot_hit_row(hits[1], crawled, sink).ok());
  ASSERT_TRUE(bot_hit_row(hits[3], crawled, sink).ok());
  EXPECT_EQ(rows[0], (Row{Cell::Text("https://a.test/p"), Cell::Text("yes"), Cell::Text("OK"),
                          Cell::Text("Non-indexable"), Cell::Text("googlebot"), Cell::Text("search"), Cell::Int(3),
                          Cell::Text("2024-05-01T08:00:00+00:00"), Cell::Text("2024-05-01T10:00:00+00:00"),
                          Cell::Int(2), Cell::Int(0), Cell::Int(1), Cell::Int(0), Cell::Int(50), Cell::Text("yes")}));
  EXPECT_EQ(rows[1][1], Cell::Text("no"));
  EXPECT_TRUE(rows[1][2].is_empty());
  EXPECT_TRUE(rows[1][3].is_empty());

  // The sink appends to the same vector, so the two rows of the first part have to go before
  // indexes are used again.
  rows.clear();
  ASSERT_TRUE(logs_tab_rows(reader, sink).ok());
  ASSERT_EQ(rows.size(), 2u);
  // For /p the hits add up to 2 + 3 + 4 = 9, and the last time is the latest of 09:00, 10:00 and
  // 08:00. The closing 5 adds the last two of the four counters over the three bots: 0 + 1 + 4.
  EXPECT_EQ(rows[0], (Row{Cell::Text("https://a.test/p"), Cell::Text("yes"), Cell::Text("OK"),
                          Cell::Text("Non-indexable"), Cell::Int(9), Cell::Int(3), Cell::Int(2), Cell::Int(4),
                          Cell::Text("2024-05-01T10:00:00+00:00"), Cell::Int(5)}));
  EXPECT_EQ(rows[1], (Row{Cell::Text("https://a.test/q"), Cell::Text("no"), Cell(), Cell(), Cell::Int(1),
                          Cell::Int(1), Cell::Int(0), Cell::Int(0), Cell::Text("2024-05-01T08:00:00+00:00"),
                          Cell::Int(0)}));

  // The sink's error stops the rows.
  int taken = 0;
  auto failing = logs_tab_rows(reader, [&](Row) -> WriteStatus {
    ++taken;
    return core::fail(core::CoreError::io("disk full"));
  });
  ASSERT_FALSE(failing.ok());
  // Two rows were available, as shown above, so a count of 1 means that the second was never
  // offered.
  EXPECT_EQ(taken, 1);
}

// Feeds four pages into the same two maps, as a pass over a crawl would. Only the redirect and the
// page with a foreign canonical may leave an entry; the other two must leave both maps untouched.
TEST(ChainNodeStep, RedirectsRefreshesAndCanonicals) {
  ChainSources sources;
  ChainNodes nodes;
  core::PageRecord moved = TestExportCrawl::html_page("https://a.test/a");
  moved.fetch.status = 301;
  moved.fetch.headers = {{"Location", "/b"}};
  moved.data.reset();
  chain_node_step(moved, sources, nodes);

  core::PageRecord self = TestExportCrawl::html_page("https://a.test/self");
  // Differs from the page's URL only by its fragment, so it counts as a canonical to itself and
  // makes no node.
  self.data->canonicals = {"https://a.test/self#top"};
  chain_node_step(self, sources, nodes);

  core::PageRecord missing = TestExportCrawl::html_page("https://a.test/404");
  // A refresh on a page that answered 404 is not followed, although both refresh fields are
  // filled.
  missing.fetch.status = 404;
  missing.data->meta_refresh = "https://a.test/home";
  missing.data->meta_refresh_content = "0; url=/home";
  chain_node_step(missing, sources, nodes);

  core::PageRecord canonical = TestExportCrawl::html_page("https://a.test/c?x=1");
  canonical.data->canonicals = {"/c"};
  canonical.data->meta_refresh = "https://a.test/later";
  canonical.data->meta_refresh_content = "5; url=/later";
  chain_node_step(canonical, sources, nodes);

  EXPECT_EQ(sources, (ChainSources{{"https://a.test/a", 301}, {"https://a.test/c?x=1", 200}}));
  EXPECT_EQ(nodes.at("https://a.test/a"),
            (ChainNode{{{"https://a.test/b", 301, false}}, "https://a.test/b", std::nullopt, std::nullopt, 301, false}));
  EXPECT_EQ(nodes.at("https://a.test/c?x=1"),
            (ChainNode{{}, "https://a.test/c?x=1", "https://a.test/later", "https://a.test/c", 200, true}));
  // The lookups above would not notice extra entries; the size shows that the self canonical and
  // the 404 page added none.
  EXPECT_EQ(nodes.size(), 2u);
}

// Binary mode keeps line ends as written, so the comparisons are byte exact. A file that can't be
// opened reads as an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The Markdown copy reads the stored HTML in the charset the crawl read the
// page in, as the extracted text beside it is.
TEST(PageMarkdown, ReadsTheHtmlInTheCrawlsCharset) {
  // The UTF-16 body passes its length because it holds zero bytes, at which a plain literal would
  // end: 2 bytes of mark and 13 characters of 2 bytes make 28.
  const struct {
    const char* name;
    std::string body;
    std::optional<std::string> content_type;
  } cases[] = {
      {"windows-1252 without a declaration", "<p>Caf\xE9 cr\xE8me</p>", "text/html"},
      {"windows-1252 by a meta element", "<meta charset=windows-1252><p>Caf\xE9 cr\xE8me</p>", std::nullopt},
      {"UTF-8 with its mark, the header saying latin1", "\xEF\xBB\xBF<p>Caf\xC3\xA9 cr\xC3\xA8me</p>",
       "text/html; charset=iso-8859-1"},
      {"UTF-16LE with its mark", std::string("\xFF\xFE<\0p\0>\0C\0a\0f\0\xE9\0 \0c\0r\0\xE8\0m\0e\0", 28),
       "text/html"},
  };
  for (const auto& c : cases) {
    core::PageRecord record = TestExportCrawl::html_page("https://a.test/p");
    record.fetch.content_type = c.content_type;
    record.fetch.body.assign(c.body.begin(), c.body.end());
    const auto markdown = page_markdown(record);
    ASSERT_TRUE(markdown) << c.name;
    // The result is UTF-8 whatever the input was, so one expected text serves all four cases.
    EXPECT_NE(markdown->find("Caf\u00e9 cr\u00e8me"), std::string::npos) << c.name << ": " << *markdown;
  }
}

// Runs several jobs over one temporary folder. Each PageFilesJob carries its own index rows and
// counters, so a job's numbers start from zero even where the folder is shared.
TEST(PageFileStep, WritesOneFilePerPageWithContent) {
  quarnel::testing::TempDir dir("quarnel-page-files");
  PageFilesJob job{core::BulkExportId::markdown_copy, dir.path(), {}, 0, 0};
  core::PageRecord text_only = TestExportCrawl::html_page("https://a.test/t");
  text_only.data->titles = {"Title"};
  // There is no stored HTML here, so the Markdown has to be put together from the title and the
  // extracted text.
  text_only.data->text = "Body text.";
  ASSERT_TRUE(page_file_step(job, text_only).ok());
  core::PageRecord rendered = TestExportCrawl::html_page("https://a.test/r");
  rendered.fetch.rendered_html = "<h1>Rendered</h1>";
  ASSERT_TRUE(page_file_step(job, rendered).ok());
  core::PageRecord image = TestExportCrawl::html_page("https://a.test/i.png");
  // Without page data there is nothing to convert, so this record counts as skipped and gets no
  // file.
  image.data.reset();
  ASSERT_TRUE(page_file_step(job, image).ok());
  EXPECT_EQ(job.written, 2u);
  EXPECT_EQ(job.skipped, 1u);
  // The name depends only on URL and extension, which lets the test work it out again instead of
  // listing the folder.
  const std::string name = page_file_name("https://a.test/t", "md");
  EXPECT_EQ(job.index_rows[0], (Row{Cell::Text("https://a.test/t"), Cell::Text(name)}));
  EXPECT_EQ(slurp(dir / name), "# Title\n\nBody text.\n");
  EXPECT_EQ(slurp(dir / page_file_name("https://a.test/r", "md")), "# Rendered\n");
  // A page cut short is converted as far as the cut, and says so.
  core::PageRecord cut = TestExportCrawl::html_page("https://a.test/c");
  const std::string html = "<h1>Early</h1><p>" + std::string(100, 'x') + "</p><h2>Late</h2>";
  cut.fetch.body.assign(html.begin(), html.end());
  // The first heading takes 14 bytes and the paragraph tag 3, so a cut at 20 falls three letters
  // into the paragraph and well before "Late".
  cut.data->size_cut_at = 20;
  const std::optional<std::string> markdown = page_markdown(cut);
  ASSERT_TRUE(markdown);
  EXPECT_TRUE(markdown->starts_with("# Early\n")) << *markdown;
  EXPECT_EQ(markdown->find("Late"), std::string::npos) << *markdown;
  EXPECT_TRUE(markdown->ends_with("\n" + std::string(core::kExtractionCutMark) + "\n")) << *markdown;
  // Cut too with no HTML stored: the stored text is converted, and says so.
  core::PageRecord cut_text = TestExportCrawl::html_page("https://a.test/ct");
  cut_text.data->titles = {"Title"};
  cut_text.data->text = "Body text.";
  cut_text.data->nesting_cut_at = 40;
  EXPECT_EQ(page_markdown(cut_text), "# Title\n\nBody text.\n\n" + std::string(core::kExtractionCutMark) + "\n");

  PageFilesJob shots{core::BulkExportId::screenshots, dir.path(), {}, 0, 0};
  // The page that gave a Markdown file above has no screenshot, so for this kind of job it is
  // skipped without an index row.
  ASSERT_TRUE(page_file_step(shots, text_only).ok());
  EXPECT_EQ(shots.skipped, 1u);
  EXPECT_TRUE(shots.index_rows.empty());
  // These URLs differ only in their scheme. Their file names must differ too, or the second
  // screenshot would replace the first.
  core::PageRecord a = TestExportCrawl::html_page("http://a.test/");
  core::PageRecord b = TestExportCrawl::html_page("https://a.test/");
  a.fetch.screenshot_png = core::Bytes{0x89, 'P'};
  b.fetch.screenshot_png = core::Bytes{0x89, 'Q'};
  ASSERT_TRUE(page_file_step(shots, a).ok());
  ASSERT_TRUE(page_file_step(shots, b).ok());
  EXPECT_NE(shots.index_rows[0][1], shots.index_rows[1][1]);

  // The step does not create the job's folder, so the write fails and must come back as an io
  // error.
  PageFilesJob blocked{core::BulkExportId::saved_html, dir / "missing-folder", {}, 0, 0};
  core::PageRecord body = TestExportCrawl::html_page("https://a.test/b");
  // Needs a body, so that the step gets as far as writing rather than skipping the page.
  body.fetch.body = {'<', 'p', '>'};
  auto failed = page_file_step(blocked, body);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, core::CoreErrorKind::io);
}

}  // namespace
}  // namespace quarnel::exporting

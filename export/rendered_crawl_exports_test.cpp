// Exports of crawls that rendered their pages in the system Chromium: what
// the JavaScript tab and the XML sitemap make of the stored pages.
#include <gtest/gtest.h>

#include "export/bulk/bulk_exports.h"
#include "export/sitemaps/sitemap_writer.h"
#include "export/tab_table.h"
#include "render/rendered_crawl.h"
#include "store/crawl_file_access.h"
#include "store/crawl_file_io.h"
#include "store/filter_vocabulary.h"

namespace quarnel::exporting {
namespace {

using quarnel::testing::Response;
using render::testing::RenderedCrawl;

// Every row of a table by its first cell (the address).
std::map<std::string, std::map<std::string, Cell>> rows_by_address(Table table) {
  std::map<std::string, std::map<std::string, Cell>> out;
  auto read = table.rows->for_each_row([&](Row row) -> WriteStatus {
    std::map<std::string, Cell>& cells = out[row.at(0).text()];
    for (std::size_t i = 0; i < row.size(); ++i) cells[table.header.at(i)] = row[i];
    return {};
  });
  EXPECT_TRUE(read);
  return out;
}

// A record read back holds no rendered HTML, with store_html on (the crawl
// file keeps it apart) and off (it keeps none): the tab still shows every
// rendered page as rendered, with the size of its rendered document.
TEST(RenderedCrawlExports, TheJavaScriptTabShowsEveryRenderedPageWithItsSize) {
  const auto chromium = render::testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  const std::string script = "<script>document.body.insertAdjacentHTML('beforeend', '<p>added</p>');</script>";
  for (const bool store_html : {false, true}) {
    SCOPED_TRACE(store_html ? "store_html on" : "store_html off");
    RenderedCrawl crawl({{"/", Response::html("<!DOCTYPE html><html><head><title>A</title></head><body>" + script +
                                              "</body></html>")}});
    crawl.config.store_html = store_html;
    ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);

    auto file = store::CrawlFile::open(crawl.dir.path() / "crawl.quarnel");
    ASSERT_TRUE(file);
    store::CrawlFileIo io(*file);
    std::uint64_t html_len = 0;
    ASSERT_TRUE(io.all_page_records([&](const core::PageRecord& r) {
      EXPECT_FALSE(r.fetch.rendered_html);  // as every record read back
      if (r.data) html_len = r.data->html_len;
      return true;
    }));
    auto stored = (*file)->page_html(crawl.server.url("/"));
    ASSERT_TRUE(stored);
    if (store_html) {
      ASSERT_TRUE(*stored && (*stored)->rendered);
      EXPECT_NE((*stored)->rendered->find("<p>added</p>"), std::string::npos);
      EXPECT_EQ(html_len, (*stored)->rendered->size());
    }

    for (store::CrawlFile* pages : {static_cast<store::CrawlFile*>(nullptr), file->get()}) {
      auto table = build_tab_table(io, core::Tab::javascript, std::nullopt, pages);
      ASSERT_TRUE(table);
      const auto rows = rows_by_address(std::move(*table));
      ASSERT_TRUE(rows.count(crawl.server.url("/")));
      const auto& cells = rows.at(crawl.server.url("/"));
      EXPECT_EQ(cells.at("Rendered"), Cell::Bool(true));
      EXPECT_EQ(cells.at("Rendered HTML Size (bytes)"), Cell::Int(static_cast<std::int64_t>(html_len)));
    }
    EXPECT_GT(html_len, 0u);
    EXPECT_TRUE((*file)->close());
  }
}

// A noindex of the fetched HTML that a script removes keeps the page out of
// the generated sitemap.
TEST(RenderedCrawlExports, AFetchedNoindexKeepsThePageOutOfTheSitemap) {
  const auto chromium = render::testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  RenderedCrawl crawl(
      {{"/", Response::html("<!DOCTYPE html><html><head><title>Start</title></head><body>"
                            "<a href=\"/noindex/\">1</a></body></html>")},
       {"/noindex/", Response::html("<!DOCTYPE html><html><head><title>N</title><meta name=\"robots\" "
                                    "content=\"noindex, follow\"></head><body><script>document.querySelector("
                                    "'meta[name=robots]').setAttribute('content', 'index, follow');</script>"
                                    "</body></html>")}});
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  EXPECT_TRUE(crawl.findings_of("/noindex/").count("javascript.noindex_only_in_original"));

  auto file = store::CrawlFile::open(crawl.dir.path() / "crawl.quarnel");
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  // Left out by default, listed when noindex pages are asked for; read
  // through the records and through the crawl file's rows alike.
  for (const bool include_noindex : {false, true}) {
    for (store::CrawlFile* pages : {static_cast<store::CrawlFile*>(nullptr), file->get()}) {
      core::SitemapOptions options = core::default_sitemap_options();
      options.include_noindex = include_noindex;
      std::string written;
      const SitemapFileSink sink = [&](const std::string&, const std::string& bytes) {
        written += bytes;
        return core::Result<void, core::CoreError>();
      };
      auto generated = generate_sitemaps(io, options, sink, std::nullopt, pages);
      ASSERT_TRUE(generated) << generated.error().to_string();
      const auto listed = [&](const std::string& path) {
        return written.find("<loc>" + crawl.server.url(path) + "</loc>") != std::string::npos;
      };
      EXPECT_TRUE(listed("/")) << written;
      EXPECT_EQ(listed("/noindex/"), include_noindex) << written;
    }
  }
  EXPECT_TRUE((*file)->close());
}

// A page whose fetched HTML says `robots` and whose script sets "index,
// follow", with its own canonical, linking /target/.
Response flipped_by_script(const std::string& url, const std::string& robots) {
  return Response::html("<!DOCTYPE html><html><head><title>F</title><meta name=\"robots\" content=\"" + robots +
                        "\"><link rel=\"canonical\" href=\"" + url + "\"></head><body><a href=\"/target/\">t</a>"
                        "<script>document.querySelector('meta[name=robots]').setAttribute('content', "
                        "'index, follow');</script></body></html>");
}

// Search engines obey the robots directives of the HTML they fetch: a
// fetched nofollow or noindex that the page's script turns into "index,
// follow" stands in every column, finding, link figure, filter and sitemap,
// through the records and through the crawl file's rows alike; the
// JavaScript findings still tell the rendered document's value apart.
TEST(RenderedCrawlExports, AFetchedRobotsMetaThatAScriptFlipsStandsEverywhere) {
  const auto chromium = render::testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  RenderedCrawl crawl({{"/", Response::html("<!DOCTYPE html><html><head><title>Start</title></head><body>"
                                            "<a href=\"/nofollow/\">1</a><a href=\"/noindex/\">2</a>"
                                            "<a href=\"/target/\">3</a></body></html>")},
                       {"/target/", Response::html("<!DOCTYPE html><html><head><title>T</title></head><body>t"
                                                   "</body></html>")}});
  crawl.server.serve("/nofollow/", flipped_by_script(crawl.server.url("/nofollow/"), "nofollow"));
  crawl.server.serve("/noindex/", flipped_by_script(crawl.server.url("/noindex/"), "noindex, follow"));
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);

  const struct {
    const char* path;
    const char* meta_robots;
    const char* index;
    const char* follow;
    const char* finding;
    const char* javascript_finding;
  } pages[] = {
      {"/nofollow/", "nofollow", "Index", "Nofollow", "directives.nofollow", "javascript.nofollow_only_in_original"},
      {"/noindex/", "noindex, follow", "Noindex", "Follow", "directives.noindex", "javascript.noindex_only_in_original"},
  };
  for (const auto& page : pages) {
    const std::set<std::string> findings = crawl.findings_of(page.path);
    EXPECT_TRUE(findings.count(page.finding)) << page.path;
    EXPECT_TRUE(findings.count(page.javascript_finding)) << page.path;
  }
  // /target/ is linked from the start page, the noindex page and the
  // nofollow page.
  EXPECT_EQ(crawl.findings_with_details("/target/")["links.follow_and_nofollow_inlinks"], "2 follow, 1 nofollow");

  auto file = store::CrawlFile::open(crawl.dir.path() / "crawl.quarnel");
  ASSERT_TRUE(file);
  store::CrawlFileIo io(*file);
  for (store::CrawlFile* rows : {static_cast<store::CrawlFile*>(nullptr), file->get()}) {
    SCOPED_TRACE(rows ? "through the rows" : "through the records");
    auto table = build_tab_table(io, core::Tab::directives, std::nullopt, rows);
    ASSERT_TRUE(table);
    const auto cells = rows_by_address(std::move(*table));
    for (const auto& page : pages) {
      ASSERT_TRUE(cells.count(crawl.server.url(page.path))) << page.path;
      const auto& row = cells.at(crawl.server.url(page.path));
      EXPECT_EQ(row.at("Meta Robots"), Cell::Text(page.meta_robots)) << page.path;
      EXPECT_EQ(row.at("Index/Noindex"), Cell::Text(page.index)) << page.path;
      EXPECT_EQ(row.at("Follow/Nofollow"), Cell::Text(page.follow)) << page.path;
    }
  }

  // The links of the nofollow page are nofollowed, as the crawl treated them.
  auto nofollowed = build_bulk_table(io, core::BulkExport{core::BulkExportId::nofollowed_links, ""});
  ASSERT_TRUE(nofollowed);
  std::set<std::pair<std::string, std::string>> links;
  ASSERT_TRUE(nofollowed->rows->for_each_row([&](Row row) -> WriteStatus {
    links.emplace(row.at(1).text(), row.at(2).text());
    return {};
  }));
  EXPECT_EQ(links, (std::set<std::pair<std::string, std::string>>{
                       {crawl.server.url("/nofollow/"), crawl.server.url("/target/")}}));

  store::CrawlFileAccess access(*file);
  auto counts = store::filter_counts(access);
  ASSERT_TRUE(counts);
  std::map<std::string, std::uint64_t> by_id;
  for (const auto& count : *counts) by_id[count.id] = count.count;
  EXPECT_EQ(by_id["directives.noindex"], 1u);
  EXPECT_EQ(by_id["directives.nofollow"], 1u);

  for (const bool include_noindex : {false, true}) {
    for (store::CrawlFile* rows : {static_cast<store::CrawlFile*>(nullptr), file->get()}) {
      core::SitemapOptions options = core::default_sitemap_options();
      options.include_noindex = include_noindex;
      std::string written;
      const SitemapFileSink sink = [&](const std::string&, const std::string& bytes) {
        written += bytes;
        return core::Result<void, core::CoreError>();
      };
      ASSERT_TRUE(generate_sitemaps(io, options, sink, std::nullopt, rows));
      const auto listed = [&](const std::string& path) {
        return written.find("<loc>" + crawl.server.url(path) + "</loc>") != std::string::npos;
      };
      EXPECT_TRUE(listed("/nofollow/")) << written;
      EXPECT_EQ(listed("/noindex/"), include_noindex) << written;
    }
  }
  EXPECT_TRUE((*file)->close());
}

}  // namespace
}  // namespace quarnel::exporting

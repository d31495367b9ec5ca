/*
 * Stores page records in a crawl, runs the sitemap writer over it and checks what comes out: as
 * exact text, through the crawler's own sitemap parser, or with outside XML tools. The fixture
 * shares the crawl, the current reader and a fixed reference time, and records are flushed before
 * a reader is opened on them. The writer can go through the reader alone or be handed the crawl
 * file as well; two tests run both ways over one crawl and hold them to the same result. Large
 * page counts come from a reader that makes up its records, with a sink that keeps only names and
 * sizes.
 */
#include "export/sitemaps/sitemap_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crawler/sitemap.h"
#include "export/reports/test_tables.h"
#include "export/test_golden.h"
#include "testing/oracle.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestExportCrawl;
using testing::names_of;
using testing::slurp;

// A reader whose pages are made on the fly: large sitemaps without a large
// crawl file.
class GeneratedPages : public store::CrawlFileIo {
 public:
  // The file is handed to the base class, so only the walk over page records is replaced; anything
  // else asked of this reader is answered by the base from that file.
  GeneratedPages(std::shared_ptr<store::CrawlFile> file, std::uint64_t count)
      : store::CrawlFileIo(std::move(file)), count_(count) {}
  store::StoreResult<void> all_page_records(const store::Visitor<core::PageRecord>& visitor) override {
    for (std::uint64_t i = 0; i < count_; ++i) {
      if (!visitor(TestExportCrawl::html_page("https://g.test/p" + std::to_string(i)))) break;
    }
    return {};
  }

 private:
  std::uint64_t count_;
};

// Gives each test its own crawl. A test adds records, flushes, then calls write, which opens a
// reader on what has been stored by then.
class SitemapWriterTest : public ::testing::Test {
 protected:
  void write_pages(int n) {
    for (int i = 0; i < n; ++i) crawl.write(TestExportCrawl::html_page("https://s.test/p" + std::to_string(i)));
    crawl.flush();
  }
  // Opens a fresh reader for every call, so pages added since the last call are seen, and writes
  // into the subfolder `sub` of the crawl's folder. Calls in one test that must not see each
  // other's files need different names for `sub`. The crawl file is not passed on, so this takes
  // the way through the reader alone.
  core::Result<std::vector<fs::path>, core::CoreError> write(const core::SitemapOptions& options,
                                                             const std::string& sub = "out") {
    reader = testing::reader_of(crawl);
    return write_sitemaps(*reader, options, crawl.folder() / sub, reference);
  }
  TestExportCrawl crawl;
  std::unique_ptr<store::CrawlReader> reader;
  // A fixed moment in place of the present time, so that rules that depend on a page's age give
  // the same answer on any day the tests run.
  std::optional<core::Timestamp> reference = core::parse_rfc3339("2024-03-01T00:00:00Z");
};

TEST_F(SitemapWriterTest, NoEligiblePageWritesNoFileButMakesTheFolder) {
  auto files = write({});
  ASSERT_TRUE(files.ok());
  // With no page to list there is neither an empty URL set nor an index, yet the call succeeds.
  EXPECT_TRUE(files->empty());
  EXPECT_TRUE(fs::is_directory(crawl.folder() / "out"));
}

TEST_F(SitemapWriterTest, ASmallSitemapIsOneFileInTheProtocolsForm) {
  // The two bytes C3 A9 are one UTF-8 letter. They come out percent-encoded as %C3%A9, while the
  // ampersand of the query is escaped for XML instead.
  core::PageRecord page = TestExportCrawl::html_page("https://s.test/caf\xC3\xA9?a=1&b=2");
  page.fetch.headers = {{"Last-Modified", "Tue, 02 Jan 2024 10:00:00 GMT"}};
  // Deeper than the priority list reaches: the list has values for depths 0 and 1, and depth 3
  // takes the last one, 0.5.
  page.depth = 3;
  page.data->hreflang = {{"de", "https://s.test/de", core::HreflangSource::html}};
  crawl.write(page);
  crawl.flush();
  core::SitemapOptions options;
  options.priority = std::vector<float>{1.0f, 0.5f};
  options.changefreq = core::ChangeFreq::weekly;
  options.hreflang = true;
  auto files = write(options);
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(names_of(*files), std::vector<std::string>{"sitemap.xml"});
  // Comparing the whole text fixes the order of the elements and the indentation too. The xhtml
  // namespace is declared because alternates are on; the image namespace is not, as no images were
  // asked for. Of the Last-Modified header only the day remains.
  EXPECT_EQ(slurp((*files)[0]),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\" xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n"
            "  <url>\n"
            "    <loc>https://s.test/caf%C3%A9?a=1&amp;b=2</loc>\n"
            "    <lastmod>2024-01-02</lastmod>\n"
            "    <changefreq>weekly</changefreq>\n"
            "    <priority>0.5</priority>\n"
            "    <xhtml:link rel=\"alternate\" hreflang=\"de\" href=\"https://s.test/de\"/>\n"
            "  </url>\n"
            "</urlset>\n");
}

TEST_F(SitemapWriterTest, SplitsByUrlCountWithAnIndexThatListsEveryPart) {
  write_pages(5);
  core::SitemapOptions options;
  // Five pages at two per file make parts of 2, 2 and 1, followed by the index.
  options.max_urls_per_file = 2;
  // The base ends in a slash, and the index must join it to the part's name without doubling it.
  options.base_url = "https://cdn.test/maps/";
  auto files = write(options);
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(names_of(*files), (std::vector<std::string>{"sitemap-1.xml", "sitemap-2.xml", "sitemap-3.xml",
                                                        "sitemap_index.xml"}));
  // The index comes last because it names the parts, so back() is the index and the entries before
  // it are the URL sets.
  auto index = crawler::parse_sitemap_xml(slurp(files->back()));
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index->kind, crawler::SitemapKind::sitemapindex);
  ASSERT_EQ(index->entries.size(), 3u);
  EXPECT_EQ(index->entries[2].loc, "https://cdn.test/maps/sitemap-3.xml");
  std::size_t urls = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    auto part = crawler::parse_sitemap_xml(slurp((*files)[i]));
    ASSERT_TRUE(part.ok());
    urls += part->entries.size();
  }
  // The parts together must hold as many entries as there are pages, so a page that triggers a
  // split is neither dropped nor counted in both parts.
  EXPECT_EQ(urls, 5u);
}

TEST_F(SitemapWriterTest, GzipCompressesThePartsAndTheIndexNamesThem) {
  write_pages(3);
  core::SitemapOptions options;
  options.max_urls_per_file = 2;
  options.gzip = true;
  auto files = write(options);
  ASSERT_TRUE(files.ok());
  // Only the parts are compressed and get the .gz ending; the index keeps its plain name and stays
  // readable as text.
  EXPECT_EQ(names_of(*files), (std::vector<std::string>{"sitemap-1.xml.gz", "sitemap-2.xml.gz", "sitemap_index.xml"}));
  auto part = crawler::parse_sitemap_xml(slurp((*files)[0]));  // unpacks gzip
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part->entries.size(), 2u);
  const std::string index = slurp((*files)[2]);
  // No base_url is set here, so the address of the part is built on the host of the crawled pages.
  // It has to carry the .gz ending, or the index would point at a file that was never written.
  EXPECT_NE(index.find("<loc>https://s.test/sitemap-2.xml.gz</loc>"), std::string::npos);
}

TEST_F(SitemapWriterTest, ByteLimitSplitsAndRefusesAnEntryThatCannotFit) {
  write_pages(3);
  core::SitemapOptions options;
  options.max_bytes_per_file = 300;
  auto files = write(options);
  ASSERT_TRUE(files.ok());
  for (std::size_t i = 0; i + 1 < files->size(); ++i) EXPECT_LE(fs::file_size((*files)[i]), 300u);
  // An entry for /p0 takes 8 + 33 + 9 = 50 bytes for its three lines, less than this limit. It
  // still cannot fit, because the XML declaration and the urlset tags count as well and take 110
  // bytes on their own. The message names the size of the entry alone.
  options.max_bytes_per_file = 100;
  auto tiny = write(options, "tiny");
  ASSERT_FALSE(tiny.ok());
  EXPECT_EQ(tiny.error().message, "a single sitemap entry (50 bytes) exceeds max_bytes_per_file");
}

TEST_F(SitemapWriterTest, OptionsThatCannotBeWrittenFailBeforeAnyFile) {
  write_pages(1);
  core::SitemapOptions zero;
  zero.max_urls_per_file = 0;
  EXPECT_EQ(write(zero).error().message, "max_urls_per_file must be > 0");
  core::SitemapOptions pattern;
  pattern.exclude_patterns = {"("};
  // rfind with position 0 is a test for a prefix. The rest of the message is the regular
  // expression library's own wording, which differs between implementations.
  EXPECT_EQ(write(pattern).error().message.rfind("invalid sitemap pattern '(': ", 0), 0u);
  core::SitemapOptions custom;
  custom.lastmod = core::LastMod(std::in_place_index<core::lastmod::kCustom>, "yesterday");
  EXPECT_EQ(write(custom).error().message, "custom lastmod 'yesterday' is not YYYY-MM-DD or RFC 3339");
  // One stem climbs out of the folder, one names a subfolder, and one uses the backslash, which is
  // refused even where the platform does not treat it as a separator.
  for (const char* stem : {"../escape", "sub/map", "back\\slash"}) {
    core::SitemapOptions escaping;
    escaping.file_stem = stem;
    auto files = write(escaping, "stems");
    ASSERT_FALSE(files.ok()) << stem;
    EXPECT_EQ(files.error().kind, core::CoreErrorKind::config);
  }
  // The place "../escape" would reach from inside the folder "stems".
  EXPECT_FALSE(fs::exists(crawl.folder() / "escape.xml"));
  // is_empty throws for a path that does not exist, so this also needs the folder to have been
  // made although each stem was refused.
  EXPECT_TRUE(fs::is_empty(crawl.folder() / "stems"));
}

TEST_F(SitemapWriterTest, AFailedFileLeavesNothingHalfWritten) {
  write_pages(5);
  core::SitemapOptions options;
  options.max_urls_per_file = 2;
  fs::create_directories(crawl.folder() / "out" / "sitemap-2.xml");  // the second part cannot take its name
  auto files = write(options);
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error().kind, core::CoreErrorKind::io);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(crawl.folder() / "out")) left.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no particular order, so the names are sorted before
  // they are compared.
  std::sort(left.begin(), left.end());
  // The first part was complete before the second failed and is kept. The run stops at the
  // failure, so the third part is never written.
  EXPECT_EQ(left, (std::vector<std::string>{"sitemap-1.xml", "sitemap-2.xml"}));  // no temporary, no index
  EXPECT_TRUE(fs::is_directory(crawl.folder() / "out" / "sitemap-2.xml"));
}

TEST_F(SitemapWriterTest, ValuesAreClampedAndCustomDatesKept) {
  write_pages(1);
  core::SitemapOptions options;
  // Above the range of 0.0 to 1.0, so it is written as 1.0; the second run below checks the lower
  // end with -1.0.
  options.priority = 1.7f;
  // The blanks around the date are trimmed. It stays a plain date even though lastmod_datetime is
  // on, since no time of day was given.
  options.lastmod = core::LastMod(std::in_place_index<core::lastmod::kCustom>, " 2024-02-10 ");
  options.lastmod_datetime = true;
  // Each pair is an age in days and the frequency for pages up to that age. From 10 February to
  // the reference of 1 March 2024 is 20 days, the year being a leap year: past 7, within 30, hence
  // monthly.
  options.changefreq = std::vector<std::pair<std::uint32_t, core::ChangeFreq>>{{7, core::ChangeFreq::daily},
                                                                               {30, core::ChangeFreq::monthly}};
  auto files = write(options);
  ASSERT_TRUE(files.ok());
  const std::string text = slurp((*files)[0]);
  EXPECT_NE(text.find("<lastmod>2024-02-10</lastmod>"), std::string::npos);
  EXPECT_NE(text.find("<changefreq>monthly</changefreq>"), std::string::npos);  // 20 days old
  EXPECT_NE(text.find("<priority>1.0</priority>"), std::string::npos);
  options.priority = -1.0f;
  auto low = write(options, "low");
  EXPECT_NE(slurp((*low)[0]).find("<priority>0.0</priority>"), std::string::npos);
}

TEST_F(SitemapWriterTest, ImagesAreFilteredDeduplicatedAndCapped) {
  core::PageRecord page = TestExportCrawl::html_page("https://s.test/gallery");
  // Two sources have schemes that cannot be listed, and one path appears twice. The next three are
  // looked up among the crawled URLs and dropped for what the crawl got there. Of the last two, on
  // foreign hosts, only the one under the configured CDN domain stays.
  for (const char* src : {"data:image/png;base64,AA", "ftp://s.test/a.png", "/a.png", "/a.png", "/missing.png",
                          "/gone.png", "/page.png", "https://img.cdn.test/b.png", "https://other.test/c.png"}) {
    page.data->images.push_back(core::ImageRef{src});
  }
  crawl.write(page);
  core::PageRecord missing = TestExportCrawl::html_page("https://s.test/missing.png");
  // Crawled as an image but answered with 404, so it is found among the image answers and rejected
  // by its status.
  missing.resource_type = core::ResourceType::image;
  missing.fetch.status = 404;
  crawl.write(missing);
  // Crawled, but not as images: an HTML error page and an HTML page.
  core::PageRecord gone = TestExportCrawl::html_page("https://s.test/gone.png");
  gone.fetch.status = 404;
  crawl.write(gone);
  crawl.write(TestExportCrawl::html_page("https://s.test/page.png"));
  // A page without images, which has no place in an image sitemap.
  crawl.write(TestExportCrawl::html_page("https://s.test/plain"));
  core::PageRecord many = TestExportCrawl::html_page("https://s.test/many");
  // More than the cap of 1,000 images for one page. Numbering starts at 0, so i999 is the last one
  // listed and i1000 the first one left out.
  for (int i = 0; i < 1500; ++i) many.data->images.push_back(core::ImageRef{"/i" + std::to_string(i) + ".png"});
  crawl.write(many);
  crawl.flush();
  core::SitemapOptions options;
  options.kind = core::SitemapKind::image;
  // Blanks and capitals in the configured domain must not matter, and the entry covers subdomains:
  // img.cdn.test matches it.
  options.image_cdn_domains = {" CDN.test "};
  auto files = write(options);
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(names_of(*files), std::vector<std::string>{"sitemap-images.xml"});
  const std::string text = slurp((*files)[0]);
  EXPECT_EQ(text.find("<loc>https://s.test/plain</loc>"), std::string::npos);
  // The two image elements must follow each other directly, in the order of the page, so none of
  // the rejected sources may appear between them.
  EXPECT_NE(text.find("<image:loc>https://s.test/a.png</image:loc>\n    </image:image>\n    <image:image>\n      "
                      "<image:loc>https://img.cdn.test/b.png</image:loc>"),
            std::string::npos);
  for (const char* absent : {"missing.png", "gone.png", "page.png"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  EXPECT_EQ(text.find("other.test"), std::string::npos);
  EXPECT_EQ(text.find("<lastmod>"), std::string::npos);
  EXPECT_NE(text.find("/i999.png"), std::string::npos);
  EXPECT_EQ(text.find("/i1000.png"), std::string::npos);
}

TEST_F(SitemapWriterTest, FiftyThousandPagesSplitAtTheDefaultLimit) {
  // The crawl behind this reader stays empty; the pages come from the overridden walk alone.
  GeneratedPages pages(crawl.file(), 50000);
  std::vector<std::pair<std::string, std::size_t>> written;
  auto summary = generate_sitemaps(pages, {}, [&](const std::string& name, const std::string& bytes) {
    written.emplace_back(name, bytes.size());
    return core::Result<void, core::CoreError>{};
  });
  ASSERT_TRUE(summary.ok());
  // The file count covers URL sets only, so it is 2 while the sink receives three files, the index
  // included.
  EXPECT_EQ(*summary, (SitemapSummary{50000, 2, true}));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0].first, "sitemap-1.xml");
  EXPECT_EQ(written[2].first, "sitemap_index.xml");
  // One page fewer fits a single file, which gets no index. Together the two runs pin the default
  // limit from both sides.
  GeneratedPages fits(crawl.file(), 49999);
  auto one = generate_sitemaps(fits, {}, [&](const std::string&, const std::string&) {
    return core::Result<void, core::CoreError>{};
  });
  EXPECT_EQ(*one, (SitemapSummary{49999, 1, false}));
}

TEST_F(SitemapWriterTest, TheCrawlFilePathWritesTheSameBytes) {
  core::PageRecord external = TestExportCrawl::html_page("https://other.test/");
  external.is_internal = false;
  core::PageRecord pdf = TestExportCrawl::html_page("https://s.test/doc.pdf");
  pdf.resource_type = core::ResourceType::pdf;
  core::PageRecord blocked = TestExportCrawl::html_page("https://s.test/blocked");
  blocked.blocked_by_robots = true;
  core::PageRecord rich = TestExportCrawl::html_page("https://s.test/rich");
  rich.depth = 2;
  rich.fetch.headers = {{"Last-Modified", "Tue, 02 Jan 2024 10:00:00 GMT"}, {"X-Robots-Tag", "none"}};
  rich.fetch.redirect_chain = {{"https://s.test/rich0", 301, "/rich"}};
  rich.data->hreflang = {{"de", "https://s.test/de", core::HreflangSource::html}};
  rich.data->images = {core::ImageRef{"/a.png"}, core::ImageRef{"data:x"}};
  rich.data->canonicals = {"/other"};
  rich.data->links = {core::Link{.kind = core::LinkKind::prev}};
  core::PageRecord bare = TestExportCrawl::html_page("https://s.test/bare");
  // A record with no page data at all, so its noindex can only come from the header, here written
  // in lower case.
  bare.data.reset();
  bare.fetch.headers = {{"x-robots-tag", "noindex"}};
  // Pages the default request leaves out for one reason each, and one it lists.
  core::PageRecord prev = TestExportCrawl::html_page("https://s.test/second");
  // The prev link comes second, so a search that stops at the first link would miss it.
  prev.data->links = {core::Link{.kind = core::LinkKind::hyperlink}, core::Link{.kind = core::LinkKind::prev}};
  core::PageRecord copy = TestExportCrawl::html_page("https://s.test/copy");
  copy.data->canonicals = {"/original"};
  copy.indexability = core::Indexability::non_indexable;
  copy.indexability_reason = std::string(core::indexability_reason::kCanonicalElsewhere);
  core::PageRecord hidden = TestExportCrawl::html_page("https://s.test/hidden");
  hidden.data->directives.noindex = true;
  hidden.indexability = core::Indexability::non_indexable;
  hidden.indexability_reason = std::string(core::indexability_reason::kNoindex);
  // A rendered page of an older file whose fetched noindex a script took
  // away: its directives are the rendered document's, its canonical its
  // own, its stored reason noindex.
  core::PageRecord scripted = TestExportCrawl::html_page("https://s.test/scripted");
  scripted.data->canonicals = {"https://s.test/scripted"};
  scripted.indexability = core::Indexability::non_indexable;
  scripted.indexability_reason = std::string(core::indexability_reason::kNoindex);
  core::PageRecord gone = TestExportCrawl::html_page("https://s.test/gone");
  gone.fetch.status = 404;
  gone.indexability = core::Indexability::non_indexable;
  gone.indexability_reason = "Client error";
  core::PageRecord moved = TestExportCrawl::html_page("https://s.test/moved");
  moved.fetch.redirect_chain = {{"https://s.test/moved", 301, "/there"}};
  core::PageRecord dated = TestExportCrawl::html_page("https://s.test/dated");
  // The header is neither first nor in its usual capitals, and its date must still be found.
  dated.fetch.headers = {{"Server", "x"}, {"last-modified", "Wed, 03 Jan 2024 10:00:00 GMT"}};
  // The crawl file path takes the canonical, the noindex and none
  // directives and the indexability from the pages row.
  core::PageRecord self = TestExportCrawl::html_page("https://s.test/self");
  // Differs from the page's own address only in the fragment, so the canonical counts as the page
  // itself and the page stays listed under default options.
  self.data->canonicals = {"https://s.test/self#top"};
  core::PageRecord none = TestExportCrawl::html_page("https://s.test/none");
  none.data->directives.none = true;
  core::PageRecord elsewhere = TestExportCrawl::html_page("https://s.test/elsewhere");
  // Relative canonicals have to be resolved against the page before they are compared; neither of
  // these leads back to it.
  elsewhere.data->canonicals = {"../copy", "/self"};
  // A key of the record's links in another object: the record is read whole.
  core::PageRecord extracted = TestExportCrawl::html_page("https://s.test/extracted");
  extracted.data->custom_extraction.insert_or_assign("links", std::vector<std::string>{"a"});
  extracted.fetch.headers = {{"Last-Modified", "Thu, 04 Jan 2024 10:00:00 GMT"}};
  for (const auto* r : {&external, &pdf, &blocked, &rich, &bare, &prev, &copy, &hidden, &scripted, &gone, &moved,
                        &dated, &self, &none, &elsewhere, &extracted}) {
    crawl.write(*r);
  }
  // These pages come after the special records, so the PDF, the rich and the bare page fall into
  // the first file of 15, the only one the checks on the full run read. Forty pages also force
  // several splits, so the two runs must agree on where each file ends.
  write_pages(40);
  core::SitemapOptions options;
  options.include_pdfs = true;
  options.include_non_200 = true;
  options.include_noindex = true;
  options.include_canonicalised = true;
  options.include_paginated = true;
  options.include_images = true;
  options.hreflang = true;
  options.priority = std::vector<float>{1.0f, 0.8f, 0.6f};
  options.max_urls_per_file = 15;
  reader = testing::reader_of(crawl);
  auto slow = write_sitemaps(*reader, options, crawl.folder() / "slow", reference);
  auto fast = write_sitemaps(*reader, options, crawl.folder() / "fast", reference, crawl.file().get());
  ASSERT_TRUE(slow.ok());
  ASSERT_TRUE(fast.ok());
  ASSERT_EQ(names_of(*slow), names_of(*fast));
  for (std::size_t i = 0; i < slow->size(); ++i) EXPECT_EQ(slurp((*slow)[i]), slurp((*fast)[i]));
  EXPECT_NE(slurp((*fast)[0]).find("doc.pdf"), std::string::npos);
  // Without images and alternates the crawl file path reads less of each
  // record; the filters must still see the headers, directives, canonicals
  // and rel="prev" links they read.
  for (const bool loose : {false, true}) {
    core::SitemapOptions plain = loose ? options : core::SitemapOptions{};
    plain.include_images = false;
    plain.hreflang = false;
    const std::string sub = loose ? "plain-loose" : "plain";
    auto plain_slow = write_sitemaps(*reader, plain, crawl.folder() / (sub + "-slow"), reference);
    auto plain_fast = write_sitemaps(*reader, plain, crawl.folder() / (sub + "-fast"), reference, crawl.file().get());
    ASSERT_TRUE(plain_slow.ok());
    ASSERT_TRUE(plain_fast.ok());
    ASSERT_EQ(names_of(*plain_slow), names_of(*plain_fast));
    for (std::size_t i = 0; i < plain_slow->size(); ++i) {
      EXPECT_EQ(slurp((*plain_slow)[i]), slurp((*plain_fast)[i])) << sub;
    }
    // The loose round is split into several files, so all of them are joined and a page is found
    // whichever part it landed in.
    std::string listed;
    for (const auto& path : *plain_fast) listed += slurp(path);
    for (const char* page : {"<loc>https://s.test/rich</loc>", "<loc>https://s.test/bare</loc>"}) {
      EXPECT_EQ(listed.find(page) != std::string::npos, loose) << sub << " " << page;
    }
    // Only the rich page carries this date, so it must come and go with that page.
    EXPECT_EQ(listed.find("<lastmod>2024-01-02</lastmod>") != std::string::npos, loose) << sub;
    // The closing "<" marks the end of the address, so a longer one that merely starts the same
    // does not match.
    for (const char* page : {"/second<", "/copy<", "/hidden<", "/scripted<", "/moved<", "/none<", "/elsewhere<"}) {
      EXPECT_EQ(listed.find(page) != std::string::npos, loose) << sub << " " << page;
    }
    EXPECT_NE(listed.find("<loc>https://s.test/self</loc>"), std::string::npos) << sub;
    // Searching for the address and the date as one piece ties the date to this page; the date
    // alone could belong to another.
    EXPECT_NE(listed.find("<loc>https://s.test/extracted</loc>\n    <lastmod>2024-01-04</lastmod>"), std::string::npos)
        << sub;
    EXPECT_NE(listed.find("<loc>https://s.test/dated</loc>\n    <lastmod>2024-01-03</lastmod>"), std::string::npos)
        << sub;
  }
  // Each of these alone admits one page that is not indexable.
  struct Admits {
    bool core::SitemapOptions::*flag;
    const char* page;
  };
  // Each round switches on a single option. Two pages rest on include_noindex: one still has the
  // directive, the other only the stored reason.
  for (const Admits& admits : {Admits{&core::SitemapOptions::include_non_200, "/gone<"},
                               Admits{&core::SitemapOptions::include_noindex, "/hidden<"},
                               Admits{&core::SitemapOptions::include_noindex, "/scripted<"},
                               Admits{&core::SitemapOptions::include_canonicalised, "/copy<"}}) {
    core::SitemapOptions one;
    one.*admits.flag = true;
    auto one_slow = write_sitemaps(*reader, one, crawl.folder() / "one-slow", reference);
    auto one_fast = write_sitemaps(*reader, one, crawl.folder() / "one-fast", reference, crawl.file().get());
    ASSERT_TRUE(one_slow.ok());
    ASSERT_TRUE(one_fast.ok());
    ASSERT_EQ(one_fast->size(), 1u);
    const std::string listed = slurp((*one_fast)[0]);
    EXPECT_EQ(slurp((*one_slow)[0]), listed) << admits.page;
    EXPECT_NE(listed.find(admits.page), std::string::npos) << admits.page;
  }
  const std::string all = slurp((*fast)[0]);
  for (const char* part : {"<loc>https://s.test/rich</loc>", "<lastmod>2024-01-02</lastmod>", "<priority>0.6</priority>",
                           "hreflang=\"de\"", "<image:loc>https://s.test/a.png</image:loc>", "https://s.test/bare"}) {
    EXPECT_NE(all.find(part), std::string::npos) << part;
  }
}

// As the crawler stores a crawl: the records without their links, which
// are rows of the link table. The later page of a series is still known by
// its rel="prev" link, on every way through the writer.
TEST_F(SitemapWriterTest, APrevLinkInTheLinkTableLeavesThePageOut) {
  for (const char* url : {"https://s.test/list", "https://s.test/list/2", "https://s.test/other"}) {
    core::PageRecord page = TestExportCrawl::html_page(url);
    // Gives the case with images something to list, so that option really has work to do on these
    // pages.
    page.data->images = {core::ImageRef{"/a.png"}};
    crawl.write(page);
  }
  const auto link = [](const char* from, const char* to, core::LinkKind kind) {
    return core::Link{.from = from, .to = to, .kind = kind};
  };
  // Only /list/2 is the source of a prev link. /list is the target of that link and the source of
  // a next link, so confusing the two ends or the two kinds would drop the wrong page.
  const std::vector<core::Link> links{link("https://s.test/list", "https://s.test/list/2", core::LinkKind::next),
                                      link("https://s.test/list/2", "https://s.test/list", core::LinkKind::prev),
                                      link("https://s.test/list/2", "https://s.test/other", core::LinkKind::hyperlink),
                                      link("https://s.test/other", "https://s.test/list", core::LinkKind::hyperlink)};
  ASSERT_TRUE(crawl.file()->write_links(links).ok());
  crawl.flush();
  reader = testing::reader_of(crawl);
  // The options change what has to be read from each record, so the prev link is checked under
  // each of them, once with the crawl file and once without. A null flag means default options.
  const struct {
    const char* name;
    bool core::SitemapOptions::*flag;
  } cases[] = {{"plain", nullptr},
               {"images", &core::SitemapOptions::include_images},
               {"hreflang", &core::SitemapOptions::hreflang},
               {"paginated", &core::SitemapOptions::include_paginated}};
  for (const auto& c : cases) {
    core::SitemapOptions options;
    if (c.flag) options.*c.flag = true;
    const bool listed = c.flag == &core::SitemapOptions::include_paginated;
    for (const bool fast : {false, true}) {
      const std::string sub = std::string(c.name) + (fast ? "-fast" : "-slow");
      auto files = write_sitemaps(*reader, options, crawl.folder() / sub, reference,
                                  fast ? crawl.file().get() : nullptr);
      ASSERT_TRUE(files.ok()) << sub;
      ASSERT_EQ(files->size(), 1u) << sub;
      const std::string text = slurp((*files)[0]);
      // The closing tag matters here: without it the search for /list would also be satisfied by
      // /list/2.
      EXPECT_NE(text.find("<loc>https://s.test/list</loc>"), std::string::npos) << sub;
      EXPECT_NE(text.find("<loc>https://s.test/other</loc>"), std::string::npos) << sub;
      EXPECT_EQ(text.find("<loc>https://s.test/list/2</loc>") != std::string::npos, listed) << sub;
    }
  }
}

TEST_F(SitemapWriterTest, OutsideReadersAcceptEveryFile) {
  // Holds characters that have a meaning in XML, so a missing escape would leave the file
  // malformed or change the address.
  core::PageRecord page = TestExportCrawl::html_page("https://s.test/a?x=<1>&y='2'");
  page.data->images = {core::ImageRef{"/img.png"}};
  page.data->hreflang = {{"en", "https://s.test/a", core::HreflangSource::html}};
  crawl.write(page);
  write_pages(4);
  core::SitemapOptions options;
  options.include_images = true;
  options.hreflang = true;
  options.max_urls_per_file = 2;
  auto files = write(options);
  ASSERT_TRUE(files.ok());
  // Five pages at two per file: three parts and the index.
  ASSERT_EQ(files->size(), 4u);
  std::vector<std::string> args;
  // Keeps the order of writing, which puts the index last. The script below depends on that: it
  // takes its last argument as the index and the others as URL sets.
  for (const auto& f : *files) args.push_back(f.string());

  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("xmllint"), "xmllint",
                       quarnel::testing::apt_install("libxml2-utils"));
  std::vector<std::string> lint{"xmllint", "--noout"};
  lint.insert(lint.end(), args.begin(), args.end());
  quarnel::testing::oracle_output(lint);

  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"lxml"}), "python3-lxml",
                       quarnel::testing::apt_install("python3-lxml"));
  // Elements are looked up by namespace, so entries under a wrong or missing one would count as
  // zero. Each address in the index is cut down to the name after its last slash, for comparison
  // with the parts in order.
  const std::string counted = quarnel::testing::python_oracle_output(
      "import sys\n"
      "from lxml import etree\n"
      "ns = {'s': 'http://www.sitemaps.org/schemas/sitemap/0.9'}\n"
      "urls = 0\n"
      "for p in sys.argv[1:-1]:\n"
      "  urls += len(etree.parse(p).getroot().findall('s:url', ns))\n"
      "index = etree.parse(sys.argv[-1]).getroot()\n"
      "locs = [e.text.rsplit('/', 1)[1] for e in index.findall('s:sitemap/s:loc', ns)]\n"
      "print(urls, ' '.join(locs))\n",
      args);
  EXPECT_EQ(counted, "5 sitemap-1.xml sitemap-2.xml sitemap-3.xml\n");
}

}  // namespace
}  // namespace quarnel::exporting

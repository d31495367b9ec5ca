// Test support: a small crawl that every report and bulk export has rows
// for: hreflang pairs, a redirect into a canonical chain, a noindex target,
// a 404, an orphan, an image, an external URL, mixed content, cookies,
// console messages, structured data, findings, imported values, bot hits
// and link opportunities.
#pragma once

#include "export/reports/test_tables.h"

namespace quarnel::exporting::testing {

// Pages are written first, then links, findings, imported values, bot hits and link opportunities.
// Tests assert exact results from this data, such as 9 URLs discovered, so an added page or link
// can change what they expect. It must return void, because a failed ASSERT_TRUE leaves the
// function with a plain return.
inline void write_report_crawl(TestExportCrawl& crawl) {
  using core::LinkKind;
  core::CrawlConfig config = crawl.file()->config();
  // Set before the first page is written, since the home page carries a body and rendered HTML.
  config.store_html = true;
  ASSERT_TRUE(crawl.file()->set_config(config).ok());
  core::PageRecord home = TestExportCrawl::html_page("https://r.test/");
  home.fetch.size_bytes = 4000;
  home.fetch.response_ms = 100;
  home.fetch.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Set-Cookie", "sid=1; Path=/; HttpOnly; Secure; SameSite=Lax"},
                        {"Last-Modified", "Tue, 02 Jan 2024 10:00:00 GMT"}};
  // The "sid" cookie appears both here and in the Set-Cookie header above, while "theme" has no
  // attributes at all.
  home.fetch.cookies = {"sid=1; Path=/; HttpOnly; Secure; SameSite=Lax", "theme=dark"};
  // Three shapes of message: an uncaught error, one with a level in brackets, and plain text.
  home.fetch.console_log = {"Uncaught TypeError: x is undefined", "[WARNING] slow script", "loaded"};
  home.fetch.body = {'<', 'p', '>', 'h', 'i', '<', '/', 'p', '>'};
  home.fetch.rendered_html = "<main><h1>Welcome</h1><p>Rendered text.</p></main>";
  home.fetch.screenshot_png = core::Bytes{0x89, 'P', 'N', 'G'};
  home.data->titles = {"Home of the test shop, with a long enough title"};
  home.data->meta_descriptions = {"Short"};
  home.data->h1 = {"Welcome"};
  home.data->text = "Welcome to the shop.";
  home.data->lang = "en";
  home.data->canonicals = {"https://r.test/"};
  // Three cases in one list: a tag for the page itself, a German page that links back, and
  // "fr_FR", which has an underscore, comes from the header and points to an address with no page
  // record.
  home.data->hreflang = {{"en", "https://r.test/", core::HreflangSource::html},
                         {"de", "https://r.test/de/", core::HreflangSource::html},
                         {"fr_FR", "https://r.test/fr/", core::HreflangSource::header}};
  home.data->structured.types = {"Product", "Organization"};
  home.data->structured.microdata_types = {"Product"};
  home.data->structured.parse_errors = {"JSON-LD block 2: unexpected end"};
  // The first form has a plain http address on an https page, a case for the mixed content report;
  // the second has no address.
  home.data->forms = {core::FormInfo{"http://r.test/search", "get"}, core::FormInfo{std::nullopt, "post"}};
  home.data->images = {core::ImageRef{"/logo.png", "Logo", std::nullopt, "100%", std::nullopt, {}, false},
                       core::ImageRef{"hero.jpg", std::nullopt, "Hero", std::nullopt, std::nullopt, {"a 1x", "b 2x"}, true}};
  home.title_px = 480;
  home.desc_px = 50;
  home.inlinks = 2;
  home.unique_inlinks = 2;
  home.in_sitemap = true;
  crawl.write(home);

  core::PageRecord de = TestExportCrawl::html_page("https://r.test/de/");
  de.depth = 1;
  de.fetch.response_ms = 300;
  // The same header name as on the home page but in lower case, so the header inventory meets both
  // spellings.
  de.fetch.headers = {{"content-type", "text/html"}};
  de.data->titles = {"Startseite"};
  de.data->lang = "de";
  // "EN" and "en" are one language in two spellings with two different targets, and the second
  // target has no page record.
  de.data->hreflang = {{"de", "https://r.test/de/", core::HreflangSource::html},
                       {"EN", "https://r.test/", core::HreflangSource::html},
                       {"en", "https://r.test/en-copy", core::HreflangSource::html}};
  de.inlinks = 1;
  de.unique_inlinks = 1;
  crawl.write(de);

  core::PageRecord old = TestExportCrawl::html_page("https://r.test/old");
  old.depth = 1;
  // A redirect has no parsed content, so the data and the content type that the HTML helper may
  // have set are cleared.
  old.data.reset();
  old.fetch.status = 301;
  old.fetch.content_type.reset();
  old.fetch.headers = {{"Location", "/new"}};
  old.indexability = core::Indexability::non_indexable;
  old.indexability_reason = "Redirects";
  old.inlinks = 1;
  old.unique_inlinks = 1;
  crawl.write(old);

  core::PageRecord fresh = TestExportCrawl::html_page("https://r.test/new");
  fresh.depth = 2;
  fresh.data->titles = {"New"};
  // Continues the chain: /old redirects to /new, whose canonical names /noidx, which is itself
  // non-indexable. The redirect and canonical reports draw on this path.
  fresh.data->canonicals = {"/noidx"};
  fresh.indexability = core::Indexability::non_indexable;
  fresh.indexability_reason = "canonical points elsewhere";
  fresh.inlinks = 1;
  fresh.unique_inlinks = 1;
  crawl.write(fresh);

  core::PageRecord noidx = TestExportCrawl::html_page("https://r.test/noidx");
  noidx.depth = 2;
  noidx.data->directives.noindex = true;
  noidx.indexability = core::Indexability::non_indexable;
  // Stored with capitals and outer spaces to give the reason labels something other than the
  // standard form.
  noidx.indexability_reason = " NOINDEX ";
  noidx.inlinks = 1;
  noidx.unique_inlinks = 1;
  crawl.write(noidx);

  core::PageRecord missing = TestExportCrawl::html_page("https://r.test/missing");
  missing.depth = 1;
  missing.fetch.status = 404;
  missing.indexability = core::Indexability::non_indexable;
  missing.indexability_reason = "4xx error";
  missing.inlinks = 1;
  missing.unique_inlinks = 1;
  crawl.write(missing);

  // Its only incoming link, written below, comes from the sitemap, and no hyperlink leads here.
  // That makes it the orphan.
  core::PageRecord orphan = TestExportCrawl::html_page("https://r.test/orphan");
  orphan.depth = 2;
  orphan.in_sitemap = true;
  orphan.data->titles = {"Orphan"};
  crawl.write(orphan);

  // Starts as an HTML page like the others, so the resource type, the content type and the parsed
  // data all have to be changed to make it an image.
  core::PageRecord logo = TestExportCrawl::html_page("https://r.test/logo.png");
  logo.depth = 1;
  logo.resource_type = core::ResourceType::image;
  logo.data.reset();
  logo.fetch.content_type = "image/png";
  logo.fetch.size_bytes = 1234;
  logo.inlinks = 1;
  crawl.write(logo);

  core::PageRecord ext = TestExportCrawl::html_page("https://ext.test/");
  ext.depth = 1;
  ext.is_internal = false;
  ext.data.reset();
  // Status 0 stands for no response, so this external page falls in the "No Response" class.
  ext.fetch.status = 0;
  ext.fetch.content_type.reset();
  crawl.write(ext);

  core::Link to_ext = link("https://r.test/", "https://ext.test/", LinkKind::hyperlink, "Partner");
  to_ext.nofollow = true;
  to_ext.position = core::LinkPosition::footer;
  core::Link to_logo = link("https://r.test/", "https://r.test/logo.png", LinkKind::image);
  to_logo.alt = "Logo";
  // An http script on an https page, the second mixed content case. Its target has no page record,
  // so reports also meet a link that leads outside the stored pages.
  core::Link script = link("https://r.test/", "http://cdn.test/app.js", LinkKind::js);
  write_links(crawl, {link("https://r.test/", "https://r.test/de/", LinkKind::hyperlink, "Deutsch"),
                      link("https://r.test/", "https://r.test/old", LinkKind::hyperlink, "Old"),
                      link("https://r.test/de/", "https://r.test/missing", LinkKind::hyperlink, "Gone"),
                      link("https://r.test/de/", "https://r.test/", LinkKind::hyperlink, "Home"),
                      link("https://r.test/old", "https://r.test/new", LinkKind::redirect), to_ext, to_logo,
                      script, link("https://r.test/sitemap.xml", "https://r.test/orphan", LinkKind::sitemap)});

  // Findings are recorded directly, not worked out from the pages: the home page has a single
  // title and still gets "page_titles.multiple".
  crawl.finding("page_titles.multiple", "https://r.test/");
  crawl.finding("response_codes.client_error_4xx", "https://r.test/missing");
  // The same finding twice on one URL with different details, so counting findings and counting
  // URLs give different numbers.
  crawl.finding("h1.missing", "https://r.test/missing", "no h1");
  crawl.finding("h1.missing", "https://r.test/missing", "still none");
  crawl.finding("internal.html", "https://r.test/");
  crawl.finding("plugin.custom", "https://r.test/de/", "from a plug-in");

  store::CrawlFileIo io(crawl.file());
  // Each value names its column by index: 0 is "clicks", with a number beside the text, and 1 is
  // "query", with text only. The address /gone was not crawled, so one row matches no page.
  ASSERT_TRUE(io.insert_import_values({"gsc", "gsc.csv"}, {{"clicks", true}, {"query", false}},
                                      {{"gsc", "https://r.test/", 0, "12", 12.0},
                                       {"gsc", "https://r.test/", 1, "shop", std::nullopt},
                                       {"gsc", "https://r.test/gone", 0, "3", 3.0}})
                  .ok());
  // The figures agree with each other: 4 hits, all answered 2xx, at the home page's 4000 bytes
  // make 16000. The two times are one day apart.
  store::BotHit hit;
  hit.url = "https://r.test/";
  hit.bot_id = "googlebot";
  hit.hits = 4;
  hit.s2xx = 4;
  hit.bytes = 16000;
  hit.first = store::DateTime(std::chrono::milliseconds(1704189600000));
  hit.last = store::DateTime(std::chrono::milliseconds(1704276000000));
  ASSERT_TRUE(io.replace_log_import(store::LogImportSummary{}, {hit}, {}).ok());
  // Proposes a link from the German page to the orphan, the page that no hyperlink reaches.
  ASSERT_TRUE(io.replace_link_opportunities(
                    {store::LinkOpportunity{"https://r.test/de/", "https://r.test/orphan", "orphan", "Orphan",
                                            "an orphan page", false}})
                  .ok());
  // Comes last so that a reader opened after this call finds all of the data.
  crawl.flush();
}

}  // namespace quarnel::exporting::testing

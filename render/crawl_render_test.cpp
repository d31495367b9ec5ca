// Whole crawls that render JavaScript: the engine with the real fetcher,
// parser and crawl file, and the renderer behind its RendererSeam.
#include "render/rendered_crawl.h"

#include "analysis/console_errors.h"
#include "core/records/page_render.h"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using quarnel::testing::TempDir;
using testing::LogCapture;
using testing::RenderedCrawl;

// The tests on the generated site search the rendered HTML for exactly this text, as the sign that
// the page's script had run when the HTML was taken. The search is by bytes, so a change of quotes
// or attributes in the inserted element must be made here too.
constexpr std::string_view kInsertedByScript = "<p id=\"late\">inserted by script</p>";

TEST(RenderedCrawl, StoresRenderedHtmlPerformanceAndAccessibility) {
  const auto chromium = testing::chromium_wrapper();
  // The run below dereferences chromium, so this check has to stand before it.
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  RenderedCrawl crawl(12);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  auto pages = crawl.stored();
  // Each page of the site must be stored and rendered. The loop stops at the first page without a
  // record, HTML or performance data, since the lines after each of those checks dereference it.
  for (const std::string& path : crawl.site.pages) {
    ASSERT_TRUE(pages.count(path)) << path;
    const core::PageRecord& page = pages[path];
    ASSERT_TRUE(page.fetch.rendered_html) << path;
    EXPECT_NE(page.fetch.rendered_html->find(kInsertedByScript), std::string::npos) << path;
    ASSERT_TRUE(page.perf) << path;
    // The page's own document is a request too, so even a page without subresources must count at
    // least one.
    EXPECT_GE(page.perf->request_count, 1u) << path;
    EXPECT_TRUE(page.perf->ttfb_ms) << path;
  }
  // If the page is missing, the lookup inserts an empty record, and the expectations below fail
  // instead of the test crashing.
  const core::PageRecord& a11y = pages["/a11y"];
  std::vector<std::string> ids;
  for (const auto& v : a11y.axe_violations) ids.push_back(v.id);
  // These are axe-core's rule ids for an image without alternative text and an html element
  // without a lang attribute. Other violations may be listed beside them; the test asks for these
  // two alone.
  EXPECT_NE(std::find(ids.begin(), ids.end(), "image-alt"), ids.end()) << ::testing::PrintToString(ids);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "html-has-lang"), ids.end()) << ::testing::PrintToString(ids);
  // The rules turn the violations into accessibility findings of the page.
  const auto findings = crawl.findings_of("/a11y");
  EXPECT_TRUE(findings.count("accessibility.axe_violations")) << ::testing::PrintToString(findings);
  EXPECT_TRUE(findings.count("accessibility.axe_critical")) << ::testing::PrintToString(findings);
}

// The proof has two halves: every page still ends up with its rendered HTML, and the log shows
// that a relaunch did take place.
TEST(RenderedCrawl, ABrowserKilledMidCrawlIsRelaunchedAndTheCrawlGoesOn) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  LogCapture logs;  // declared first: the crawl's work may still log while the crawl goes
  RenderedCrawl crawl(16);
  // The hook has to be set before the run starts, as the crawl is over when run() returns.
  crawl.hooks->kill_after = 5;
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  auto pages = crawl.stored();
  int rendered = 0;
  for (const std::string& path : crawl.site.pages) {
    ASSERT_TRUE(pages.count(path)) << path;
    // A page without rendered HTML is counted as missing instead of ending the test, so a failure
    // shows how many of the pages were rendered.
    if (pages[path].fetch.rendered_html &&
        pages[path].fetch.rendered_html->find(kInsertedByScript) != std::string::npos) {
      ++rendered;
    }
  }
  // The count must reach the full number of pages, so a page caught by the kill may not be left
  // with its fetched HTML alone.
  EXPECT_EQ(rendered, static_cast<int>(crawl.site.pages.size()));
  // Without this line the test would also pass if the browser had never been killed.
  EXPECT_GE(logs.lines_with("Chromium is gone, relaunching").size(), 1u);
}

// The body is a plain run of bytes and is not converted here. The caller must write it in the
// encoding that the content type, or the page's own meta element, names.
Response with_charset(std::string body, const std::string& content_type) {
  return Response::text(200, std::move(body), content_type);
}

// Pages in windows-1252 (by their header, by a meta element alone) and in
// Shift_JIS read the same as fetched and as rendered: no script changed
// their titles. A link a script appends is the one marked as rendered-only.
TEST(RenderedCrawl, NonUtf8PagesAndLinksOnlyAScriptAdds) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the e of the next letters is one. The bytes are windows-1252: 0x84 and 0x93 are the
  // quotation marks and 0xDF is the sharp s.
  const std::string german_title = "\x84Stra\xDF" "enbahn\x93: Fahrpreise";
  // The description and the canonical URL hold non-ASCII bytes as well, so a wrong decoding of
  // either document would show up in their findings and not in the title's alone.
  const std::string german_head = "<title>" + german_title +
                                  "</title><meta name=\"description\" content=\"Fahrpreise f\xFC" "r Z\xFC" "rich\">"
                                  "<link rel=\"canonical\" href=\"/de/stra\xDF" "enbahn.html\">";
  const std::string german_body = "<h1>Stra\xDF" "enbahn</h1><p>Fahrpreise und Zonen.</p>";
  // Seven characters of two bytes each in Shift_JIS. Two of them have a second byte in the ASCII
  // range, 0x48 and 0x64, so a reader that takes single bytes would see stray Latin letters.
  const std::string sjis_title = "\x93\x8C\x8B\x9E\x82\xCC\x98\x48\x96\xCA\x93\x64\x8E\xD4";
  const std::string cp1252 = "text/html; charset=windows-1252";
  // The start page links to the five pages under test. The page only-by-script.html is linked by
  // no fetched HTML, just by the link that the script on links.html appends.
  const std::vector<std::pair<std::string, Response>> routes = {
      {"/", Response::html("<!DOCTYPE html><html><head><title>Start</title></head><body>"
                           "<a href=\"/de/cp1252-header.html\">1</a><a href=\"/de/cp1252-meta.html\">2</a>"
                           "<a href=\"/ja/sjis.html\">3</a><a href=\"/de/retitled.html\">4</a>"
                           "<a href=\"/en/js/links.html\">5</a></body></html>")},
      {"/de/cp1252-header.html",
       with_charset("<!DOCTYPE html><html><head>" + german_head + "</head><body>" + german_body + "</body></html>",
                    cp1252)},
      {"/de/cp1252-meta.html",
       with_charset("<!DOCTYPE html><html><head><meta charset=\"windows-1252\">" + german_head + "</head><body>" +
                        german_body + "</body></html>",
                    "text/html")},
      {"/ja/sjis.html",
       with_charset("<!DOCTYPE html><html><head><title>" + sjis_title + "</title></head><body><h1>" + sjis_title +
                        "</h1></body></html>",
                    "text/html; charset=Shift_JIS")},
      // A script does change this title: the finding names the raw one.
      {"/de/retitled.html",
       with_charset("<!DOCTYPE html><html><head>" + german_head + "</head><body>" + german_body +
                        "<script>document.title = 'Fahrpreise';</script></body></html>",
                    cp1252)},
      {"/en/js/links.html",
       Response::html("<!DOCTYPE html><html><head><title>Links</title></head><body>"
                      "<a href=\"/en/js/in-html.html\">In the HTML</a><script>document.body.insertAdjacentHTML("
                      "'beforeend', '<a href=\"/en/js/only-by-script.html\">Added by a script</a>');</script>"
                      "</body></html>")},
      {"/en/js/in-html.html", Response::html("<!DOCTYPE html><html><head><title>In</title></head><body></body></html>")},
      {"/en/js/only-by-script.html",
       Response::html("<!DOCTYPE html><html><head><title>Only</title></head><body></body></html>")},
  };
  RenderedCrawl crawl(routes);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  // The same routes are crawled a second time without rendering, into a file of its own. That
  // crawl supplies the titles as fetched, against which the rendered ones are compared.
  ASSERT_EQ(crawl.run_unrendered("text.quarnel"), crawler::CrawlState::finished);
  const auto fetched_titles = crawl.titles("text.quarnel");
  const auto rendered_titles = crawl.titles("crawl.quarnel");

  for (const std::string path : {"/de/cp1252-header.html", "/de/cp1252-meta.html", "/ja/sjis.html"}) {
    SCOPED_TRACE(path);
    const auto findings = crawl.findings_with_details(path);
    // The streamed text is evaluated only when the expectation fails, which means that the finding
    // exists; so at() cannot throw on a passing run.
    EXPECT_FALSE(findings.count("javascript.title_updated_by_js")) << findings.at("javascript.title_updated_by_js");
    EXPECT_FALSE(findings.count("javascript.description_updated_by_js"));
    EXPECT_FALSE(findings.count("javascript.h1_updated_by_js"));
    EXPECT_FALSE(findings.count("javascript.canonical_mismatch")) << findings.at("javascript.canonical_mismatch");
    ASSERT_TRUE(fetched_titles.count(path));
    // A title missing from the rendered crawl is compared as an empty string, so it fails as a
    // mismatch with the expected title in the message.
    EXPECT_EQ(rendered_titles.count(path) ? rendered_titles.at(path) : "", fetched_titles.at(path));
  }
  // Equal titles in both crawls would also result if both misread the bytes in the same way. These
  // two lines pin down the characters themselves, as UTF-8.
  EXPECT_EQ(fetched_titles.at("/de/cp1252-header.html"), "\u201EStra\u00DF" "enbahn\u201C: Fahrpreise");
  EXPECT_EQ(fetched_titles.at("/ja/sjis.html"), "\u6771\u4EAC\u306E\u8DEF\u9762\u96FB\u8ECA");
  // This page is in windows-1252 too, but its script sets a new title, so here the finding must
  // appear. Its detail is the decoded fetched title, an arrow, and the new title, which shows that
  // the left side is not taken from the rendered document.
  const auto retitled = crawl.findings_with_details("/de/retitled.html");
  ASSERT_TRUE(retitled.count("javascript.title_updated_by_js"));
  EXPECT_EQ(retitled.at("javascript.title_updated_by_js"), fetched_titles.at("/de/retitled.html") + " -> Fahrpreise");

  // The flag is true for a link found only in the rendered document. The whole map is compared, so
  // an additional or lost link fails as well.
  EXPECT_EQ(crawl.hyperlinks_from("/en/js/links.html"),
            (std::map<std::string, bool>{{"/en/js/in-html.html", false}, {"/en/js/only-by-script.html", true}}));
  EXPECT_TRUE(crawl.findings_with_details("/en/js/links.html").count("javascript.contains_js_links"));
  // The start page has plain links and no script, so it must not get the finding.
  EXPECT_FALSE(crawl.findings_with_details("/").count("javascript.contains_js_links"));
  // The text crawl never runs the script, so the same page has no such finding there.
  const auto text_links = crawl.findings_with_details("/en/js/links.html", "text.quarnel");
  EXPECT_FALSE(text_links.count("javascript.contains_js_links"));
}


// words("sorted", 2) gives "sorted0 sorted1 " with the blank at the end; a count of zero gives an
// empty string. Different stems give texts with no word in common, which keeps the pages of a test
// from looking like copies of each other.
std::string words(const std::string& word, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += word + std::to_string(i) + " ";
  return out;
}

// A category page of its own: title, H1, enough text and a product link.
Response category(const std::string& name) {
  // The link is built from the name, so category("boots") points to /p/boots-1/. A test that uses
  // it should serve that path as well.
  return Response::html("<!DOCTYPE html><html><head><title>" + name + " | Shop</title></head><body><h1>" + name +
                        "</h1><p>" + words(name, 80) + "</p><a href=\"/p/" + name + "-1/\">" + name +
                        " one</a></body></html>");
}

// A page the browser leaves for another URL is the page its fetched HTML
// is, and a redirect to where it went: it carries none of its target's
// title, heading, text or links, no script finding, and the target, crawled
// through it, has no duplicate in it. A script that only changes the
// address leaves the page where it is.
TEST(RenderedCrawl, AClientRedirectIsARedirectNotACopyOfItsTarget) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  // Three pages send the browser elsewhere: by a meta refresh, by setting location.href and by
  // location.replace. The fourth, /c/sorted/, changes its address through the history API, which
  // loads no new document. The start page links to the old addresses only, so the three targets
  // can be reached through their redirects alone.
  const std::vector<std::pair<std::string, Response>> routes = {
      {"/", Response::html("<!DOCTYPE html><html><head><title>Shop</title></head><body>"
                           "<a href=\"/old-catalog/\">Boots</a><a href=\"/c/tents-old/\">Tents</a>"
                           "<a href=\"/c/packs-old/\">Packs</a><a href=\"/c/sorted/\">Sorted</a></body></html>")},
      {"/old-catalog/", Response::html("<!DOCTYPE html><html><head><title>Old catalog</title>"
                                       "<meta http-equiv=\"refresh\" content=\"0; url=/c/boots/\"></head>"
                                       "<body><p>Our boots moved.</p></body></html>")},
      {"/c/tents-old/", Response::html("<!DOCTYPE html><html><head></head><body><p>Tents are now here</p>"
                                       "<script>location.href = \"/c/tents/\";</script></body></html>")},
      {"/c/packs-old/", Response::html("<!DOCTYPE html><html><head><title>Packs archive</title></head><body>"
                                       "<h1>Old packs</h1><p>" + words("archived", 60) + "</p>"
                                       "<script>window.location.replace(\"/c/packs/\");</script></body></html>")},
      {"/c/sorted/", Response::html("<!DOCTYPE html><html><head><title>Sorted</title></head><body><h1>Sorted</h1>"
                                    "<p>" + words("sorted", 40) + "</p><script>history.replaceState(null, '', "
                                    "'/c/sorted/?sort=price'); document.title = 'Sorted by price';</script>"
                                    "</body></html>")},
      {"/c/boots/", category("boots")},
      {"/c/tents/", category("tents")},
      {"/c/packs/", category("packs")},
      {"/p/boots-1/", Response::html("<!DOCTYPE html><html><head><title>Boot</title></head><body></body></html>")},
      {"/p/tents-1/", Response::html("<!DOCTYPE html><html><head><title>Tent</title></head><body></body></html>")},
      {"/p/packs-1/", Response::html("<!DOCTYPE html><html><head><title>Pack</title></head><body></body></html>")},
  };
  RenderedCrawl crawl(routes);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  const auto pages = crawl.stored();

  // The titles are those of the fetched HTML. /c/tents-old/ has none, so its list must stay empty;
  // "tents | Shop" there would mean that the target's document was taken for the page's. The kind
  // tells a meta refresh from a move made by a script.
  const struct {
    std::string source;
    std::string target;
    core::LinkKind kind;
    std::vector<std::string> own_titles;  // as fetched
  } cases[] = {
      {"/old-catalog/", "/c/boots/", core::LinkKind::meta_refresh, {"Old catalog"}},
      {"/c/tents-old/", "/c/tents/", core::LinkKind::redirect, {}},
      {"/c/packs-old/", "/c/packs/", core::LinkKind::redirect, {"Packs archive"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_TRUE(pages.count(c.source));
    const core::PageRecord& page = pages.at(c.source);
    // The server did answer with a page, so the stored status stays that of the fetch and is not
    // turned into a redirect code.
    EXPECT_EQ(page.fetch.status, 200);
    EXPECT_FALSE(page.fetch.rendered_html);  // the target's document is not the page's
    ASSERT_TRUE(page.data);
    EXPECT_EQ(page.data->titles, c.own_titles);
    // Link targets are absolute, so the server's base URL is cut off before the comparison.
    // Comparing the whole list demands exactly one link of the expected kind. The source pages
    // hold no anchors of their own, so any hyperlink here would have come from the target's
    // document.
    std::vector<std::string> to;
    for (const core::Link& link : crawl.links_from(c.source)) {
      if (link.kind == c.kind) to.push_back(link.to.substr(crawl.server.base_url().size()));
      EXPECT_NE(link.kind, core::LinkKind::hyperlink) << link.to;  // none of the target's links
    }
    EXPECT_EQ(to, std::vector<std::string>{c.target});
    EXPECT_TRUE(pages.count(c.target));  // crawled through the redirect alone
    const auto source_findings = crawl.findings_of(c.source);
    // These findings tell of differences between the fetched and the rendered document. The
    // target's title, heading and link differ from the source's, so they would turn up if its
    // document were compared with the source's HTML.
    for (const char* id : {"javascript.title_updated_by_js", "javascript.h1_updated_by_js",
                           "javascript.contains_js_links", "javascript.contains_js_content"}) {
      EXPECT_FALSE(source_findings.count(id)) << id;
    }
    const auto target_findings = crawl.findings_of(c.target);
    // If the source had taken over the target's content, two URLs would share one title, H1 and
    // text, and the target would be reported as a duplicate.
    for (const char* id : {"page_titles.duplicate", "h1.duplicate", "content.exact_duplicates"}) {
      EXPECT_FALSE(target_findings.count(id)) << id;
    }
  }
  // The refresh stays the page's own, as a text crawl reads it.
  EXPECT_TRUE(pages.at("/old-catalog/").data->meta_refresh);
  EXPECT_TRUE(crawl.findings_of("/old-catalog/").count("response_codes.redirection_meta_refresh"));

  // The counterpart: the document stays loaded and only its address changes, so the page keeps its
  // rendered HTML and the title the script set, and no redirect link is stored.
  ASSERT_TRUE(pages.count("/c/sorted/"));
  const core::PageRecord& sorted = pages.at("/c/sorted/");
  ASSERT_TRUE(sorted.data);
  EXPECT_EQ(sorted.data->titles, std::vector<std::string>{"Sorted by price"});
  EXPECT_TRUE(sorted.fetch.rendered_html);
  for (const core::Link& link : crawl.links_from("/c/sorted/")) EXPECT_NE(link.kind, core::LinkKind::redirect);
}

// What the fetched HTML tells robots stands whatever the script makes of
// it: a noindex keeps the page out of the index, a nofollow keeps its links
// unfollowed, and the rules still say the script removed them.
TEST(RenderedCrawl, AFetchedNoindexOrNofollowStandsWhateverTheScriptDoes) {
  // The pages differ in where the directive stands: two in a robots meta element that a script
  // rewrites, one in a response header, which a script in the page cannot change.
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  // The script needs a robots meta element to exist already, as querySelector gives null otherwise
  // and the script would throw. It is therefore put into the body of just those pages whose head
  // has one.
  const std::string relax =
      "<script>document.querySelector('meta[name=robots]').setAttribute('content', 'index, follow');</script>";
  const std::vector<std::pair<std::string, Response>> routes = {
      {"/", Response::html("<!DOCTYPE html><html><head><title>Start</title></head><body>"
                           "<a href=\"/noindex/\">1</a><a href=\"/nofollow/\">2</a><a href=\"/x-robots/\">3</a>"
                           "</body></html>")},
      {"/noindex/", Response::html("<!DOCTYPE html><html><head><title>N</title>"
                                   "<meta name=\"robots\" content=\"noindex, follow\"></head><body>" + relax +
                                   "</body></html>")},
      {"/nofollow/", Response::html("<!DOCTYPE html><html><head><title>F</title>"
                                    "<meta name=\"robots\" content=\"index, nofollow\"></head><body>"
                                    "<a href=\"/only-from-nofollow/\">x</a>" + relax + "</body></html>")},
      {"/x-robots/", Response::html("<!DOCTYPE html><html><head><title>X</title></head><body></body></html>")
                         .header("X-Robots-Tag", "noindex")},
      {"/only-from-nofollow/", Response::html("<!DOCTYPE html><html><head><title>O</title></head></html>")},
  };
  RenderedCrawl crawl(routes);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  const auto pages = crawl.stored();

  // An empty reason stands for an indexable page: nofollow limits the links, not the page itself.
  // The null in the header's case means that no finding is looked for, since nothing was removed
  // there.
  const struct {
    std::string path;
    std::optional<std::string> reason;
    const char* removed_by_js;
  } cases[] = {
      {"/noindex/", "noindex", "javascript.noindex_only_in_original"},
      {"/x-robots/", "noindex", nullptr},
      {"/nofollow/", std::nullopt, "javascript.nofollow_only_in_original"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(pages.count(c.path));
    const core::PageRecord& page = pages.at(c.path);
    // Without a render the fetched directives would stand in any case and the checks below would
    // prove nothing.
    ASSERT_TRUE(page.fetch.rendered_html);
    EXPECT_EQ(page.indexability_reason, c.reason);
    EXPECT_EQ(page.indexability,
              c.reason ? core::Indexability::non_indexable : core::Indexability::indexable);
    if (c.removed_by_js) {
      EXPECT_TRUE(crawl.findings_of(c.path).count(c.removed_by_js));
    }
  }
  // The directives that stand are the fetched HTML's; the rendered
  // document's own stay beside them.
  EXPECT_TRUE(pages.at("/noindex/").data->directives.noindex);
  ASSERT_TRUE(pages.at("/noindex/").data->rendered_directives);
  EXPECT_FALSE(pages.at("/noindex/").data->rendered_directives->noindex);
  // The link is stored, and not as one added by a script, but its target must not be crawled. No
  // other page links to it, so a stored record of it could only come from following this link.
  EXPECT_EQ(crawl.hyperlinks_from("/nofollow/"), (std::map<std::string, bool>{{"/only-from-nofollow/", false}}));
  EXPECT_FALSE(pages.count("/only-from-nofollow/"));
}

// A page the fetcher reads and the browser cannot load keeps its fetched
// self and gets the failure line, which is a console error of the page; the
// crawl file counts the pages rendered and failed, with the first error.
TEST(RenderedCrawl, APageTheBrowserCannotLoadIsCountedAsAFailedRender) {
  // The script would set the title to "Rendered" if the browser did load the page, so the title
  // "Refused" below shows that the stored data comes from the fetched HTML.
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  RenderedCrawl crawl({{"/", Response::html("<!DOCTYPE html><html><head><title>Start</title></head><body>"
                                            "<a href=\"/refused/\">r</a></body></html>")}});
  // The route is added to the server by itself, since the response is wrapped; it has to be there
  // before the run starts.
  crawl.server.on("/refused/", testing::refused_by_the_browser(Response::html(
                                   "<!DOCTYPE html><html><head><title>Refused</title></head><body>"
                                   "<script>document.title = 'Rendered';</script></body></html>")));
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  const auto pages = crawl.stored();
  ASSERT_TRUE(pages.count("/refused/"));
  const core::PageRecord& refused = pages.at("/refused/");
  EXPECT_FALSE(refused.fetch.rendered_html);
  ASSERT_TRUE(refused.data);
  EXPECT_EQ(refused.data->titles, std::vector<std::string>{"Refused"});
  // Exactly one line is expected, which also makes the front() below valid.
  ASSERT_EQ(refused.fetch.console_log.size(), 1u);
  const std::string& line = refused.fetch.console_log.front();
  EXPECT_TRUE(line.starts_with(core::kRenderFailedLine)) << line;
  EXPECT_EQ(analysis::console_error_count(refused.fetch.console_log), 1u);
  // The subscript gives an empty string if the finding is missing, so that case fails as a
  // mismatch. The finding's detail is the complete failure line, prefix included.
  EXPECT_EQ(crawl.findings_with_details("/refused/")["javascript.pages_with_js_errors"], line);
  EXPECT_EQ(analysis::console_error_count(pages.at("/").fetch.console_log), 0u);

  auto file = store::CrawlFile::open(crawl.dir.path() / "crawl.quarnel");
  ASSERT_TRUE(file);
  auto tally = (*file)->render_tally();
  // Two things can be absent: the outer value if reading fails, and the inner one if the file
  // holds no tally. Both are checked before the double dereference.
  ASSERT_TRUE(tally && *tally);
  // One page was rendered, the start page, and one failed. The error is kept without the prefix
  // that the console line carries, so the prefix is cut off before comparing.
  EXPECT_EQ(**tally, (core::RenderTally{1, 1, line.substr(core::kRenderFailedLine.size())}));
  EXPECT_TRUE((*file)->close());

  // A crawl that renders nothing keeps no tally.
  ASSERT_EQ(crawl.run_unrendered("text.quarnel"), crawler::CrawlState::finished);
  auto text = store::CrawlFile::open(crawl.dir.path() / "text.quarnel");
  ASSERT_TRUE(text);
  auto none = (*text)->render_tally();
  // The reading itself must succeed and the tally be absent, which is not the same as a tally with
  // zero counts.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE((*text)->close());
}

// A script that throws before it sets the title leaves an exception line in
// the console, and that is a script error of the page.
TEST(RenderedCrawl, AnUncaughtExceptionIsAConsoleError) {
  // JSON.parse throws on the malformed text, so the assignment of the title after it never runs
  // and the exception stays uncaught.
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  const std::vector<std::pair<std::string, Response>> routes = {
      {"/", Response::html("<!DOCTYPE html><html><head><title>Start</title></head><body>"
                           "<script>JSON.parse('{not json'); document.title = 'Set';</script></body></html>")},
  };
  RenderedCrawl crawl(routes);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  const auto pages = crawl.stored();
  ASSERT_TRUE(pages.count("/"));
  const std::vector<std::string>& console = pages.at("/").fetch.console_log;
  ASSERT_FALSE(console.empty());
  // The stored line begins with its source in brackets, which sets an exception apart from what a
  // page writes to the console itself.
  EXPECT_TRUE(console.front().starts_with("[exception] ")) << console.front();
  const auto findings = crawl.findings_with_details("/");
  ASSERT_TRUE(findings.count("javascript.pages_with_js_errors"));
  // The detail of the finding repeats the first console line word for word.
  EXPECT_EQ(findings.at("javascript.pages_with_js_errors"), console.front());
}

// A link inside noscript is a link of the page in both crawls: a client
// without scripting reads it as markup. Its text stays out of the page's.
TEST(RenderedCrawl, LinksInsideNoscriptAreFollowedInBothCrawls) {
  // With scripting on, a browser parses the content of noscript as plain text, so the rendered
  // document has no anchor element for this link. It must be found all the same, and lead to the
  // same pages as in the crawl without scripts.
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  const std::vector<std::pair<std::string, Response>> routes = {
      {"/", Response::html("<!DOCTYPE html><html><head><title>Home</title></head><body><p>Welcome</p>"
                           "<a href=\"/about/\">About</a><noscript><a href=\"/site-map/\">Site map</a></noscript>"
                           "</body></html>")},
      {"/about/", Response::html("<!DOCTYPE html><html><head><title>About</title></head><body></body></html>")},
      {"/site-map/", Response::html("<!DOCTYPE html><html><head><title>Map</title></head><body>"
                                    "<a href=\"/p/1/\">1</a><a href=\"/p/2/\">2</a></body></html>")},
      {"/p/1/", Response::html("<!DOCTYPE html><html><head><title>P1</title></head><body></body></html>")},
      {"/p/2/", Response::html("<!DOCTYPE html><html><head><title>P2</title></head><body></body></html>")},
  };
  RenderedCrawl crawl(routes);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  ASSERT_EQ(crawl.run_unrendered("text.quarnel"), crawler::CrawlState::finished);
  for (const char* file : {"crawl.quarnel", "text.quarnel"}) {
    SCOPED_TRACE(file);
    const auto pages = crawl.stored(file);
    // The two /p/ pages are linked from /site-map/ alone, so their records prove that the link
    // inside noscript was followed and its target's links after it.
    for (const char* path : {"/about/", "/site-map/", "/p/1/", "/p/2/"}) EXPECT_TRUE(pages.count(path)) << path;
    // Neither link may carry the mark of one that exists only after rendering, as both stand in
    // the fetched HTML.
    EXPECT_EQ(crawl.hyperlinks_from("/", file),
              (std::map<std::string, bool>{{"/about/", false}, {"/site-map/", false}}));
    ASSERT_TRUE(pages.count("/") && pages.at("/").data);
    // The words "Site map" occur only inside noscript, so finding them would mean that its content
    // had got into the page's text.
    EXPECT_EQ(pages.at("/").data->text.find("Site map"), std::string::npos);
  }
}

// A link of the fetched HTML that a script removes is still a link of the
// page, followed as in a text crawl, and nothing says a script added it.
TEST(RenderedCrawl, ALinkAScriptRemovesIsKeptAndFollowed) {
  const auto chromium = testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  const std::vector<std::pair<std::string, Response>> routes = {
      {"/", Response::html("<!DOCTYPE html><html><head><title>Shop</title></head><body>"
                           "<a href=\"/c/lamps/\">Lamps</a></body></html>")},
      {"/c/lamps/", Response::html("<!DOCTYPE html><html><head><title>Lamps</title></head><body><ul>"
                                   "<li><a href=\"/p/lamp-new/\">New</a></li>"
                                   "<li id=\"legacy\"><a href=\"/p/lamp-legacy/\">Legacy</a></li></ul>"
                                   "<script>document.getElementById('legacy').remove();</script></body></html>")},
      {"/p/lamp-new/", Response::html("<!DOCTYPE html><html><head><title>New</title></head><body></body></html>")},
      {"/p/lamp-legacy/", Response::html("<!DOCTYPE html><html><head><title>Old</title></head><body></body></html>")},
  };
  RenderedCrawl crawl(routes);
  ASSERT_EQ(crawl.run(*chromium), crawler::CrawlState::finished);
  const auto pages = crawl.stored();
  // The check of the rendered HTML guards the dereference below and makes sure that the page did
  // go through the browser.
  ASSERT_TRUE(pages.count("/c/lamps/") && pages.at("/c/lamps/").fetch.rendered_html);
  // The address is gone from the rendered HTML, so the script did run and the link below can only
  // come from the fetched HTML. The script's own source stays in the document, but it says
  // 'legacy' without the "lamp-" and does not match the search.
  EXPECT_EQ(pages.at("/c/lamps/").fetch.rendered_html->find("lamp-legacy"), std::string::npos);
  // No other page links here, so the record shows that the removed link was followed.
  EXPECT_TRUE(pages.count("/p/lamp-legacy/"));
  // Both links are listed with false: the one that stayed and the one that was removed were in the
  // fetched HTML, so neither counts as added by a script.
  EXPECT_EQ(crawl.hyperlinks_from("/c/lamps/"),
            (std::map<std::string, bool>{{"/p/lamp-new/", false}, {"/p/lamp-legacy/", false}}));
  EXPECT_FALSE(crawl.findings_of("/c/lamps/").count("javascript.contains_js_links"));
}

}  // namespace
}  // namespace quarnel::render

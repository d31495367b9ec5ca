// The script views of crawl records and the Site functions over a real
// crawl file.
#include "plugins/api/site.h"

#include <gtest/gtest.h>

#include "core/records/sample_records.h"
#include "plugins/api/page_view.h"
#include "plugins/api/script_api.h"
#include "plugins/call_limits.h"
#include "plugins/loaded_plugin.h"
#include "plugins/rhai/format.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/temp_dir.h"

namespace quarnel::plugins {
namespace {

using rhai::Value;

// A missing key gives a reference to one static unit, so it reads the same as a key that holds
// unit. A found value is a reference into the map, which must outlive its use.
const Value& member(const Value& map, std::string_view key) {
  static const Value unit;
  const Value* v = map.map_obj().find(key);
  return v ? *v : unit;
}

// The debug form keeps types apart: strings come back in quotes, unit as "()", so the string "7"
// and the integer 7 differ in an expectation.
std::string text(const Value& map, std::string_view key) {
  return rhai::debug(member(map, key));
}

const core::CrawlConfig kConfig;

TEST(PageView, KeysAndDerivedValues) {
  core::PageRecord r = core::samples::typical_page_record();
  r.url = "https://WWW.Example.COM/a/b?q=1#top";
  // Two names that differ only in case end up under one lower-case key, their values joined in
  // order as "a=1, b=2".
  r.fetch.headers = {{"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}, {"X-One", "v"}};
  r.indexability = core::Indexability::non_indexable;
  r.link_score.reset();
  r.data->titles = {"Ünïcödé"};
  r.data->h1 = {"A", "B"};
  r.data->h2 = {"C"};
  r.fetch.error = core::FetchError{core::FetchErrorKind::timeout, "slow"};
  const Value v = build_page_view(r, kConfig, 200000);
  // The number of keys is fixed: the PDF record below, with no page data, has 74 as well. A key
  // added to the view changes this number here, in the lazy view test and in the walk tests.
  EXPECT_EQ(v.map_obj().size(), 74u);
  EXPECT_EQ(text(v, "host"), "\"www.example.com\"");
  EXPECT_EQ(text(v, "path"), "\"/a/b\"");
  EXPECT_EQ(text(v, "scheme"), "\"https\"");
  EXPECT_EQ(text(v, "is_https"), "true");
  EXPECT_EQ(text(member(v, "headers"), "set-cookie"), "\"a=1, b=2\"");
  EXPECT_EQ(text(v, "indexable"), "false");
  EXPECT_EQ(text(v, "indexability"), "\"non_indexable\"");
  EXPECT_EQ(text(v, "link_score"), "()");
  // The length is in characters, not bytes: four of the seven letters take two bytes each in
  // UTF-8, which would make 11.
  EXPECT_EQ(text(v, "title_length"), "7");
  EXPECT_EQ(text(v, "fetch_error"), "\"timeout: slow\"");
  EXPECT_EQ(text(v, "headings"),
            "[#{\"level\": 1, \"text\": \"A\"}, #{\"level\": 1, \"text\": \"B\"}, #{\"level\": 2, \"text\": \"C\"}]");
  EXPECT_EQ(text(v, "is_html"), "true");

  // The other extreme: no page data and a URL that does not parse. Each key is still present, with
  // an empty string, an empty array or unit in place of the value, so a script can read it without
  // testing for it first.
  core::PageRecord pdf = core::samples::minimal_page_record();
  pdf.url = "not a url";
  pdf.resource_type = core::ResourceType::pdf;
  pdf.data.reset();
  pdf.fetch.content_type = "application/pdf";
  const Value p = build_page_view(pdf, kConfig, 200000);
  EXPECT_EQ(p.map_obj().size(), 74u);
  for (const char* key : {"host", "path", "scheme", "title", "text"}) EXPECT_EQ(text(p, key), "\"\"") << key;
  for (const char* key : {"titles", "headings", "links"}) EXPECT_EQ(text(p, key), "[]") << key;
  for (const char* key : {"og", "custom_search", "lang"}) EXPECT_EQ(text(p, key), "()") << key;
  EXPECT_EQ(text(p, "is_html"), "false");
  EXPECT_EQ(text(p, "resource_type"), "\"pdf\"");
  EXPECT_EQ(text(p, "word_count"), "0");
}

TEST(PageView, TextIsCutAtACharacter) {
  core::PageRecord r = core::samples::minimal_page_record();
  r.data = core::PageData{};
  r.data->text = std::string(10, 'a') + "é" + std::string(5, 'b');  // é at bytes 10 and 11
  EXPECT_EQ(member(build_page_view(r, kConfig, 10), "text").string_view().size(), 10u);
  // A limit of 11 falls inside the two-byte é, so the cut moves back to 10 and the text stays
  // valid UTF-8. A limit of 12 takes the é whole, and 0 means no text rather than no limit.
  EXPECT_EQ(member(build_page_view(r, kConfig, 11), "text").string_view().size(), 10u);
  EXPECT_EQ(member(build_page_view(r, kConfig, 12), "text").string_view().size(), 12u);
  EXPECT_EQ(member(build_page_view(r, kConfig, 0), "text").string_view().size(), 0u);
}

// A lazy view reads as the whole view, link maps and all, in any order of
// reads; its maps stay right when they outlive the record they borrowed.
TEST(PageView, LazyViewIsTheWholeView) {
  core::PageRecord r = core::samples::typical_page_record();
  // The second link, at index 1, is read and kept below.
  ASSERT_GE(r.data->links.size(), 2u);
  const std::string whole = rhai::debug(build_page_view(r, kConfig, 50));
  {
    LazyPageView view(r, kConfig, 50);
    EXPECT_EQ(view.value().map_obj().size(), 74u);
    // One key is read before the whole map is printed, so the comparison covers a view that is
    // already partly read.
    EXPECT_EQ(text(view.value(), "url"), "\"" + r.url + "\"");
    EXPECT_EQ(rhai::debug(view.value()), whole);
  }
  std::vector<Value> kept;
  // The view borrows this copy, which is then changed and destroyed, while r stays as it was and
  // supplies the expected values.
  auto record = std::make_unique<core::PageRecord>(r);
  {
    LazyPageView view(*record, kConfig, 50);
    kept.push_back(view.value());
    kept.push_back(member(view.value(), "links").arr().items[1]);
    // Only "kind" is read while the view lives. The "to" and "url" checked at the end are first
    // read by name after the record has gone.
    EXPECT_EQ(text(kept[1], "kind"), "\"" + std::string(link_kind_name(r.data->links[1].kind)) + "\"");
  }
  // Changed, then gone: the kept maps made their copies when the view ended.
  record->url = "https://changed.test/";
  record->data->links[1].to = "https://changed.test/to";
  record.reset();
  EXPECT_EQ(text(kept[0], "url"), "\"" + r.url + "\"");
  EXPECT_EQ(text(kept[1], "to"), "\"" + r.data->links[1].to + "\"");
  EXPECT_EQ(rhai::debug(kept[0]), whole);
}

// A link is external as the crawl counts it: the start URLs' sites (a
// leading www. aside, ports compared), subdomains only when crawled, and
// the configured CDN hosts internal.
TEST(LinkView, ExternalAsTheCrawlCountsIt) {
  core::Link l;
  struct Case {
    const char* to;
    bool subdomains;
    bool external;
  };
  core::CrawlConfig config;
  config.start_urls = {"https://x.test/"};
  config.cdn_domains = {"cdn.example"};
  for (const Case& c : {Case{"https://x.test/b", false, false}, Case{"http://www.x.test/", false, false},
                        Case{"https://x.test:8080/", false, true}, Case{"https://blog.x.test/", false, true},
                        Case{"https://blog.x.test/", true, false}, Case{"https://img.cdn.example/a.png", false, false},
                        Case{"https://other.test/", false, true}, Case{"mailto:a@x.test", false, true}}) {
    l.from = "https://x.test/";
    l.to = c.to;
    config.crawl_subdomains = c.subdomains;
    EXPECT_EQ(text(build_link_view(l, config), "external"), c.external ? "true" : "false") << c.to;
  }
  l.kind = core::LinkKind::meta_refresh;
  l.position = core::LinkPosition::footer;
  l.path_type = core::PathType::protocol_relative;
  const Value v = build_link_view(l, config);
  EXPECT_EQ(text(v, "kind"), "\"meta_refresh\"");
  EXPECT_EQ(text(v, "position"), "\"footer\"");
  EXPECT_EQ(text(v, "path_type"), "\"protocol_relative\"");
  // An absent optional field reads as unit, not as an empty string; the finding's missing detail
  // below does the same.
  EXPECT_EQ(text(v, "rel"), "()");
  EXPECT_EQ(text(build_finding_view({"a.b", "u", std::nullopt}), "detail"), "()");
}

// Each test gets a fresh crawl file with three pages, two links to /a and one finding, and runs
// short script bodies against it through the registered Site functions. A test that writes more
// records changes its own file only.
class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = store::CrawlFile::create(dir_.path() / "c.quarnel", core::CrawlConfig{});
    ASSERT_TRUE(file) << file.error().to_string();
    io_ = std::make_shared<store::CrawlFileIo>(*file);
    for (const char* url : {"https://s.test/", "https://s.test/a", "https://s.test/b"}) {
      core::PageRecord r = core::samples::minimal_page_record();
      r.url = url;
      r.is_internal = true;  // the crawl's own pages: their links are inlinks
      // The record's own link list is left empty, so the Site functions have to fetch the page's
      // links from the link table.
      r.data = core::PageData{};
      // The text is longer than the 200000 bytes a script gets to see, so the length read back in
      // the tests shows the cut.
      r.data->text = std::string(300000, 'w');
      ASSERT_TRUE(io_->write_page(r));
    }
    std::vector<core::Link> links;
    // This gives /a two inlinks and no outlinks, and the other two pages one outlink each.
    for (const char* from : {"https://s.test/", "https://s.test/b"}) {
      core::Link l;
      l.from = from;
      l.to = "https://s.test/a";
      links.push_back(l);
    }
    ASSERT_TRUE(io_->write_links(links));
    ASSERT_TRUE(io_->write_findings({{"x.y", "https://s.test/a", std::nullopt}}));
    state_ = PluginState::open("s", PluginLimits{}, std::nullopt);
    engine_ = build_plugin_engine(PluginLimits{});
    register_script_api(*engine_, state_);
  }

  // Runs the body as a script function and returns its outcome as text: the debug form of the
  // result, or the failure after "compile: " or "error: ". Without with_site the thread has no
  // crawl to read, as in a hook that gets no site data.
  std::string run(const std::string& body, bool with_site = true) {
    // The text put before the body is 14 characters long, so the body starts at position 15. In
    // "site.count()" the name count then stands at position 20, which is the position the error
    // messages in Walks give.
    auto ast = engine_->compile("fn go(site) { " + body + " }");
    if (!ast) return "compile: " + ast.error().to_string();
    // The scope is declared outside the if so that it lasts through the call below; it ends when
    // run returns.
    std::optional<ScopedSiteContext> scope;
    if (with_site) scope.emplace(io_.get());
    auto v = engine_->call_fn(**ast, "go", {make_site_value()});
    if (!v) return "error: " + v.error().innermost().to_string();
    return rhai::debug(*v);
  }

  // Members are destroyed in reverse order, so the directory, declared first, goes after the file
  // handle, the state and the engine.
  testing::TempDir dir_;
  std::shared_ptr<store::CrawlFileIo> io_;
  std::shared_ptr<PluginState> state_;
  std::unique_ptr<rhai::Engine> engine_;
};

TEST_F(SiteTest, Reads) {
  EXPECT_EQ(run("site.count()"), "3");
  EXPECT_EQ(run("site.urls(10)"), "[\"https://s.test/\", \"https://s.test/a\", \"https://s.test/b\"]");
  EXPECT_EQ(run("site.urls(2).len()"), "2");
  // Zero and negative limits return before the crawl is read at all.
  EXPECT_EQ(run("[site.urls(0), site.urls(-5)]"), "[[], []]");
  EXPECT_EQ(run("site.page(\"https://s.test/a\").text.len()"), "200000");
  // A trailing slash makes another key, and a page the crawl does not have is unit rather than an
  // error.
  EXPECT_EQ(run("site.page(\"https://s.test/a/\")"), "()");
  // A stored page's links live in the link table; its map has them back.
  EXPECT_EQ(run("site.page(\"https://s.test/b\").links.map(|l| l.to)"), "[\"https://s.test/a\"]");
  EXPECT_EQ(run("let l = site.inlinks(\"https://s.test/a\"); [l.len(), l[0].to]"), "[2, \"https://s.test/a\"]");
  // For the link lists an unknown URL gives an empty array, not the unit that page() gives.
  EXPECT_EQ(run("site.outlinks(\"https://nowhere.test/\")"), "[]");
  EXPECT_EQ(run("let f = site.issues(); [f.len(), f[0].issue_id, f[0].detail]"), "[1, \"x.y\", ()]");
  EXPECT_EQ(run("site.to_string()"), "\"Site\"");
  EXPECT_EQ(run("type_of(site)"), "\"Site\"");
}

// A script names a page by any spelling the crawl keys to it, as every
// other caller does.
TEST_F(SiteTest, AnySpellingOfAPageFindsIt) {
  // In turn: upper-case scheme and host, an escaped letter (%61 is "a"), a fragment, and a default
  // port with spaces around the URL.
  for (const char* spelling : {"https://s.test/a", "HTTPS://S.TEST/a", "https://s.test/%61", "https://s.test/a#x",
                               " https://S.test:443/a "}) {
    const std::string quoted = std::string("\"") + spelling + "\"";
    EXPECT_EQ(run("site.page(" + quoted + ").text.len()"), "200000") << spelling;
    EXPECT_EQ(run("site.inlinks(" + quoted + ").len()"), "2") << spelling;
  }
  EXPECT_EQ(run("site.outlinks(\"HTTPS://s.test/b#top\").map(|l| l.to)"), "[\"https://s.test/a\"]");
}

// A query typed in UTF-8 finds the page a Shift_JIS page's link keyed in
// Shift_JIS, as the crawl followed it.
TEST_F(SiteTest, ATypedQueryFindsThePageALegacyLinkKeyed) {
  core::PageRecord r = core::samples::minimal_page_record();
  r.url = "https://s.test/s?q=%93%FA%96{";  // "?q=日本" from a Shift_JIS page
  r.data = core::PageData{};
  // A text unlike that of the fixture's pages shows that the right record was found.
  r.data->text = "found";
  ASSERT_TRUE(io_->write_page(r));
  core::Link l;
  l.from = "https://s.test/";
  l.to = r.url;
  ASSERT_TRUE(io_->write_links({l}));
  EXPECT_EQ(run("site.page(\"https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC\").text"), "\"found\"");
  EXPECT_EQ(run("site.inlinks(\"https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC\").len()"), "1");
  // This query is the second character alone, so it must not match the stored page.
  EXPECT_EQ(run("site.page(\"https://s.test/s?q=\xE6\x9C\xAC\")"), "()");
}

// The inlinks a script lists are those the page's Inlinks figure counts: its
// own canonical and hreflang tags are none.
TEST_F(SiteTest, InlinksAreThoseTheFigureCounts) {
  std::vector<core::Link> own;
  // These three go from the page to itself, and the canonical added below comes from /b. The
  // expected list stays as it was: not even the page's link to itself appears, and /b is listed
  // once although it now has two links to /a.
  for (core::LinkKind kind : {core::LinkKind::canonical, core::LinkKind::hreflang, core::LinkKind::hyperlink}) {
    core::Link l;
    l.from = l.to = "https://s.test/a";
    l.kind = kind;
    own.push_back(l);
  }
  core::Link canonical;
  canonical.from = "https://s.test/b";
  canonical.to = "https://s.test/a";
  canonical.kind = core::LinkKind::canonical;
  own.push_back(canonical);
  ASSERT_TRUE(io_->write_links(own));
  EXPECT_EQ(run("site.inlinks(\"https://s.test/a\").map(|l| l.from)"), "[\"https://s.test/\", \"https://s.test/b\"]");
}

// A typed query finds the URL a Shift_JIS link keyed though the crawl never
// fetched it: its inlinks are listed.
TEST_F(SiteTest, ATypedQueryFindsAnUncrawledLinkTarget) {
  core::Link l;
  l.from = "https://s.test/";
  l.to = "https://s.test/s?q=%93%FA%96{";  // "?q=日本" from a Shift_JIS page
  ASSERT_TRUE(io_->write_links({l}));
  EXPECT_EQ(run("site.inlinks(\"https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC\").len()"), "1");
  // No record was written for this URL, so page() gives unit while inlinks() still lists the link.
  EXPECT_EQ(run("site.page(\"https://s.test/s?q=\xE6\x97\xA5\xE6\x9C\xAC\")"), "()");
}

TEST_F(SiteTest, Walks) {
  // The callback returns true for the first page and false for the second, which ends the walk
  // with the third page unvisited.
  EXPECT_EQ(run("let n = 0; site.each_page(|p| { n += 1; n < 2 }); n"), "2");
  // Only the boolean false stops a walk; 0 and unit let it go on through all three pages.
  EXPECT_EQ(run("let n = 0; site.each_page(|p| { n += 1; if n == 1 { 0 } else { () } }); n"), "3");
  EXPECT_EQ(run("let n = 0; site.each_link(|l| { n += 1; }); n"), "2");
  EXPECT_EQ(run("let out = []; site.each_page(|p| { out.push(p.links.len()); }); out"), "[1, 0, 1]");
  EXPECT_EQ(run("site.each_page(|p| site.count())"), std::string("error: Runtime error: ") + kInCallbackMessage + " (line 1, position 39)");
  // A failed walk must clear the in-callback flag. If it stayed set, the count after the catch
  // would be refused too.
  EXPECT_EQ(run("try { site.each_page(|p| site.count()) } catch {} site.count()"), "3");
  EXPECT_EQ(run("site.each_page(|p| { throw \"own\"; })"), "error: Runtime error: own (line 1, position 36)");
  EXPECT_EQ(run("site.count()", false), std::string("error: Runtime error: ") + kNoSiteMessage + " (line 1, position 20)");
  // The flag belongs to the thread, so one left set here would make later tests on the same thread
  // fail.
  EXPECT_FALSE(thread_in_site_callback());
}

// The pages of a walk are maps like any other: kept, changed, compared and
// listed, whatever the script read of them before.
TEST_F(SiteTest, WalkedPagesAreMaps) {
  EXPECT_EQ(run("let kept = []; site.each_page(|p| { kept.push(p); }); kept.map(|p| p.url)"),
            "[\"https://s.test/\", \"https://s.test/a\", \"https://s.test/b\"]");
  EXPECT_EQ(run("let kept = []; site.each_page(|p| { kept.push(p.links); }); kept.map(|l| l.map(|x| x.to))"),
            "[[\"https://s.test/a\"], [], [\"https://s.test/a\"]]");
  // Assigning a page map makes an independent value: changing q leaves p alone. The url key exists
  // already, so only extra adds to the size, 74 to 75.
  EXPECT_EQ(run("let out = []; site.each_page(|p| { let q = p; q.url = \"x\"; q.extra = 1; "
                "out.push([p.url, q.url, q.len(), p.len(), \"extra\" in p, \"links\" in p]); }); out[0]"),
            "[\"https://s.test/\", \"x\", 75, 74, false, true]");
  // Each page adds a pair: equal while q is an unchanged copy, unequal once it has the extra key.
  EXPECT_EQ(run("let same = []; site.each_page(|p| { let q = p; same.push(p == q); q.depth = 9; same.push(p == q); }); "
                "same"),
            "[true, false, true, false, true, false]");
  EXPECT_EQ(run("let k = []; site.each_page(|p| { k.push(p.keys().len()); k.push(p.values().len()); }); k"),
            "[74, 74, 74, 74, 74, 74]");
  // One read of a property, of maps of two key sets and of none.
  EXPECT_EQ(run("let out = []; let nf = |m| m.nofollow; site.each_page(|p| { if p.links.len() > 0 { "
                "out.push([nf.call(p), nf.call(p.links[0]), nf.call(#{nofollow: 7}), nf.call(p)]); } }); out[0]"),
            "[false, false, 7, false]");
}

TEST_F(SiteTest, AWalkStopsAtTheDeadline) {
  // The deadline is a second past before the script starts. The visitor in urls tests it before
  // storing a URL, so the call ends in an error and not in a shortened list.
  ScopedCallLimits limits(CallLimits{std::chrono::steady_clock::now() - std::chrono::seconds(1), 0, {}});
  const std::string out = run("site.urls(10)");
  // Only the start is compared, since the error text may go on with a position.
  EXPECT_TRUE(out.starts_with("error: Script terminated: plugin-timeout")) << out;
}

}  // namespace
}  // namespace quarnel::plugins

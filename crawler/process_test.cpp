/*
 * Feeds hand-built fetches straight to process_page and checks the record, links and candidates it
 * returns. A test fills a PageFixture, adjusts its config or parser, and only then asks it for a
 * context, since a context keeps the config it was built from. URLs go through CoreUrlSeam, while
 * the page is read by FakeParser unless a test puts another parser in its place. Fetches are
 * passed as named copies where a test later compares the result with what went in.
 */
#include "crawler/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/records/page_cut.h"
#include "crawler/parser_seam.h"
#include "crawler/test_doubles.h"
#include "crawler/url_seam.h"

namespace quarnel::crawler {
namespace {

using ::testing::ElementsAre;

// The public fields are the knobs of a test: set them first, then call context(). The hooks and
// the parser are shared by pointer, so a test can read a counter such as hooks->pages_seen after
// the page was processed.
struct PageFixture {
  core::CrawlConfig config;
  std::shared_ptr<testing::FakeHooks> hooks = std::make_shared<testing::FakeHooks>();
  std::shared_ptr<const ParserSeam> parser = std::make_shared<testing::FakeParser>();

  PageFixture() { config.start_urls = {"http://site.test/"}; }

  std::shared_ptr<PageContext> context() {
    // Copies the config at this moment. A later change to the fixture's config reaches
    // process_page only through a new call of context(), which is why tests that flip a setting
    // midway call it again.
    return build_page_context(std::make_shared<const core::CrawlConfig>(config),
                              std::make_shared<CoreUrlSeam>(), parser, hooks,
                              {"http://site.test/"});
  }

  // Builds a fetch that ended where it began: url and final_url are equal and there is no hop, so
  // a test that wants a redirect has to add one. The hrefs become anchors in the given order
  // without escaping, so they must hold no quote; {"/a", "/b"} gives two anchors, /a first.
  static core::FetchResult html(std::string url, std::vector<std::string> hrefs,
                                std::uint16_t status = 200) {
    core::FetchResult fetch;
    fetch.url = url;
    fetch.final_url = url;
    fetch.status = status;
    fetch.content_type = "text/html; charset=utf-8";
    std::string body;
    for (const auto& h : hrefs) body += "<a href=\"" + h + "\">x</a>";
    fetch.body.assign(body.begin(), body.end());
    return fetch;
  }
};

// A fetched page of two links, or with `content_type` text/css a style
// sheet of one image, as the crawl hands either to the page step.
core::FetchResult page_or_style_sheet(std::string_view content_type) {
  core::FetchResult fetch = PageFixture::html("http://site.test/x", {"/a", "/b"});
  // The sheet replaces the two anchors completely, so a candidate found in the text/css case can
  // only be /a.png.
  if (content_type == "text/css") {
    const std::string css = "body{background:url(/a.png)}";
    fetch.body.assign(css.begin(), css.end());
  }
  // Set after html(), which has already written text/html into the field.
  fetch.content_type = std::string(content_type);
  return fetch;
}

// Keeps order and repeats, so comparing its result also checks the order of the candidates and
// that none is offered twice.
std::vector<std::string> targets(const std::vector<FrontierCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(c.url);
  return out;
}

TEST(ProcessPage, ARedirectBecomesItsOwnResponseAndALink) {
  PageFixture f;
  // The body holds a link of its own to show that it is not followed: the single candidate
  // expected below is the redirect's target.
  core::FetchResult fetch = PageFixture::html("http://site.test/old", {"/elsewhere"});
  // The fetch stands for one that followed the redirect to the end, hence its status of 200. The
  // record must instead show the hop's 301, because it belongs to the old URL.
  fetch.final_url = "http://site.test/new";
  fetch.redirect_chain.push_back(core::RedirectHop{"http://site.test/old", 301, "/new"});
  ProcessedPage page = process_page(*f.context(), "http://site.test/old", 0, ScopeDecision::crawl,
                                    fetch, false, false);
  const auto& r = page.record;
  EXPECT_EQ(r.fetch.status, 301);
  EXPECT_EQ(r.fetch.status_text, "Moved Permanently");
  ASSERT_EQ(r.fetch.headers.size(), 1u);
  // The header keeps the hop's location as it was sent, "/new", while the link and the candidate
  // carry it resolved against the old URL.
  EXPECT_EQ(r.fetch.headers[0], (core::Header{"Location", "/new"}));
  EXPECT_TRUE(r.fetch.body.empty());
  EXPECT_FALSE(r.data);
  EXPECT_EQ(r.indexability_reason, "Redirects");
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0].kind, core::LinkKind::redirect);
  EXPECT_EQ(page.links[0].to, "http://site.test/new");
  EXPECT_THAT(targets(page.candidates), ElementsAre("http://site.test/new"));
}

// The redirect target of a URL that only redirects led to is the chain's
// next hop: offered with the chain one longer, and not at all past the
// limit, where the URL's record ends the chain as a fetch ends one.
TEST(ProcessPage, ARedirectChainThroughTheFrontierEndsAtTheLimit) {
  PageFixture f;
  f.config.max_redirects = 3;
  // With a limit of 3, a URL reached through 2 redirects still offers its target, whose chain is
  // then 3. From 3 the target would have a chain of 4, so nothing is offered and the record gets
  // the error instead.
  struct Case {
    std::uint32_t chain;  // redirects that alone led to the URL
    std::optional<std::uint32_t> offered;
  } cases[] = {{0, 1}, {2, 3}, {3, std::nullopt}, {7, std::nullopt}};
  for (const Case& c : cases) {
    core::FetchResult fetch = PageFixture::html("http://site.test/r", {}, 302);
    fetch.redirect_chain.push_back(core::RedirectHop{"http://site.test/r", 302, "/next"});
    ProcessedPage page = process_page(*f.context(), "http://site.test/r", Reach{1, true, c.chain},
                                      ScopeDecision::crawl, fetch, false, false);
    ASSERT_EQ(page.links.size(), 1u) << c.chain;  // the redirect is stored either way
    if (c.offered) {
      // Equality covers all four fields: the depth goes from 1 to 2 because a redirect counts as a
      // step, linked is handed on, and the chain grows by one.
      EXPECT_EQ(page.candidates, (std::vector<FrontierCandidate>{{"http://site.test/next", 2, true, *c.offered}}));
      EXPECT_FALSE(page.record.fetch.error) << c.chain;
    } else {
      EXPECT_TRUE(page.candidates.empty()) << c.chain;
      ASSERT_TRUE(page.record.fetch.error) << c.chain;
      EXPECT_EQ(page.record.fetch.error->second, "too many redirects (limit 3)");
    }
  }
  // Links of a page lead to plain URLs.
  auto linked = process_page(*f.context(), "http://site.test/", Reach{0, true, 2}, ScopeDecision::crawl,
                             PageFixture::html("http://site.test/", {"/a"}), false, false);
  // The page itself was reached through 2 redirects, but the expected candidate leaves redirects
  // at its default of 0: an ordinary link starts the count afresh.
  EXPECT_EQ(linked.candidates, (std::vector<FrontierCandidate>{{"http://site.test/a", 1}}));
}

TEST(ProcessPage, RedirectsWithoutAUsableLocationKeepTheResponse) {
  PageFixture f;
  // A 302 without Location, and a 303 to mailto: (a hop, but not a URL).
  core::FetchResult bare = PageFixture::html("http://site.test/a", {}, 302);
  auto page = process_page(*f.context(), "http://site.test/a", 0, ScopeDecision::crawl, bare,
                           false, false);
  // Without a target there is nothing to link to, yet the status alone still makes the page
  // non-indexable for the reason "Redirects".
  EXPECT_TRUE(page.links.empty());
  EXPECT_EQ(page.record.indexability_reason, "Redirects");

  core::FetchResult mail = PageFixture::html("http://site.test/b", {}, 303);
  // This hop does have a location, but it yields no link. The record still shows the hop's 303
  // rather than dropping the response.
  mail.redirect_chain.push_back(core::RedirectHop{"http://site.test/b", 303, "mailto:x@y.z"});
  page = process_page(*f.context(), "http://site.test/b", 0, ScopeDecision::crawl, mail, false,
                      false);
  EXPECT_TRUE(page.links.empty());
  EXPECT_EQ(page.record.fetch.status, 303);

  // A 300 with a Location header is unfolded through the header, with no phrase.
  core::FetchResult choice = PageFixture::html("http://site.test/c", {}, 300);
  choice.headers.push_back({"location", " /d "});
  page = process_page(*f.context(), "http://site.test/c", 0, ScopeDecision::crawl, choice, false,
                      false);
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0].to, "http://site.test/d");
  EXPECT_EQ(page.record.fetch.status_text, "");
  EXPECT_EQ(page.record.fetch.headers[0].second, " /d ");
}

TEST(ProcessPage, BlockedAndCheckOnlyUrlsAreNeitherParsedNorFollowed) {
  PageFixture f;
  // The fetch is empty because a blocked URL was not requested. The URL in the record therefore
  // has to come from the url argument, and the error and the reason from the blocked flag.
  auto blocked = process_page(*f.context(), "http://site.test/p", 2, ScopeDecision::crawl, {}, true,
                              false);
  EXPECT_EQ(blocked.record.fetch.status, 0);
  ASSERT_TRUE(blocked.record.fetch.error);
  EXPECT_EQ(blocked.record.fetch.error->second, "Blocked by robots.txt");
  EXPECT_TRUE(blocked.record.blocked_by_robots);
  EXPECT_EQ(blocked.record.indexability_reason, "Disallowed in robots.txt");
  EXPECT_EQ(blocked.record.fetch.url, "http://site.test/p");
  EXPECT_TRUE(blocked.links.empty());

  // The body has a link that could be followed, so the empty results below come from check_only
  // and not from an empty page.
  auto checked = process_page(*f.context(), "http://site.test/q", 0, ScopeDecision::check_only,
                              PageFixture::html("http://site.test/q", {"/r"}), false, false);
  EXPECT_FALSE(checked.record.data);
  EXPECT_TRUE(checked.links.empty());
  EXPECT_TRUE(checked.candidates.empty());

  // Here only robots_reported is set, not blocked. The record is marked as blocked by robots.txt,
  // but the page is parsed and its link offered as usual.
  auto reported = process_page(*f.context(), "http://site.test/s", 0, ScopeDecision::crawl,
                               PageFixture::html("http://site.test/s", {"/t"}), false, true);
  EXPECT_TRUE(reported.record.blocked_by_robots);
  EXPECT_TRUE(reported.record.data);
  EXPECT_THAT(targets(reported.candidates), ElementsAre("http://site.test/t"));
}

TEST(ProcessPage, CandidatesFollowTheLinkRules) {
  // The expected candidates and the number of links are separate columns because the rules act on
  // them differently. Repeats, scope, depth and list mode thin out the candidates only: /a, /a, /b
  // gives 3 links but 2 candidates. The link cap cuts the links themselves, so four hrefs under a
  // cap of 2 leave 2 of each, and a cap of 0 means no cap.
  const struct {
    const char* name;
    std::function<void(core::CrawlConfig&)> setup;
    std::vector<std::string> hrefs;
    std::uint32_t depth;
    std::vector<std::string> expected;
    std::size_t links;
  } cases[] = {
      {"repeats once", [](auto&) {}, {"/a", "/a", "/b"}, 0, {"http://site.test/a", "http://site.test/b"}, 3},
      {"link cap first", [](auto& c) { c.max_links_per_page = 2; }, {"/a", "/b", "/c", "/d"}, 0,
       {"http://site.test/a", "http://site.test/b"}, 2},
      {"no link cap", [](auto& c) { c.max_links_per_page = 0; }, {"/a", "/b"}, 0,
       {"http://site.test/a", "http://site.test/b"}, 2},
      {"max depth reached", [](auto& c) { c.max_depth = 3; }, {"/a"}, 3, {}, 1},
      {"max depth below", [](auto& c) { c.max_depth = 3; }, {"/a"}, 2, {"http://site.test/a"}, 1},
      {"excluded by scope", [](auto& c) { c.exclude = {".*/private/.*"}; }, {"/private/x", "/ok"}, 0,
       {"http://site.test/ok"}, 2},
      {"list mode", [](auto& c) { c.mode = core::CrawlMode::list; }, {"/a"}, 0, {}, 1},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps one setup from leaking into the next.
    PageFixture f;
    c.setup(f.config);
    auto page = process_page(*f.context(), "http://site.test/", c.depth, ScopeDecision::crawl,
                             PageFixture::html("http://site.test/", c.hrefs), false, false);
    EXPECT_EQ(targets(page.candidates), c.expected) << c.name;
    EXPECT_EQ(page.links.size(), c.links) << c.name;
    // The limit weighs the candidate's depth, not the page's: with max_depth 3 a page at depth 2
    // offers its link at 3, while a page at depth 3 would offer one at 4 and so offers none.
    for (const auto& candidate : page.candidates) EXPECT_EQ(candidate.depth, c.depth + 1);
  }
}

// A page no link from the start reaches (a sitemap's URL) has no click
// depth, and neither have the URLs it leads to; the depth limit still
// counts its steps.
TEST(ProcessPage, APageNoLinkReachesHasNoDepthAndPassesThatOn) {
  PageFixture f;
  // With a limit of 2, the page at step 1 may offer a URL at step 2, and that one may offer
  // nothing further, although neither has a click depth.
  f.config.max_depth = 2;
  auto page = process_page(*f.context(), "http://site.test/", Reach{1, false}, ScopeDecision::crawl,
                           PageFixture::html("http://site.test/", {"/a"}), false, false);
  // The step count of 1 is not stored as the depth, since linked is false; an empty depth keeps it
  // apart from a real click depth.
  EXPECT_EQ(page.record.depth, std::nullopt);
  ASSERT_EQ(page.candidates.size(), 1u);
  EXPECT_EQ(page.candidates[0], (FrontierCandidate{"http://site.test/a", 2, false}));
  auto deepest = process_page(*f.context(), "http://site.test/a", Reach{2, false}, ScopeDecision::crawl,
                              PageFixture::html("http://site.test/a", {"/b"}), false, false);
  EXPECT_TRUE(deepest.candidates.empty());
  // The plain 1 converts to a Reach whose linked is true, so this page has a click depth and
  // passes linked on to what it offers.
  auto linked = process_page(*f.context(), "http://site.test/c", 1, ScopeDecision::crawl,
                             PageFixture::html("http://site.test/c", {"/d"}), false, false);
  EXPECT_EQ(linked.record.depth, 1u);
  EXPECT_TRUE(linked.candidates.at(0).linked);
}

TEST(ProcessPage, NofollowLinksNeedTheirFollowSwitch) {
  PageFixture f;
  auto context = f.context();
  // The fake parser gives plain links; mark the page nofollow through a header.
  core::FetchResult fetch = PageFixture::html("http://site.test/", {"/a", "http://other.test/"});
  // The directive is addressed by name and in capitals, after a generic one, so the test also
  // covers the matching of the agent's name and the case of the value.
  fetch.headers.push_back({"X-Robots-Tag", "noarchive, quarnel: NOFOLLOW"});
  auto page = process_page(*context, "http://site.test/", 0, ScopeDecision::crawl, fetch, false,
                           false);
  EXPECT_TRUE(page.candidates.empty());
  // The context made above still has the switch off, so the next call builds another one. Only the
  // link on the same site becomes a candidate; the one to other.test stays out, as this switch
  // covers internal links.
  f.config.follow_internal_nofollow = true;
  page = process_page(*f.context(), "http://site.test/", 0, ScopeDecision::crawl, fetch, false,
                      false);
  EXPECT_THAT(targets(page.candidates), ElementsAre("http://site.test/a"));
}

TEST(ProcessPage, IndexabilityReasons) {
  // Three rows are decided by the status and the others by the header. A noindex for somebot
  // leaves the page indexable, and "none" counts as noindex even on a PDF, where the header is the
  // only source.
  const struct {
    std::uint16_t status;
    std::vector<core::Header> headers;
    const char* content_type;
    std::optional<std::string> reason;
  } cases[] = {
      {0, {}, "text/html", "Unreachable"},
      {404, {}, "text/html", "4xx error"},
      {503, {}, "text/html", "5xx error"},
      {200, {{"X-Robots-Tag", "noarchive, quarnel: NOINDEX"}}, "text/html", "noindex"},
      {200, {{"X-Robots-Tag", "noarchive, somebot: NOINDEX"}}, "text/html", std::nullopt},
      {200, {{"x-robots-tag", "none"}}, "application/pdf", "noindex"},
      {200, {}, "text/html", std::nullopt},
  };
  for (const auto& c : cases) {
    PageFixture f;
    core::FetchResult fetch = PageFixture::html("http://site.test/x", {}, c.status);
    fetch.headers = c.headers;
    fetch.content_type = c.content_type;
    auto page = process_page(*f.context(), "http://site.test/x", 0, ScopeDecision::crawl, fetch,
                             false, false);
    EXPECT_EQ(page.record.indexability_reason, c.reason) << c.status;
    // The flag and the reason must agree: a reason is present exactly when the page is
    // non-indexable.
    EXPECT_EQ(page.record.indexability, c.reason ? core::Indexability::non_indexable
                                                 : core::Indexability::indexable);
  }
}

// A body broken off mid-read yields nothing drawn from its bytes: no page
// data, no links, no candidates, and the URL is not indexable.
TEST(ProcessPage, ABodyThatFailedIsNotReadAsThePage) {
  const struct {
    core::FetchErrorKind kind;
    const char* message;
    const char* content_type;
  } cases[] = {
      {core::FetchErrorKind::timeout, "operation timed out", "text/html"},
      {core::FetchErrorKind::other, "connection reset by peer", "text/css"},
  };
  for (const auto& c : cases) {
    PageFixture f;
    core::FetchResult fetch = page_or_style_sheet(c.content_type);
    // The status stays 200 and the body is complete and readable, so the error alone has to keep
    // process_page from using it.
    fetch.error = core::FetchError{c.kind, c.message};
    auto page = process_page(*f.context(), "http://site.test/x", 0, ScopeDecision::crawl, fetch,
                             false, false);
    EXPECT_FALSE(page.record.data) << c.message;
    EXPECT_TRUE(page.links.empty()) << c.message;
    EXPECT_TRUE(page.candidates.empty()) << c.message;
    EXPECT_EQ(page.record.indexability, core::Indexability::non_indexable) << c.message;
    EXPECT_EQ(page.record.indexability_reason, "Unreachable") << c.message;
    EXPECT_EQ(page.record.fetch.error, fetch.error) << c.message;
  }
}

// A body cut at the size limit is the page as far as the limit: a page or a
// style sheet is read that far and its links followed, whether the server
// announced its size or not; one that kept no byte has nothing to read.
// None is unreachable: the server answered.
TEST(ProcessPage, ABodyCutForItsSizeIsReadAsFarAsTheLimit) {
  const struct {
    const char* name;
    const char* content_type;
    bool refused;
    std::vector<std::string> candidates;
  } cases[] = {
      {"page cut", "text/html", false, {"http://site.test/a", "http://site.test/b"}},
      {"style sheet cut", "text/css", false, {"http://site.test/a.png"}},
      {"page cut before its first byte", "text/html", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageFixture f;
    core::FetchResult fetch = page_or_style_sheet(c.content_type);
    // Both errors have the kind too_large and differ only in message. That kind is what separates
    // these cases from the timeout and the reset above, which make the page unreachable.
    fetch.error = c.refused ? core::FetchError{core::FetchErrorKind::too_large, core::body_announced_message(900, 40)}
                            : core::FetchError{core::FetchErrorKind::too_large, core::body_cut_message(40)};
    // Leaves the refused case without a byte, so it gives neither page data nor candidates but is
    // still indexable.
    if (c.refused) fetch.body.clear();
    auto page = process_page(*f.context(), "http://site.test/x", 0, ScopeDecision::crawl, fetch, false, false);
    // Page data exists only for HTML with some body left. The cut style sheet has none, yet its
    // image is still offered as a candidate.
    EXPECT_EQ(page.record.data.has_value(), !c.refused && std::string_view(c.content_type) == "text/html");
    EXPECT_EQ(targets(page.candidates), c.candidates);
    EXPECT_EQ(page.record.indexability, core::Indexability::indexable);
    EXPECT_EQ(page.record.fetch.error, fetch.error);
  }
}

TEST(ProcessPage, HtmlIsDroppedAfterTheHooksSawItUnlessStored) {
  PageFixture f;
  auto page = process_page(*f.context(), "http://site.test/", 0, ScopeDecision::crawl,
                           PageFixture::html("http://site.test/", {"/a"}), false, false);
  // The body is gone from the record although the link drawn from it is there, so it is dropped
  // only after parsing.
  EXPECT_TRUE(page.record.fetch.body.empty());
  ASSERT_TRUE(page.record.data);
  EXPECT_TRUE(page.record.data->links.empty());  // stored as link rows instead
  EXPECT_EQ(page.links.size(), 1u);
  EXPECT_EQ(f.hooks->pages_seen, 1);
  // Needs the new context built in the next call; the earlier one was made with store_html off.
  f.config.store_html = true;
  page = process_page(*f.context(), "http://site.test/", 0, ScopeDecision::crawl,
                      PageFixture::html("http://site.test/", {"/a"}), false, false);
  EXPECT_FALSE(page.record.fetch.body.empty());
}

// The fake parser, for a rendered page whose fetched HTML carries robots
// directives that its script took away: those stand, the rendered
// document's come beside them.
class FetchedRobotsParser final : public testing::FakeParser {
 public:
  explicit FetchedRobotsParser(core::Directives fetched) : fetched_(std::move(fetched)) {}
  parse::ParsedPage parse_page(const core::FetchResult& fetch, const core::CrawlConfig& config) const override {
    parse::ParsedPage parsed = FakeParser::parse_page(fetch, config);
    // The parser's own directives have to be saved as the rendered ones before the next line
    // overwrites them with the fetched ones.
    parsed.data.rendered_directives = parsed.data.directives;
    parsed.data.directives = fetched_;
    return parsed;
  }

 private:
  core::Directives fetched_;
};

// A noindex or nofollow of the fetched HTML holds for a rendered page
// whose rendered document says index, follow.
TEST(ProcessPage, TheFetchedHtmlsRobotsDirectivesStand) {
  // The two effects are checked apart: noindex gives a reason but leaves the link followed,
  // nofollow does the reverse, "none" does both and noarchive neither.
  const struct {
    const char* directive;
    std::optional<std::string> reason;
    std::vector<std::string> candidates;
  } cases[] = {
      {"noindex", "noindex", {"http://site.test/a"}},
      {"nofollow", std::nullopt, {}},
      {"none", "noindex", {}},
      {"noarchive", std::nullopt, {"http://site.test/a"}},
  };
  for (const auto& c : cases) {
    PageFixture f;
    core::Directives fetched;
    core::apply_robots_directive(fetched, c.directive);
    f.parser = std::make_shared<FetchedRobotsParser>(fetched);
    core::FetchResult fetch = PageFixture::html("http://site.test/x", {"/a"});
    // Makes the fetch a rendered one. Its link is the same as the body's, so the differences
    // between the cases come from the directive alone.
    fetch.rendered_html = "<a href=\"/a\">x</a>";
    auto page = process_page(*f.context(), "http://site.test/x", 0, ScopeDecision::crawl, fetch, false, false);
    EXPECT_EQ(page.record.indexability_reason, c.reason) << c.directive;
    EXPECT_EQ(targets(page.candidates), c.candidates) << c.directive;
  }
}

// A rendered page that took the browser to another URL is its fetched self:
// the document the browser ended on is the other URL's. It redirects there,
// and the target is offered like any redirect's.
TEST(ProcessPage, APageTheBrowserLeftIsItsFetchedSelfAndARedirect) {
  const struct {
    const char* name;
    std::optional<std::string> navigated_to;
    bool keeps_rendered;
    std::vector<std::string> candidates;
  } cases[] = {
      {"stays", std::nullopt, true, {"http://site.test/a"}},
      {"left", "http://site.test/elsewhere", false, {"http://site.test/a", "http://site.test/elsewhere"}},
      {"the same page as the normaliser reads it", "HTTP://SITE.TEST:80/x", true, {"http://site.test/a"}},
  };
  for (const auto& c : cases) {
    PageFixture f;
    // With storing on, a rendered document missing from the record was removed because the browser
    // left, not because HTML is dropped after processing.
    f.config.store_html = true;
    core::FetchResult fetch = PageFixture::html("http://site.test/x", {"/a"});
    fetch.rendered_html = "<title>Elsewhere</title>";
    auto page = process_page(*f.context(), "http://site.test/x", 0, ScopeDecision::crawl, fetch, false, false,
                             c.navigated_to);
    EXPECT_EQ(page.record.fetch.rendered_html.has_value(), c.keeps_rendered) << c.name;
    // Unlike an HTTP redirect, this one does not rewrite the record: the status stays 200 and
    // there is no "Redirects" reason.
    EXPECT_EQ(page.record.fetch.status, 200) << c.name;
    EXPECT_FALSE(page.record.indexability_reason) << c.name;
    EXPECT_EQ(targets(page.candidates), c.candidates) << c.name;
    // The redirect is expected after the page's own links, hence the look at the last one; the
    // empty check guards back().
    const bool redirect_link = !page.links.empty() && page.links.back().kind == core::LinkKind::redirect;
    EXPECT_EQ(redirect_link, !c.keeps_rendered) << c.name;
  }
}

// An X-Robots-Tag addressed to another crawler sets nothing: the page's
// flags (what the columns and findings show), its indexability reason and
// the following of its links read the headers by one rule, for a parsed
// page and for a response that is not parsed alike.
TEST(ProcessPage, OnlyTheGenericAndTheCrawlsOwnRobotsHeadersCount) {
  // An agent name governs the directives after it until another name follows: in "otherbot:
  // noindex, googlebot: nofollow" the noindex is skipped, while the nofollow counts even though
  // the agent is Quarnel. The two bingbot rows differ only in the configured agent, whose case
  // does not matter.
  const struct {
    const char* header;
    const char* agent;
    bool noindex;
    bool nofollow;
  } cases[] = {
      {"otherbot: noindex", "Quarnel", false, false},
      {"bingbot: noindex, nofollow", "Quarnel", false, false},
      {"bingbot: noindex, nofollow", "BingBot", true, true},
      {"otherbot: none", "Quarnel", false, false},
      {"noarchive, otherbot: noindex", "Quarnel", false, false},
      {"otherbot: noindex, googlebot: nofollow", "Quarnel", false, true},
      {"NoIndex", "Quarnel", true, false},
      {"quarnel: none", "Quarnel", true, true},
  };
  for (const auto& c : cases) {
    for (const char* content_type : {"text/html", "application/pdf"}) {
      const std::string name = std::string(c.header) + " / " + c.agent + " / " + content_type;
      PageFixture f;
      f.config.robots_user_agent = c.agent;
      // The fake parser would not do here, because the flags checked below have to come from the
      // parser that reads the headers.
      f.parser = std::make_shared<HtmlParserSeam>();
      core::FetchResult fetch = PageFixture::html("http://site.test/x", {"/a"});
      fetch.content_type = content_type;
      fetch.headers = {{"X-Robots-Tag", c.header}};
      auto page = process_page(*f.context(), "http://site.test/x", 0, ScopeDecision::crawl, fetch, false, false);
      EXPECT_EQ(page.record.indexability_reason, c.noindex ? std::optional<std::string>("noindex") : std::nullopt)
          << name;
      if (page.record.data) {
        EXPECT_EQ(page.record.data->directives.noindex, c.noindex) << name;
        EXPECT_EQ(page.record.data->directives.nofollow, c.nofollow) << name;
        // The page has a single link, so the candidates are empty exactly when nofollow holds.
        EXPECT_EQ(page.candidates.empty(), c.nofollow) << name;
      } else {
        // Only the PDF may lack page data; without this check, an HTML page that failed to parse
        // would skip the flag checks unnoticed.
        EXPECT_STREQ(content_type, "application/pdf") << name;
      }
    }
  }
}

}  // namespace
}  // namespace quarnel::crawler

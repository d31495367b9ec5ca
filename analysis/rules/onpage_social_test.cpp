/*
 * Checks the social, viewport and accessibility rules, mostly by breaking one thing at a time on a
 * page that raises none of them. Those cases change the record's fields directly and compare the
 * findings under the chosen id prefixes. The last test goes the longer way: it builds HTML, parses
 * it and then runs the rules, to show that the delay of a refresh survives parsing.
 */
#include "analysis/rules/rule_cases.h"
#include "parse/parse_fixtures.h"
#include "parse/parse_page.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

// A page that satisfies the rules under test here, so that a finding in a case comes from the
// change that case makes. A new rule under these prefixes may need its field filled in here as
// well.
core::PageRecord social_page() {
  core::PageRecord page = testing::html_page();
  auto& d = *page.data;
  for (const char* key : {"og:title", "og:description", "og:image", "og:url"}) d.og.insert_or_assign(key, "x");
  d.twitter.insert_or_assign("twitter:card", "summary");
  d.viewport = "width=device-width, initial-scale=1";
  d.lang = "en";
  d.titles = {"Widgets"};
  return page;
}

core::AxeViolation violation(std::string id, std::string impact, std::vector<std::string> tags) {
  core::AxeViolation v;
  v.id = std::move(id);
  v.impact = std::move(impact);
  v.tags = std::move(tags);
  return v;
}

TEST(SocialRules, OpenGraphAndTwitterCards) {
  // With the Open Graph tags cleared, one finding is expected and not one for each missing tag.
  // Card values are compared trimmed and in lower case, and the detail shows that lowered form.
  const std::vector<RuleCase> cases = {
      {"complete", nullptr, {}},
      {"no tags at all",
       [](auto& p, auto&) {
         p.data->og = {};
         p.data->twitter = {};
       },
       {{"social.no_open_graph", {}}, {"social.no_twitter_card", {}}}},
      {"title and url only, a blank image",
       [](auto& p, auto&) {
         // Cleared first, because the base page already has the four tags. The description is then
         // absent and the image blank, and both are reported alike.
         p.data->og = {};
         p.data->og.insert_or_assign("og:title", "t");
         p.data->og.insert_or_assign("og:url", "u");
         p.data->og.insert_or_assign("og:image", " ");
       },
       {{"social.og_missing_description", {}}, {"social.og_missing_image", {}}}},
      {"a card with spaces and capitals",
       [](auto& p, auto&) { p.data->twitter.insert_or_assign("twitter:card", " Summary "); }, {}},
      {"an unknown card",
       [](auto& p, auto&) { p.data->twitter.insert_or_assign("twitter:card", "Summary_Large"); },
       {{"social.twitter_invalid_card", "summary_large"}}},
      {"gallery", [](auto& p, auto&) { p.data->twitter.insert_or_assign("twitter:card", "gallery"); },
       {{"social.twitter_invalid_card", "gallery"}}},
  };
  testing::expect_cases(cases, {"social."}, social_page());
}

TEST(MobileRules, ViewportAndZoom) {
  // Passing nullopt removes the viewport that the base page sets, which a plain string could not
  // express.
  const auto viewport = [](std::optional<std::string> v) {
    return [v](core::PageRecord& p, core::CrawlConfig&) { p.data->viewport = v; };
  };
  // The two scale cases mark the border: 1.5 is raised and 2 is not. A semicolon separates parts
  // as well as a comma does, and "abc" sets no limit. Details come back in lower case but with
  // their spaces kept.
  const std::vector<RuleCase> cases = {
      {"responsive", nullptr, {}},
      {"spaced out", viewport("width = device-width"), {}},
      {"absent", viewport(std::nullopt), {{"mobile.missing_viewport", {}}}},
      {"blank", viewport(" "), {{"mobile.missing_viewport", {}}}},
      {"fixed width", viewport("Width=1024"), {{"mobile.invalid_viewport", "width=1024"}}},
      {"not scalable", viewport("width=device-width, user-scalable=NO"),
       {{"accessibility.zoom_disabled", "width=device-width, user-scalable=no"}}},
      {"maximum scale 1.5", viewport("width=device-width; maximum-scale=1.5"),
       {{"accessibility.zoom_disabled", "width=device-width; maximum-scale=1.5"}}},
      {"maximum scale 2", viewport("width=device-width, maximum-scale=2"), {}},
      {"maximum scale abc", viewport("width=device-width, maximum-scale=abc"), {}},
      {"a separate mobile URL",
       [](auto& p, auto&) {
         core::Link alt;
         alt.to = "https://m.example.com/a";
         alt.kind = core::LinkKind::mobile_alt;
         p.data->links = {alt};
       },
       {{"mobile.alternate_link", {}}}},
  };
  // accessibility.zoom_disabled is named separately because the viewport rules raise it although
  // its id has another prefix.
  testing::expect_cases(cases, {"mobile.", "accessibility.zoom_disabled"}, social_page());
}

TEST(AccessibilityRules, LanguageTitleRefreshAndEngineResults) {
  const auto lang = [](std::optional<std::string> l) {
    return [l](core::PageRecord& p, core::CrawlConfig&) { p.data->lang = l; };
  };
  const auto refresh = [](std::string r) {
    return [r](core::PageRecord& p, core::CrawlConfig&) {
      // Both fields are set because the rule uses the target to see that there is a meta refresh
      // and the content to read its delay. A case further down sets the target alone and expects
      // no finding.
      p.data->meta_refresh = "https://example.com/next";
      p.data->meta_refresh_content = r;
    };
  };
  // Not const, since the language cases are appended by the loops below. In the case with one
  // violation, "Serious" and "WCAG2A" are matched without regard to case.
  std::vector<RuleCase> cases = {
      {"fine", nullptr, {}},
      {"no lang", lang(std::nullopt), {{"accessibility.missing_lang", {}}}},
      {"blank lang", lang("  "), {{"accessibility.missing_lang", {}}}},
      {"no title", [](auto& p, auto&) { p.data->titles = {" "}; }, {{"accessibility.missing_page_title", {}}}},
      {"refresh at once", refresh("0; url=/next"), {}},
      {"refresh after 5 s", refresh("5; url=/next"), {{"accessibility.meta_refresh_delay", "5; url=/next"}}},
      {"refresh after 3 s", refresh("3"), {{"accessibility.meta_refresh_delay", "3"}}},
      {"refresh of nonsense", refresh("abc"), {}},
      {"refresh stored without its content",
       [](auto& p, auto&) { p.data->meta_refresh = "https://example.com/next"; }, {}},
      {"one serious violation",
       [](auto& p, auto&) { p.axe_violations = {violation("color-contrast", "Serious", {"WCAG2A", "wcag21aa"})}; },
       {{"accessibility.axe_violations", "color-contrast"},
        {"accessibility.axe_serious", "color-contrast"},
        {"accessibility.axe_wcag2a", "color-contrast"},
        {"accessibility.axe_wcag21aa", "color-contrast"}}},
      {"several",
       [](auto& p, auto&) {
         // Four violations show how a list is shortened: three ids and then "(+1 more)". The last
         // one has no tags, so it appears under its impact and in the full list but under no tag.
         p.axe_violations = {violation("a", "critical", {"best-practice"}), violation("b", "minor", {"wcag2aaa"}),
                             violation("c", "moderate", {"wcag22aa", "wcag2aa"}), violation("d", "minor", {})};
       },
       {{"accessibility.axe_violations", "a, b, c (+1 more)"},
        {"accessibility.axe_critical", "a"},
        {"accessibility.axe_moderate", "c"},
        {"accessibility.axe_minor", "b, d"},
        {"accessibility.axe_wcag2aa", "c"},
        {"accessibility.axe_wcag2aaa", "b"},
        {"accessibility.axe_wcag22aa", "c"},
        {"accessibility.axe_best_practice", "a"}}},
  };
  // Covers the accepted forms of the first subtag: a two-letter code in either case, three
  // letters, and the single letters "x" and "i".
  for (const char* valid : {"en", "EN-GB", "zh-Hant-TW", "haw", "x-klingon", "i-navajo"}) {
    cases.push_back({std::string("valid ") + valid, lang(valid), {}});
  }
  // These fail for different reasons: an underscore, a first subtag of seven letters, a digit in
  // it, two letters that are no language code, and an empty subtag.
  for (const char* invalid : {"en_US", "english", "e1", "zz", "en--gb"}) {
    // The spaces put around the tag must not matter: the expected detail is the bare tag.
    cases.push_back({std::string("invalid ") + invalid, lang(std::string(" ") + invalid + " "),
                     {{"accessibility.invalid_lang", invalid}}});
  }
  testing::expect_cases(cases,
                        {"accessibility.missing_lang", "accessibility.invalid_lang", "accessibility.missing_page_title",
                         "accessibility.meta_refresh_delay", "accessibility.axe_"},
                        social_page());
}

// Parsed pages: the page data keeps the refresh's target, and its delay
// still reaches the rule. A refresh at once to another page is a redirect;
// one of the page itself is none, and a Refresh header is no meta refresh.
TEST(AccessibilityRules, TimedRefreshOfParsedPages) {
  // Empty content leaves the meta tag out altogether, which is how the header cases get a page
  // whose sole refresh is in the response.
  auto page_refreshing = [](std::string content, std::vector<core::Header> headers = {}) {
    return [content, headers](core::PageRecord& page, core::CrawlConfig& config) {
      const std::string meta = content.empty() ? "" : "<meta http-equiv=refresh content=\"" + content + "\">";
      const std::string html = "<!DOCTYPE html><html lang=en><head><title>Widgets</title>" + meta +
                               "</head><body>Soon.</body></html>";
      // The order matters. Assigning the fetch replaces the whole of it, so the headers have to be
      // set afterwards, and parsing comes last because it reads the finished fetch.
      page.fetch = parse::testing::html_fetch(html, page.url);
      page.fetch.headers = headers;
      page.data = parse::parse_page(page.fetch, config);
    };
  };
  const std::string home = "https://example.com/index.html";
  const std::string self = "https://example.com/a";
  // "/a#top" resolves to the page itself once the fragment is dropped, so it is a refresh but no
  // redirect. For a header the refresh finding has no target as its detail, the name matches in
  // either case, and " 5 " is reported as "5".
  const std::vector<RuleCase> cases = {
      {"after 5 s", page_refreshing("5; url=/index.html"),
       {{"directives.refresh", home},
        {"response_codes.redirection_meta_refresh", home},
        {"accessibility.meta_refresh_delay", "5; url=/index.html"}}},
      {"itself after 3 s", page_refreshing("3"),
       {{"directives.refresh", self}, {"accessibility.meta_refresh_delay", "3"}}},
      {"itself by its own URL", page_refreshing("30; url=/a#top"),
       {{"directives.refresh", self}, {"accessibility.meta_refresh_delay", "30; url=/a#top"}}},
      {"at once", page_refreshing("0; url=/index.html"),
       {{"directives.refresh", home}, {"response_codes.redirection_meta_refresh", home}}},
      {"a Refresh header at once", page_refreshing("", {{"Refresh", "0; url=/index.html"}}),
       {{"directives.refresh", {}}}},
      {"a Refresh header after 5 s", page_refreshing("", {{"refresh", " 5 "}}),
       {{"directives.refresh", {}}, {"accessibility.meta_refresh_delay", "5"}}},
  };
  testing::expect_cases(cases, {"directives.refresh", "accessibility.meta_refresh_delay",
                                "response_codes.redirection_meta_refresh"});
}

}  // namespace
}  // namespace quarnel::analysis

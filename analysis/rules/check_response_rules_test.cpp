/*
 * Checks the gates and the order of the per-page rules through check_response_rules, and directly
 * the helpers they lean on: glob detection and translation, push_finding and page_host_of. The
 * exclusion cases are a table of small functions that each alter a page and its configuration; the
 * other tests alter fixture pages in place.
 */
#include "analysis/rules/check_response_rules.h"

#include <re2/re2.h>

#include <set>

#include "analysis/rules/exclusion_patterns.h"
#include "analysis/rules/rule_cases.h"
#include "analysis/rules/rule_context.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

TEST(CheckResponseRules, ExclusionPatternsSilenceWholePages) {
  // The inner function holds its own copies of patterns and url, because it runs after this call
  // has returned. Status 404 gives a page that is not excluded a finding to show, so an empty
  // expected list means the page was silenced.
  const auto with_patterns = [](std::vector<std::string> patterns, std::string url) {
    return [patterns, url](core::PageRecord& p, core::CrawlConfig& c) {
      p.url = url;
      p.fetch.status = 404;
      c.issue_exclude_url_patterns = patterns;
    };
  };
  const std::vector<RuleCase> cases = {
      {"no patterns", with_patterns({}, "https://a.test/private/a"),
       {{"response_codes.client_error_4xx", "404"}}},
      {"blank patterns", with_patterns({"", "  "}, "https://a.test/private/a"),
       {{"response_codes.client_error_4xx", "404"}}},
      {"glob over the whole URL", with_patterns({"*/private/*"}, "https://a.test/private/a"), {}},
      {"anchored glob through the path", with_patterns({"/private/*"}, "https://a.test/private/a"), {}},
      {"anchored glob through path and query", with_patterns({"/p?q=1"}, "https://a.test/p?q=1"), {}},
      {"glob that does not match", with_patterns({"/public/*"}, "https://a.test/private/a"),
       {{"response_codes.client_error_4xx", "404"}}},
      {"a word is a regular expression", with_patterns({"rivat"}, "https://a.test/private/a"), {}},
      {"an invalid expression is skipped", with_patterns({"(private", "zzz"}, "https://a.test/private/a"),
       {{"response_codes.client_error_4xx", "404"}}},
      {"the default patterns", [](auto& p, auto&) { p.url = "https://a.test/wp-admin/x"; }, {}},
  };
  testing::expect_cases(cases, {"response_codes.client_error_4xx", "response_codes.success"});
}

TEST(CheckResponseRules, GlobPatternsAreTold) {
  EXPECT_TRUE(is_glob_pattern("/private/*"));
  EXPECT_TRUE(is_glob_pattern("*.pdf"));
  EXPECT_FALSE(is_glob_pattern("private"));
  EXPECT_FALSE(is_glob_pattern("(a|b)*"));
  EXPECT_FALSE(is_glob_pattern("/a/.*"));
  EXPECT_FALSE(is_glob_pattern("/a+?"));
  // The glob becomes a quoted "/a.b/" followed by ".*" and ".", so at least one character must
  // come after the slash, and the quoted dot does not match "X".
  const re2::RE2 glob(glob_to_regex("/a.b/*?"));
  EXPECT_TRUE(re2::RE2::FullMatch("/a.b/xyz", glob));
  EXPECT_TRUE(re2::RE2::FullMatch("/a.b/z", glob));
  EXPECT_FALSE(re2::RE2::FullMatch("/a.b/", glob));
  EXPECT_FALSE(re2::RE2::FullMatch("/aXb/xyz", glob));
}

TEST(CheckResponseRules, ExternalPagesGetResponseCodesOnly) {
  core::PageRecord page = testing::html_page("http://other.test/Missing_Page");
  page.is_internal = false;
  page.fetch.status = 404;
  const auto findings = check_response_rules(page, core::CrawlConfig{});
  // Exactly one finding shows that the security and URL groups added nothing for this page.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].issue_id, "response_codes.client_error_4xx");
  EXPECT_EQ(findings[0].url, page.url);
}

TEST(CheckResponseRules, ARedirectedPageGetsNoSizeRulesAndNoOnPagePass) {
  core::PageRecord page = testing::html_page("https://a.test/old");
  page.fetch.redirect_chain = {testing::hop(page.url, 301, "/new")};
  page.fetch.final_url = "https://a.test/new";
  page.fetch.size_bytes = 20 * 1024 * 1024;
  for (const Finding& f : check_response_rules(page, core::CrawlConfig{})) {
    EXPECT_TRUE(f.issue_id.starts_with("response_codes.") || f.issue_id.starts_with("security.") ||
                f.issue_id.starts_with("url."))
        << f.issue_id;
  }
}

TEST(CheckResponseRules, TheFirstRaiseOfAnIdWins) {
  const core::PageRecord page = testing::html_page();
  const core::CrawlConfig config;
  RuleContext context(page, config);
  // Raised straight into a context, with no rules run. The second "x.rule" is dropped along with
  // its detail, and a finding raised without a detail holds none.
  push_finding(context, "x.rule", "first");
  push_finding(context, "x.rule", "second");
  push_finding(context, "x.other");
  ASSERT_EQ(context.findings.size(), 2u);
  EXPECT_EQ(context.findings[0].detail, "first");
  EXPECT_EQ(context.findings[1].detail, std::nullopt);

  // A page that many rules fire on still holds each id once.
  core::PageRecord busy = testing::html_page();
  busy.data->images = {core::ImageRef{"https://example.com/i.png"}};
  busy.data->titles = {"a", "b"};
  busy.data->h2 = {"x", "y"};
  busy.fetch.cookies = {"a=1", "b=2"};
  std::set<std::string> ids;
  const auto findings = check_response_rules(busy, config);
  // The lower bound keeps the uniqueness check below from passing on a nearly empty list.
  EXPECT_GT(findings.size(), 20u);
  for (const Finding& f : findings) EXPECT_TRUE(ids.insert(f.issue_id).second) << f.issue_id;
}

TEST(CheckResponseRules, PageHost) {
  // The host is lower-cased, and a port stays only when it is not the scheme's default: 443 goes
  // from https, 8080 stays on http. An IPv6 host keeps its brackets.
  EXPECT_EQ(page_host_of("https://Example.COM/a"), "example.com");
  EXPECT_EQ(page_host_of("https://example.com:443/a"), "example.com");
  EXPECT_EQ(page_host_of("http://example.com:8080/a"), "example.com:8080");
  EXPECT_EQ(page_host_of("http://[::1]:81/"), "[::1]:81");
  EXPECT_EQ(page_host_of("mailto:a@b.c"), std::nullopt);
  EXPECT_EQ(page_host_of("not a url"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::analysis

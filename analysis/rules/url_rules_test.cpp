/*
 * Pins which findings the URL rules give for an address and how an address that does not parse is
 * split. Each table row pairs a page edit from at() with the rule ids and detail texts it must
 * produce, and expect_cases takes the rows together with the prefix "url.". The second test calls
 * split_page_url directly, then sends the same unparsable address through the rules.
 */
#include "analysis/rules/url_rules.h"

#include "analysis/rules/rule_cases.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

// The lambda captures the address by value because it runs after at() has returned; a reference to
// the parameter would dangle.
testing::PageEdit at(std::string url) {
  return [url](core::PageRecord& p, core::CrawlConfig&) {
    p.url = url;
    p.fetch.status = 404;  // the URL rules run whatever the status
  };
}

TEST(UrlRules, JudgeTheAddress) {
  const std::vector<RuleCase> cases = {
      {"plain", at("https://example.com/shop/shoes"), {}},
      {"escaped high byte", at("https://example.com/caf%C3%A9"), {{"url.non_ascii", {}}}},
      {"escaped tilde", at("https://example.com/%7Euser"), {}},
      {"raw non-ASCII", at("https://example.com/caf\u00e9"), {{"url.non_ascii", {}}}},
      {"underscores", at("https://example.com/a_b"), {{"url.underscores", {}}}},
      {"capitals in the path", at("https://example.com/Shop/"), {{"url.uppercase", {}}}},
      {"capitals only in escapes", at("https://example.com/shop/%C3%A9"), {{"url.non_ascii", {}}}},
      {"capitals in the query and the host", at("https://EXAMPLE.com/shop/?Q=1"),
       {{"url.parameters", "q"}, {"url.internal_search", {}}}},
      {"double slash", at("https://example.com/a//a"),
       {{"url.multiple_slashes", {}}, {"url.repetitive_path", {}}}},
      {"a run repeated", at("https://example.com/a/b/a/b"), {{"url.repetitive_path", {}}}},
      {"no repeat", at("https://example.com/a/b/c/a"), {}},
      {"a segment three times", at("https://example.com/x/y/x/z/x"), {{"url.repetitive_path", {}}}},
      {"root", at("https://example.com/"), {}},
      {"a space", at("https://example.com/a b"), {{"url.contains_space", {}}}},
      {"site search by parameter", at("https://example.com/index?q=shoes"),
       {{"url.parameters", "q"}, {"url.internal_search", {}}}},
      {"site search by path", at("https://example.com/search/results?page=2"),
       {{"url.parameters", "page"}, {"url.internal_search", {}}}},
      {"search path without a query", at("https://example.com/search/results"), {}},
      {"tracking", at("https://example.com/p?utm_source=x&utm_medium=y&gclid=z&fbclid=w&ref=1"),
       {{"url.parameters", "utm_source, utm_medium, gclid (+2 more)"},
        {"url.tracking_parameters", "utm_source, utm_medium, gclid (+1 more)"}}},
      {"names are lower-cased", at("https://example.com/p?UTM_Source=x"),
       {{"url.parameters", "utm_source"}, {"url.tracking_parameters", "utm_source"}}},
      {"empty parts are skipped", at("https://example.com/p?a&&b="), {{"url.parameters", "a, b"}}},
      {"a bare question mark", at("https://example.com/p?"), {}},
      {"exactly the limit", at("https://example.com/" + std::string(80, 'a')), {}},
      {"one character more, counted in characters",
       at("https://example.com/" + std::string(40, 'a') + [] {
         // The letter takes two bytes in UTF-8, so the fill constructor of std::string cannot
         // repeat it. The whole URL has 142 bytes but 101 characters.
         std::string s;
         for (int i = 0; i < 41; ++i) s += "\u00e9";
         return s;
       }()),
       {{"url.non_ascii", {}}, {"url.too_long", "101 characters"}}},
  };
  testing::expect_cases(cases, {"url."});
}

TEST(UrlRules, UnparsableUrlsUseTheFallbackSplit) {
  const UrlParts parts = split_page_url("https://exa mple.com/Path_x?q=1#frag");
  EXPECT_EQ(parts.path, "/Path_x");
  EXPECT_EQ(parts.query, "q=1");
  EXPECT_EQ(split_page_url("https://exa mple.com").path, "");
  // Without a "?" the query is absent, which differs from an empty one.
  EXPECT_EQ(split_page_url("https://exa mple.com").query, std::nullopt);
  // The path and query hold no space here, so url.contains_space must come from the host.
  const std::vector<RuleCase> cases = {
      {"host with a space", at("https://exa mple.com/Path_x?q=1#frag"),
       {{"url.underscores", {}}, {"url.uppercase", {}}, {"url.contains_space", {}}, {"url.parameters", "q"},
        {"url.internal_search", {}}}},
  };
  testing::expect_cases(cases, {"url."});
}

}  // namespace
}  // namespace quarnel::analysis

/*
 * Checks sitemap_eligible with a table of small changes to one listed page, then the URL patterns,
 * then header_values. Each table case gets a fresh record and fresh default options, so no change
 * leaks into the next case. Options are opened only where a case needs them, which shows that the
 * refusal or the pass comes from the test under study.
 */
#include "export/sitemaps/sitemap_eligibility.h"

#include <gtest/gtest.h>

#include <functional>

#include "export/test_export_crawl.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;

// The page that cases start from is listed as it stands; the "plain page" case proves it, and the
// refusals below rely on it.
core::PageRecord base() { return TestExportCrawl::html_page("https://s.test/p"); }

// A rendered page whose fetched HTML said noindex: the rendered directives
// say nothing, the stored reason keeps it.
void fetched_noindex(core::PageRecord& r) {
  // Flag and reason are set together: with include_noindex the page passes only if the noindex is
  // read from the reason, as the final indexability test would refuse it otherwise.
  r.indexability = core::Indexability::non_indexable;
  r.indexability_reason = std::string(core::indexability_reason::kNoindex);
}

TEST(SitemapEligible, FollowsTheTestsInOrder) {
  struct Case {
    const char* name;
    // Changes the record, the options or both before the call; a case that changes neither tests
    // the baseline.
    std::function<void(core::PageRecord&, core::SitemapOptions&)> change;
    bool eligible;
  };
  const Case cases[] = {
      {"plain page", [](auto&, auto&) {}, true},
      {"external", [](auto& r, auto&) { r.is_internal = false; }, false},
      {"robots-blocked", [](auto& r, auto&) { r.blocked_by_robots = true; }, false},
      {"image", [](auto& r, auto&) { r.resource_type = core::ResourceType::image; }, false},
      {"script", [](auto& r, auto&) { r.resource_type = core::ResourceType::js; }, false},
      {"pdf", [](auto& r, auto&) { r.resource_type = core::ResourceType::pdf; }, false},
      {"pdf allowed", [](auto& r, auto& o) { r.resource_type = core::ResourceType::pdf; o.include_pdfs = true; }, true},
      {"upper-case scheme", [](auto& r, auto&) { r.url = "HTTPS://s.test/p"; }, false},
      {"ftp", [](auto& r, auto&) { r.url = "ftp://s.test/p"; }, false},
      {"2,048 bytes", [](auto& r, auto&) { r.url = "https://s.test/" + std::string(2048 - 15, 'a'); }, true},
      {"2,049 bytes", [](auto& r, auto&) { r.url = "https://s.test/" + std::string(2049 - 15, 'a'); }, false},
      {"301", [](auto& r, auto&) { r.fetch.status = 301; }, false},
      {"301 allowed", [](auto& r, auto& o) { r.fetch.status = 301; o.include_non_200 = true; }, true},
      {"no answer even allowed", [](auto& r, auto& o) { r.fetch.status = 0; o.include_non_200 = true; }, false},
      {"header noindex", [](auto& r, auto&) { r.data.reset(); r.fetch.headers = {{"X-ROBOTS-TAG", "googlebot: noindex"}}; }, false},
      {"header noindex; stays", [](auto& r, auto&) { r.data.reset(); r.fetch.headers = {{"x-robots-tag", "noindex;nocache"}}; }, true},
      {"header noindex for another crawler", [](auto& r, auto& o) { r.data.reset(); r.fetch.status = 404; o.include_non_200 = true; r.fetch.headers = {{"x-robots-tag", "otherbot: noindex"}}; }, true},
      {"header none for another crawler", [](auto& r, auto&) { r.data.reset(); r.fetch.headers = {{"x-robots-tag", "bingbot: none"}}; }, true},
      {"header noindex for the crawl's agent", [](auto& r, auto& o) { r.data.reset(); r.fetch.status = 404; o.include_non_200 = true; r.fetch.headers = {{"x-robots-tag", "shopbot: noindex"}}; }, false},
      {"meta noindex", [](auto& r, auto&) { r.data->directives.noindex = true; }, false},
      {"meta noindex allowed", [](auto& r, auto& o) { r.data->directives.noindex = true; o.include_noindex = true; }, true},
      {"noindex fetched, taken out by a script", [](auto& r, auto&) { fetched_noindex(r); }, false},
      {"noindex fetched allowed", [](auto& r, auto& o) { fetched_noindex(r); o.include_noindex = true; }, true},
      {"canonical with fragment", [](auto& r, auto&) { r.data->canonicals = {"https://s.test/p#x"}; }, true},
      {"canonical elsewhere", [](auto& r, auto&) { r.data->canonicals = {"/q"}; }, false},
      {"canonical allowed", [](auto& r, auto& o) { r.data->canonicals = {"/q"}; o.include_canonicalised = true; }, true},
      {"rel prev", [](auto& r, auto&) { r.data->links.push_back(core::Link{.kind = core::LinkKind::prev}); }, false},
      {"rel prev allowed",
       [](auto& r, auto& o) { r.data->links.push_back(core::Link{.kind = core::LinkKind::prev}); o.include_paginated = true; },
       true},
      {"rel next only", [](auto& r, auto&) { r.data->links.push_back(core::Link{.kind = core::LinkKind::next}); }, true},
      {"non-indexable 200 for another reason",
       [](auto& r, auto& o) {
         // Both reason-based options are open, yet the page has neither reason, so only the last
         // indexability test can refuse it.
         r.indexability = core::Indexability::non_indexable;
         o.include_noindex = o.include_canonicalised = true;
       },
       false},
  };
  for (const Case& c : cases) {
    core::PageRecord record = base();
    core::SitemapOptions options;
    c.change(record, options);
    // The agent is given as "ShopBot" while the header case says "shopbot", so the crawler's name
    // must match without regard to case. The case name is printed on failure, since the line
    // number is the same for the whole table.
    EXPECT_EQ(sitemap_eligible(record, options, {}, {}, "ShopBot"), c.eligible) << c.name;
  }
}

// The draft URL matches both lists, which shows that exclusion wins; the base URL has no "/blog/"
// and fails on the include list with no exclude pattern given.
TEST(SitemapEligible, IncludePatternsMustMatchAndExcludePatternsMustNot) {
  SitemapPatterns include;
  include.push_back(std::make_unique<re2::RE2>("/blog/"));
  SitemapPatterns exclude;
  exclude.push_back(std::make_unique<re2::RE2>("draft"));
  core::PageRecord blog = base();
  blog.url = "https://s.test/blog/post";
  core::PageRecord draft = base();
  draft.url = "https://s.test/blog/draft";
  const core::SitemapOptions options;
  EXPECT_TRUE(sitemap_eligible(blog, options, include, exclude, "Quarnel"));
  EXPECT_FALSE(sitemap_eligible(draft, options, include, exclude, "Quarnel"));
  EXPECT_FALSE(sitemap_eligible(base(), options, include, {}, "Quarnel"));
}

// "Link" and "LINK" both answer to "link", and their values keep the order of the headers; a name
// that is absent gives an empty list, not an error.
TEST(HeaderValues, MatchesNamesWithoutCaseInOrder) {
  const std::vector<core::Header> headers = {{"Link", "a"}, {"X", "b"}, {"LINK", "c"}};
  EXPECT_EQ(header_values(headers, "link"), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(header_values(headers, "none").empty());
}

}  // namespace
}  // namespace quarnel::exporting

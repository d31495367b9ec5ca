/*
 * Checks how a URL is judged against a crawl's configuration, how a response's resource type is
 * found, and what the page context remembers during a run. The scope and context tests fill a
 * CrawlConfig, have context_for build a PageContext from it, and then query that context. A
 * changed configuration gets a new context before it is queried again. Type detection needs no
 * context and runs from a table of inputs.
 */
#include "crawler/scope.h"

#include <gtest/gtest.h>

#include "crawler/testing_url_seam.h"

namespace quarnel::crawler {
namespace {

using core::ResourceType;

using testing::context_for;

TEST(ScopeDecision, SeedsFiltersAndExternalUrls) {
  core::CrawlConfig config;
  config.start_urls = {"https://shop.test/blog/"};
  // The shop folder is included on purpose: /shop/x then passes include, so its exclusion below
  // can come only from the start-folder rule.
  config.include = {"https://shop\\.test/blog/.*", "https://shop\\.test/shop/.*"};
  config.exclude = {".*\\?sort=.*"};
  auto context = context_for(config);
  struct Case {
    const char* url;
    ScopeDecision expected;
  };
  // The two external rows differ only in the query: /page matches no include pattern and is still
  // checked, while ?sort=2 matches the exclude pattern and is refused.
  const Case cases[] = {
      {"https://shop.test/blog/", ScopeDecision::crawl},
      {"https://shop.test/blog/post", ScopeDecision::crawl},
      {"https://shop.test/about", ScopeDecision::excluded},         // no include matches
      {"https://shop.test/shop/x", ScopeDecision::excluded},        // outside the start folder
      {"https://shop.test/blog/p?sort=1", ScopeDecision::excluded},  // exclude
      {"https://other.test/page", ScopeDecision::check_only},       // include does not apply
      {"https://other.test/p?sort=2", ScopeDecision::excluded},      // exclude does
  };
  for (const Case& c : cases) EXPECT_EQ(scope_decision(*context, c.url), c.expected) << c.url;

  // A start URL is crawled even when the include list refuses it.
  config.include = {"https://shop\\.test/nothing/.*"};
  EXPECT_EQ(scope_decision(*context_for(config), "https://shop.test/blog/"), ScopeDecision::crawl);
  // The exemption covers the start URL itself, not its folder: /blog/post lies under /blog/ but
  // matches no include pattern now.
  EXPECT_EQ(scope_decision(*context_for(config), "https://shop.test/blog/post"), ScopeDecision::excluded);
}

TEST(ScopeDecision, OutsideTheStartFolderIsCheckedOnlyWhenAsked) {
  core::CrawlConfig config;
  config.start_urls = {"https://shop.test/blog/"};
  config.check_outside_start_folder = true;
  EXPECT_EQ(scope_decision(*context_for(config), "https://shop.test/shop/x"), ScopeDecision::check_only);
  config.check_outside_start_folder = false;
  EXPECT_EQ(scope_decision(*context_for(config), "https://shop.test/shop/x"), ScopeDecision::excluded);
  // With the folder rule lifted, /shop/x is crawled in full although check_outside_start_folder is
  // still off.
  config.crawl_outside_start_folder = true;
  EXPECT_EQ(scope_decision(*context_for(config), "https://shop.test/shop/x"), ScopeDecision::crawl);
}

TEST(ScopeDecision, ListModeCrawlsEverythingAndTheFilterCopiesAreIndependent) {
  core::CrawlConfig config;
  config.mode = core::CrawlMode::list;
  config.start_urls = {"https://a.test/"};
  // This pattern matches every URL and the include below does not match elsewhere.test, so a crawl
  // decision can come only from list mode.
  config.exclude = {".*"};
  config.include = {"x"};
  auto context = context_for(config);
  EXPECT_TRUE(context->list_mode);
  EXPECT_EQ(scope_decision(*context, "https://elsewhere.test/"), ScopeDecision::crawl);
  EXPECT_TRUE(context->internal_filter.crawl_outside_start_folder);
  EXPECT_EQ(context->internal_filter.include, config.include);
  EXPECT_TRUE(context->external_filter.include.empty());
  // The rule is lifted in the filter copies alone; the shared configuration keeps the value it was
  // given.
  EXPECT_FALSE(context->config->crawl_outside_start_folder);
  // The folder rule is off in both filters, so they need no copy of a long list.
  EXPECT_TRUE(context->internal_filter.start_urls.empty());
  EXPECT_TRUE(context->external_filter.start_urls.empty());

  // Before set_sitemap_urls is called the set is empty, so the same URL is first absent and then
  // found.
  EXPECT_FALSE(context->in_sitemap("https://a.test/x"));
  context->set_sitemap_urls({"https://a.test/x"});
  EXPECT_TRUE(context->in_sitemap("https://a.test/x"));
}

TEST(ResourceTypeOf, MediaTypesThenTheUrl) {
  struct Case {
    std::optional<std::string> content_type;
    const char* url;
    ResourceType expected;
  };
  // The first row gives type and extension that disagree, and the type wins. A type that is
  // present but unmatched, such as JSON, gives other, while a missing type with no known extension
  // gives unknown. In the URL rows only the last extension counts (archive.tar.gz is judged by
  // gz), the fragment is cut before looking (x.png#frag.html is an image), and a trailing slash
  // leaves an empty last segment.
  const Case cases[] = {
      {"Text/HTML; charset=utf-8", "https://a.test/x.css", ResourceType::html},
      {"application/json", "https://a.test/", ResourceType::other},
      {"application/x-font-ttf", "https://a.test/", ResourceType::font},
      {"font/woff2", "https://a.test/", ResourceType::font},
      {"image/svg+xml", "https://a.test/", ResourceType::image},
      {"application/javascript", "https://a.test/", ResourceType::js},
      {"text/jscript", "https://a.test/", ResourceType::js},
      {"application/xhtml+xml", "https://a.test/", ResourceType::html},
      {"application/ogg", "https://a.test/", ResourceType::media},
      {"video/mp4", "https://a.test/", ResourceType::media},
      {"application/pdf", "https://a.test/", ResourceType::pdf},
      {"text/css;", "https://a.test/", ResourceType::css},
      {"   ; charset=utf-8", "https://a.test/app.js", ResourceType::js},  // blank: the URL decides
      {std::nullopt, "https://a.test/app.MJS?v=3", ResourceType::js},
      {std::nullopt, "https://a.test/download", ResourceType::unknown},
      {std::nullopt, "https://a.test/archive.tar.gz", ResourceType::unknown},
      {std::nullopt, "https://a.test/ends.", ResourceType::unknown},
      {std::nullopt, "https://a.test/x.png#frag.html", ResourceType::image},
      {std::nullopt, "https://a.test/dir.html/", ResourceType::unknown},
      {std::nullopt, "https://a.test/f.woff2", ResourceType::font},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resource_type_of(c.content_type, c.url), c.expected)
        << c.content_type.value_or("(none)") << " " << c.url;
  }
}

// The first page to offer a style sheet gives the encoding it is read in;
// past the bound, sheets are offered in vain and read by their own rule.
TEST(PageContext, TheFirstOfferOfAStyleSheetStandsWithinTheBound) {
  core::CrawlConfig config;
  config.start_urls = {"https://shop.test/"};
  auto context = context_for(config);
  context->add_style_sheet_link("https://shop.test/a.css", core::Encoding::kShiftJis);
  // A second offer with another encoding must not replace the first, so Shift_JIS is still
  // expected.
  context->add_style_sheet_link("https://shop.test/a.css", core::Encoding::kUtf8);
  EXPECT_EQ(context->style_sheet_linking_encoding("https://shop.test/a.css"), core::Encoding::kShiftJis);
  EXPECT_EQ(context->style_sheet_linking_encoding("https://shop.test/b.css"), std::nullopt);
  // Starting at 1 leaves room for a.css, which already holds one place: 1 + 49,999 sheets make
  // exactly 50,000. The numbered names never collide with a.css or b.css.
  for (std::size_t i = 1; i < PageContext::kMaxStyleSheetLinks; ++i) {
    context->add_style_sheet_link("https://shop.test/" + std::to_string(i) + ".css", core::Encoding::kKoi8R);
  }
  EXPECT_EQ(context->style_sheet_linking_encoding("https://shop.test/1.css"), core::Encoding::kKoi8R);
  // The map is full here, so this offer is dropped and b.css still has no encoding, as before the
  // loop.
  context->add_style_sheet_link("https://shop.test/b.css", core::Encoding::kKoi8R);
  EXPECT_EQ(context->style_sheet_linking_encoding("https://shop.test/b.css"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::crawler

/*
 * Checks the performance, structure, custom and GEO rules with tables of cases, each an edit of a
 * page and its configuration followed by the ids and details it should raise. A null edit leaves
 * the starting page as it is. The cases sit mostly on the boundaries of the limits, where a
 * changed comparison would show. The last test works differently: it runs the whole set of page
 * rules on one page that lacks nearly everything, then again with the page marked as cut.
 */
#include "analysis/rules/rule_cases.h"

#include <algorithm>

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

// Figures well inside every limit, so a case can push a single one over and expect that finding
// alone.
core::PerfMetrics metrics() {
  core::PerfMetrics perf;
  perf.lcp_ms = 1200;
  perf.cls = 0.01;
  perf.tbt_ms = 50;
  perf.fcp_ms = 800;
  perf.transfer_bytes = 1000;
  perf.request_count = 10;
  return perf;
}

TEST(PerformanceRules, VitalsWeightAndRequests) {
  // Fills in the metrics before calling the edit, so the dereference is valid. The edit is
  // captured by value because the returned function outlives this call.
  const auto perf = [](std::function<void(core::PerfMetrics&)> edit) {
    return [edit](core::PageRecord& p, core::CrawlConfig&) {
      p.perf = metrics();
      edit(*p.perf);
    };
  };
  const std::vector<RuleCase> cases = {
      {"good figures", perf([](auto&) {}), {}},
      {"not measured in the browser",
       [](auto&, auto& c) { c.render = core::RenderMode::java_script; },
       {{"performance.not_measured", {}}}},
      {"text-only crawl without figures", nullptr, {}},
      {"an external page with poor figures",
       [](auto& p, auto&) {
         // An LCP of 9000 ms would be poor on an internal page. Nothing is expected, which shows
         // that the internal check comes before any figure is looked at.
         p.is_internal = false;
         p.perf = metrics();
         p.perf->lcp_ms = 9000;
       },
       {}},
      {"LCP 4000", perf([](auto& m) { m.lcp_ms = 4000; }), {{"performance.lcp_needs_improvement", "LCP 4.0 s"}}},
      {"LCP 4001", perf([](auto& m) { m.lcp_ms = 4001; }), {{"performance.lcp_poor", "LCP 4.0 s"}}},
      {"LCP 2500", perf([](auto& m) { m.lcp_ms = 2500; }), {}},
      {"LCP with its element",
       perf([](auto& m) {
         // 3260 ms lies between 2500 and 4000, and 3.26 is shown rounded to 3.3.
         m.lcp_ms = 3260;
         m.lcp_element = "img.hero";
       }),
       {{"performance.lcp_needs_improvement", "LCP 3.3 s (img.hero)"}}},
      {"CLS 0.25", perf([](auto& m) { m.cls = 0.25; }), {{"performance.cls_needs_improvement", "CLS 0.250"}}},
      {"CLS 0.3", perf([](auto& m) { m.cls = 0.3; }), {{"performance.cls_poor", "CLS 0.300"}}},
      {"TBT 200", perf([](auto& m) { m.tbt_ms = 200; }), {}},
      {"TBT 601", perf([](auto& m) { m.tbt_ms = 601; }), {{"performance.tbt_poor", "TBT 601 ms"}}},
      {"FCP 3100", perf([](auto& m) { m.fcp_ms = 3100; }), {{"performance.fcp_slow", "FCP 3.1 s"}}},
      {"weight at the limit", perf([](auto& m) { m.transfer_bytes = 3072000; }), {}},
      {"weight over it", perf([](auto& m) { m.transfer_bytes = 3072001; }),
       {{"performance.page_weight_large", "3000 KB"}}},
      {"a limit too large to multiply",
       [](auto& p, auto& c) {
         p.perf = metrics();
         // The largest possible weight exceeds any limit that can be compared, so only the
         // overflow guard can keep this case silent.
         p.perf->transfer_bytes = ~std::uint64_t{0};
         // Dividing by 1000 gives a limit just above the maximum divided by 1024, where the guard
         // starts. Without the guard, the product would wrap round to a far smaller number and the
         // page would be raised.
         c.thresholds.page_weight_kb = ~std::uint64_t{0} / 1000;
       },
       {}},
      {"many requests", perf([](auto& m) { m.request_count = 101; }),
       {{"performance.too_many_requests", "101 requests"}}},
  };
  testing::expect_cases(cases, {"performance."});
}

TEST(StructureRules, HeadBodyAndSize) {
  const std::vector<RuleCase> cases = {
      {"one of each", nullptr, {}},
      {"no head element counted but one implied", [](auto& p, auto&) { p.data->head_count = 0; }, {}},
      {"no head, two bodies",
       [](auto& p, auto&) {
         // The count and has_head must both be negative for missing_head. The case before this one
         // changes the count alone and expects nothing.
         p.data->head_count = 0;
         p.data->has_head = false;
         p.data->body_count = 2;
       },
       {{"validation.missing_head", {}}, {"validation.multiple_body", "2 <body> elements"}}},
      {"three heads, no body",
       [](auto& p, auto&) {
         // Too many heads and no body in one page: the rules are independent, so both findings
         // appear, in the order of the rule table.
         p.data->head_count = 3;
         p.data->body_count = 0;
       },
       {{"validation.multiple_head", "3 <head> elements"}, {"validation.missing_body", {}}}},
      {"head elements in the body",
       [](auto& p, auto&) { p.data->elements_outside_head = {"title", "link[rel=canonical]"}; },
       {{"validation.head_elements_outside_head", "title, link[rel=canonical]"}}},
      {"over 15 MiB", [](auto& p, auto&) { p.fetch.size_bytes = 15728641; },
       {{"validation.html_over_15mb", "15728641 bytes"}}},
  };
  testing::expect_cases(cases, {"validation."});
}

TEST(CustomRules, SearchesExtractorsAndScripts) {
  const std::vector<RuleCase> cases = {
      {"nothing configured", nullptr, {}},
      {"a configured search not met and an unconfigured one met",
       [](auto& p, auto& c) {
         // "absent" is configured but never gets a result, so it must show up in neither finding.
         c.custom_searches = {core::CustomSearch{"price", "x", false, true},
                              core::CustomSearch{"absent", "y", false, true}};
         // "legacy" has no configured search, yet its met result is still listed as a match.
         p.data->custom_search.insert_or_assign("legacy", true);
         p.data->custom_search.insert_or_assign("price", false);
       },
       {{"custom_search.match", "legacy"}, {"custom_search.failed", "price"}}},
      {"extractors and scripts",
       [](auto& p, auto&) {
         // The blank first value must not hide the second one, so "sku" counts as extracted.
         p.data->custom_extraction.insert_or_assign("sku", std::vector<std::string>{"", "A1"});
         p.data->custom_extraction.insert_or_assign("gtin", std::vector<std::string>{" "});
         // No values at all and only blank values, as for "gtin" above, are treated alike.
         p.data->custom_extraction.insert_or_assign("brand", std::vector<std::string>{});
         // The prefix "error: " puts this script among the empty ones. The expected text "late,
         // blank" is in order of insertion, not of the alphabet, so the case also relies on the
         // container keeping that order.
         p.data->custom_js.insert_or_assign("late", "error: timeout");
         p.data->custom_js.insert_or_assign("count", "12");
         p.data->custom_js.insert_or_assign("blank", " ");
       },
       {{"custom_extraction.has_value", "sku"},
        {"custom_js.has_value", "count"},
        {"custom_js.empty", "late, blank"},
        {"custom_extraction.empty", "gtin, brand"}}},
  };
  testing::expect_cases(cases, {"custom_"});
}

TEST(GeoRules, ContentShapeOfIndexablePages) {
  // Captures by value, since the parameters are gone when the case runs. Five H2 headings keep
  // geo.few_h2 quiet, so these cases turn on the word count and the anchors alone.
  const auto words = [](std::uint64_t n, std::uint64_t toc) {
    return [=](core::PageRecord& p, core::CrawlConfig&) {
      p.data->word_count = n;
      p.data->toc_links = toc;
      p.data->h2 = {"a", "b", "c", "d", "e"};
    };
  };
  const std::vector<RuleCase> cases = {
      {"short page", words(299, 0), {}},
      {"300 words without anchors", words(300, 0), {{"geo.no_toc", "300 words, no in-page anchors"}}},
      {"few H2s",
       [](auto& p, auto&) {
         p.data->word_count = 500;
         // Three in-page links silence geo.no_toc, leaving the heading count as the only thing to
         // raise.
         p.data->toc_links = 3;
         p.data->h2 = {"a", " ", "b"};
       },
       {{"geo.few_h2", "2 H2 headings"}}},
      {"a non-indexable page with a table",
       [](auto& p, auto&) {
         p.data->tables = 1;
         // 900 words without anchors would raise geo.no_toc on an indexable page. Only the table
         // is reported, because the content rules are skipped for this one.
         p.data->word_count = 900;
         p.indexability = core::Indexability::non_indexable;
       },
       {{"geo.has_tables", {}}}},
      {"lists", [](auto& p, auto&) { p.data->lists = 2; }, {{"geo.has_lists", {}}}},
  };
  testing::expect_cases(cases, {"geo."});
}

// What lies behind a cut is unknown: a page cut at its size or at the
// nesting limit is never said to miss what the cut may have hidden.
TEST(CutPages, NoRuleSaysACutPageMissesWhatTheCutMayHide) {
  // Each id here must be raised by the page built below while it is uncut. A new rule about
  // something missing needs its id in this list and a page that triggers it.
  const std::vector<std::string> missing = {
      "validation.missing_head", "validation.missing_body", "page_titles.missing", "meta_description.missing",
      "meta_keywords.missing",   "canonicals.missing",      "mobile.missing_viewport",
      "accessibility.missing_page_title", "social.og_missing_title",
      "social.no_twitter_card",  "hreflang.missing_self_reference", "hreflang.missing_x_default",
      "geo.no_toc",              "geo.few_h2",              "structured_data.missing"};
  core::PageRecord page = testing::html_page();
  page.data->has_head = false;
  page.data->head_count = 0;
  page.data->body_count = 0;
  // Enough words to reach the GEO content rules, which skip short pages.
  page.data->word_count = 900;
  // An og entry that is not the title, and below it a single language alternate with no x-default,
  // leave both sets present but incomplete.
  page.data->og.insert_or_assign("og:type", "website");
  page.data->hreflang.push_back({"de", "https://example.com/de"});
  // Sorts the ids so that the comparison does not depend on the order in which the rules run.
  const auto raised = [&](const core::PageRecord& p) {
    std::vector<std::string> ids;
    for (const auto& f : testing::watched_findings(check_response_rules(p, core::CrawlConfig{}), missing)) {
      ids.push_back(f.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  std::vector<std::string> all = missing;
  std::sort(all.begin(), all.end());
  // The baseline: the uncut page raises every listed id. Without this check, the empty results
  // below could come from rules that never fire at all.
  EXPECT_EQ(raised(page), all);
  for (const bool by_size : {true, false}) {
    // A fresh copy in each round, so that only one of the two cut marks is set at a time and each
    // must silence the rules by itself.
    core::PageRecord cut = page;
    (by_size ? cut.data->size_cut_at : cut.data->nesting_cut_at) = 100;
    EXPECT_EQ(raised(cut), std::vector<std::string>{}) << (by_size ? "size" : "nesting");
  }
}

}  // namespace
}  // namespace quarnel::analysis

/*
 * Pins the catalogue's size, order and unique ids, then the tab-ordered list built from it, then
 * what the crawl screen lists for a tab. Totals and neighbouring ids are written out in full, so
 * adding, removing or moving a filter means changing the figures here as well. Where an ASSERT
 * checks a size or a pointer, it ends the test before the lines after it index or dereference.
 */
#include "app/backend/filter_order.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quarnel::app {
namespace {

TEST(FilterCatalogue, HoldsTheFiltersInCatalogueOrder) {
  const auto catalogue = analysis::filter_catalogue();
  ASSERT_EQ(catalogue.size(), 277u);
  EXPECT_EQ(catalogue.front().id, "internal.html");
  EXPECT_EQ(catalogue.back().id, "logs.hit_despite_robots");
  std::size_t findings = 0;
  std::set<std::string_view> ids;
  for (const auto& def : catalogue) {
    // A bool adds 0 or 1, so this counts the findings; 277 entries less 208 leaves 69 that are
    // plain filters.
    findings += def.is_finding;
    // The second part of insert's result is false when the id is in the set already.
    EXPECT_TRUE(ids.insert(def.id).second) << def.id << " twice";
    if (!def.is_finding) {
      EXPECT_EQ(def.kind, analysis::FindingKind::error) << def.id;
      EXPECT_EQ(def.priority, analysis::FindingPriority::low) << def.id;
    }
    if (def.id.ends_with(".all")) {
      EXPECT_EQ(def.id, "custom_js.all");
    }
  }
  EXPECT_EQ(findings, 208u);
  // The link-opportunity finding stands between the two runs of the content tab.
  const auto at = [&](std::string_view id) {
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
      if (catalogue[i].id == id) return i;
    }
    // A missing id gives 277, so two missing ids still fail the comparisons below, as 277 is not
    // 277 + 1.
    return catalogue.size();
  };
  EXPECT_EQ(at("links.internal_link_opportunities"), at("content.keyword_cannibalization") + 1);
  EXPECT_EQ(at("content.spelling_errors"), at("links.internal_link_opportunities") + 1);
}

TEST(FilterOrder, AddsAWholeTabEntryToEveryTabInTabOrder) {
  const auto list = filters_by_tab();
  // 277 catalogue entries and a made entry for 29 of the 30 tabs, custom_js having its own.
  ASSERT_EQ(list.size(), 306u);
  const std::string_view first[] = {"internal.all", "internal.html", "internal.javascript", "internal.css"};
  for (std::size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(list[i].id, first[i]);

  const auto* all = find_filter_in_tab_order("internal.all");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->name, "All");
  EXPECT_EQ(all->tab, core::Tab::internal);
  EXPECT_FALSE(all->is_finding);
  const auto* script = find_filter_in_tab_order("custom_js.all");
  ASSERT_NE(script, nullptr);
  // This name shows that the catalogue's entry was kept, since a made one would be called "All".
  EXPECT_EQ(script->name, "Script results");

  // Tabs come in one run each, performance before accessibility.
  std::vector<core::Tab> runs;
  for (const auto& def : list) {
    // A run starts where the tab changes, so a tab split in two would add a run and break the size
    // check below.
    if (runs.empty() || runs.back() != def.tab) runs.push_back(def.tab);
  }
  const auto order = filter_tab_order();
  ASSERT_EQ(runs.size(), order.size());
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], order[i]) << i;
  const auto index = [&](core::Tab tab) { return std::find(order.begin(), order.end(), tab) - order.begin(); };
  EXPECT_LT(index(core::Tab::performance), index(core::Tab::accessibility));
  EXPECT_EQ(find_filter_in_tab_order("nothing.here"), nullptr);
}

TEST(FilterOrder, TheCrawlScreenListsATabWithTheTabsShownWithIt) {
  const auto ids = [](core::Tab tab) {
    std::vector<std::string> out;
    for (const auto& def : filters_of_tab(tab)) out.emplace_back(def.id);
    return out;
  };
  const auto internal = ids(core::Tab::internal);
  ASSERT_FALSE(internal.empty());
  EXPECT_EQ(internal.front(), "internal.all");
  EXPECT_EQ(internal[1], "internal.html");
  EXPECT_NE(std::find(internal.begin(), internal.end(), "url.too_long"), internal.end());
  EXPECT_EQ(std::find(internal.begin(), internal.end(), "url.all"), internal.end());
  EXPECT_EQ(internal.size(), 10u + 10u);  // internal.all, 9 internal, 10 url

  const auto custom = ids(core::Tab::custom_search);
  // custom_js.all is missing here although it comes from the catalogue: the companion rule goes by
  // the id's ending, not by who made the entry.
  EXPECT_EQ(custom, (std::vector<std::string>{"custom_search.all", "custom_search.match", "custom_search.failed",
                                              "custom_extraction.has_value", "custom_extraction.empty",
                                              "custom_js.has_value", "custom_js.empty"}));
  EXPECT_EQ(ids(core::Tab::mobile).back(), "amp.non_indexable_amp");
  // Goes through the tabs by number, which covers them only while Tab counts up from 0 without
  // gaps and logs is the last.
  for (std::uint8_t t = 0; t <= static_cast<std::uint8_t>(core::Tab::logs); ++t) {
    for (const auto& id : ids(static_cast<core::Tab>(t))) EXPECT_NE(id, "links.internal_link_opportunities");
  }
}

}  // namespace
}  // namespace quarnel::app

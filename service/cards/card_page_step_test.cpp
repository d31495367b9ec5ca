/*
 * Checks the per-page step of the card build without a crawl file. A small builder returns a title
 * plus whatever stored properties it was given, so what ends up in the walk can be traced straight
 * to the tables filled in by the test. The cases cover which pages qualify, what each page adds to
 * the walk, and how a cancel stops it.
 */
#include "service/cards/card_page_step.h"

#include <gtest/gtest.h>

#include "analysis/cards/page_card.h"

namespace quarnel::service {
namespace {

// Passes the stored properties through unchanged, statuses included, so the tests decide which
// values the step sees as stale.
class OnePropertyCards final : public store::PageCardBuilder {
 public:
  core::Card build_page_card(const core::PageRecord& record,
                             const std::vector<core::CardProperty>& stored) const override {
    core::Card card;
    card.url = record.url;
    core::CardProperty title;
    title.url = record.url;
    title.key = "title";
    title.value = "T";
    card.properties.push_back(title);
    card.properties.insert(card.properties.end(), stored.begin(), stored.end());
    return card;
  }
};

// A page that qualifies for a card; the tests below spoil one trait at a time.
core::PageRecord page(const std::string& url) {
  core::PageRecord p;
  p.url = url;
  p.is_internal = true;
  p.fetch.status = 200;
  p.data = core::PageData{};
  p.link_score = 4.5;
  return p;
}

TEST(CardPageStep, WhichPagesGetCards) {
  core::PageRecord non_indexable = page("a");
  non_indexable.indexability = core::Indexability::non_indexable;
  core::PageRecord no_data = page("b");
  no_data.data.reset();
  core::PageRecord external = page("c");
  external.is_internal = false;
  core::PageRecord missing = page("d");
  missing.fetch.status = 404;
  // Each record differs from the good page in one trait, so a failure names the condition that
  // broke.
  for (const auto& p : {non_indexable, no_data, external, missing}) EXPECT_FALSE(analysis::cards::is_card_page(p)) << p.url;
  EXPECT_TRUE(analysis::cards::is_card_page(page("e")));
}

TEST(CardPageStep, CardsRowsAndPagesWithoutHtml) {
  OnePropertyCards builder;
  CardBuildWalk walk;
  core::CardProperty stored;
  stored.url = "https://s.test/a";
  stored.key = "brand";
  stored.source = core::PropertySource::agent;
  stored.status = core::PropertyStatus::stale;
  // Same agent source but accepted, so it must not be collected for writing back.
  core::CardProperty decided = stored;
  decided.key = "color";
  decided.status = core::PropertyStatus::accepted;
  // Still stale, but its source is the page's own JSON-LD. Together with the accepted value it
  // shows that source and status must both match.
  core::CardProperty page_value = stored;
  page_value.key = "sku";
  page_value.source = core::PropertySource::json_ld;
  walk.stored_properties["https://s.test/a"] = {stored, decided, page_value};
  walk.priority_values["https://s.test/a"] = 12.5;
  walk.bot_hits["https://s.test/a"] = 30;

  core::PageRecord a = page("https://s.test/a");
  // An empty rendered text must not hide the stored body set below.
  a.fetch.rendered_html = "";
  const std::string body = "<p>text</p>";
  a.fetch.body.assign(body.begin(), body.end());  // a stored body counts as HTML, in any encoding
  // This page has no entry in any of the walk's tables and no HTML.
  core::PageRecord b = page("https://s.test/b");
  b.fetch.body.clear();
  EXPECT_TRUE(card_page_step(walk, a, builder));
  EXPECT_TRUE(card_page_step(walk, b, builder));

  // Only the stale agent value goes back to the crawl file: the page's own
  // values and the decided ones stay as stored.
  ASSERT_EQ(walk.stale_agent_values.size(), 1u);
  EXPECT_EQ(walk.stale_agent_values[0].key, "brand");
  EXPECT_EQ(walk.pages_without_html, 1u);
  ASSERT_EQ(walk.card_rows.size(), 2u);
  EXPECT_TRUE(walk.card_rows[0].has_html);
  EXPECT_EQ(walk.card_rows[0].priority, 12.5);
  EXPECT_EQ(walk.card_rows[0].bot_hits, 30u);
  EXPECT_EQ(walk.card_rows[0].internal_rank, 4.5);
  EXPECT_FALSE(walk.card_rows[1].has_html);
  // A page missing from the priority table has no priority at all, rather than a priority of 0.
  EXPECT_FALSE(walk.card_rows[1].priority);
}

TEST(CardPageStep, CancellingStopsBeforeThePage) {
  OnePropertyCards builder;
  std::atomic<bool> cancel{false};
  CardBuildWalk walk;
  walk.cancel = &cancel;
  EXPECT_TRUE(card_page_step(walk, page("https://s.test/1"), builder));
  cancel = true;
  EXPECT_FALSE(card_page_step(walk, page("https://s.test/2"), builder));
  // The refused page adds no row, and the walk records that it was cut short, so the one row
  // already gathered is not taken for a full result.
  EXPECT_TRUE(walk.cancelled);
  EXPECT_EQ(walk.card_rows.size(), 1u);
}

}  // namespace
}  // namespace quarnel::service

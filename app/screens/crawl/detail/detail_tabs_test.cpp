#include "app/screens/crawl/detail/detail_tabs.h"

#include <gtest/gtest.h>

#include <map>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {
namespace {

// The Properties tab's link counts are the figures of the Inlinks and
// Outlinks badges, in the window's number format as the badges show them:
// "2,256" beside the badge "2,256", never "2256".
TEST(PropertyRows, LinkCountsReadAsTheTabsBadges) {
  register_translations();
  for (const char* locale : {"en", "de"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    UrlDetailPanel panel;
    panel.record.url = "https://example.com/";
    panel.record.fetch.status = 200;
    panel.inlinks_total = 2256;
    panel.record.inlinks = 2256;  // the page's own figure, as the grid shows it
    panel.outlinks_total = 1481;
    panel.record.outlinks = 1481;
    panel.record.external_outlinks = 1002;
    std::map<std::string, std::string> rows;
    for (const PropertyRow& row : property_rows(panel)) rows[row.label] = row.value;
    const std::string links = rows[translate("crawl.detail.links").str()];
    for (std::uint64_t figure : {std::uint64_t{2256}, std::uint64_t{1481}, std::uint64_t{1002}}) {
      EXPECT_NE(links.find(ui::format_count(figure)), std::string::npos) << links;
      EXPECT_EQ(links.find(std::to_string(figure)), std::string::npos) << links;
    }
  }
  set_current_locale("en");
}

// The properties and the tabs' badges say the page's own figures, as the grid
// does, not the count of its link rows (a canonical row is no outlink), and no
// value where the crawl has still to count one.
TEST(PropertyRows, TheDetailSaysTheGridsLinkFigures) {
  register_translations();
  ASSERT_TRUE(set_current_locale("en"));
  UrlDetailPanel panel;
  panel.record.url = "https://example.com/";
  panel.record.fetch.status = 200;
  panel.inlinks_total = 3;  // link rows, the canonical of the page included
  panel.outlinks_total = 3;
  panel.record.inlinks = 2;
  panel.record.outlinks = 2;
  panel.record.external_outlinks = 1;
  const struct {
    store::LinkFigures figures;
    const char* links;
    std::optional<std::uint64_t> inlinks_badge, outlinks_badge;
  } cases[] = {{store::LinkFigures::all, "2 / 2 (1 external)", 2, 2},
               {store::LinkFigures::stored, "\u2013 / 2 (1 external)", std::nullopt, 2},
               {store::LinkFigures::none, "\u2013 / \u2013 (\u2013 external)", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.links);
    panel.link_figures = c.figures;
    std::map<std::string, std::string> rows;
    for (const PropertyRow& row : property_rows(panel)) rows[row.label] = row.value;
    EXPECT_EQ(rows[translate("crawl.detail.links").str()], c.links);
    EXPECT_EQ(detail_tab_badge(panel, 2), c.inlinks_badge);
    EXPECT_EQ(detail_tab_badge(panel, 3), c.outlinks_badge);
    EXPECT_EQ(detail_tab_badge(panel, 0), std::nullopt);
  }
  panel.link_figures = store::LinkFigures::all;
  panel.record.inlinks = 0;
  EXPECT_EQ(detail_tab_badge(panel, 2), std::nullopt);
}

// A page that robots.txt kept out has no source because it was never
// fetched: the Source tab says so and offers the robots.txt settings, not
// the Keep page source option that is on already; a redirect has no body of
// its own and says where it leads.
TEST(NoSourceText, APageWithoutSourceSaysWhy) {
  register_translations();
  for (const char* locale : {"en", "de", "ja"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    core::PageRecord blocked;
    blocked.url = "https://example.com/";
    blocked.blocked_by_robots = true;
    core::PageRecord refused = blocked;
    refused.blocked_by_robots = false;
    refused.fetch.error = std::pair{core::FetchErrorKind::blocked_by_robots, std::string("Blocked by robots.txt")};
    core::PageRecord fetched;
    fetched.url = "https://example.com/a";
    fetched.fetch.status = 200;
    // As the crawler keeps a redirecting address: its own answer, no body.
    core::PageRecord moved;
    moved.url = "https://example.com/old";
    moved.fetch.status = 301;
    moved.fetch.headers = {{"Location", "/new"}};
    const std::string keep = translate("config.spider.store_html.label").str();
    const struct {
      const char* name;
      const core::PageRecord& page;
      bool rendered;
      const char* title;
      std::uint8_t section;
    } cases[] = {
        {"blocked", blocked, false, "crawl.source.robots.title", 3},
        {"blocked, rendered view", blocked, true, "crawl.source.robots.title", 3},
        {"refused by the fetcher", refused, false, "crawl.source.robots.title", 3},
        {"fetched, not kept", fetched, false, "crawl.source.none.title", 0},
        {"fetched, not rendered", fetched, true, "crawl.source.rendered_none.title", 2},
        {"a redirect", moved, false, "crawl.source.redirect.title", 0},
        {"a redirect, rendered view", moved, true, "crawl.source.redirect.title", 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const NoSourceText text = no_source_text(c.page, c.rendered);
      EXPECT_EQ(text.title, translate(c.title).str());
      EXPECT_EQ(text.config_section, c.section);
      const bool robots = c.section == 3;
      const bool redirect = &c.page == &moved;
      EXPECT_EQ(text.body.find(keep) == std::string::npos, robots || redirect) << text.body;
      if (redirect) {
        // Where it leads, and no button to a setting that would change nothing.
        EXPECT_NE(text.body.find("301"), std::string::npos) << text.body;
        EXPECT_NE(text.body.find("https://example.com/new"), std::string::npos) << text.body;
        EXPECT_EQ(text.button, "");
      }
      if (robots) {
        EXPECT_NE(text.body.find(translate("config.section.robots").str()), std::string::npos) << text.body;
        EXPECT_EQ(text.button, translate("crawl.open_robots").str());
      }
    }
  }
  set_current_locale("en");
}

}  // namespace
}  // namespace quarnel::app::screens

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
    panel.outlinks_total = 1481;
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

}  // namespace
}  // namespace quarnel::app::screens

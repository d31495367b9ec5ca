// Figures with decimals that the screens write themselves (shares, speed
// buckets, sizes, priorities) take the interface language's decimal mark, as
// the counts and byte sizes beside them do.
#include <gtest/gtest.h>

#include <functional>

#include "app/backend/service/site_structure.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/ai_pages/cards_columns.h"
#include "app/screens/crawl/right/findings_panel.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/download/download_glance.h"

namespace quarnel::app::screens {
namespace {

TEST(LocalisedFigures, DecimalsFollowTheLanguage) {
  register_translations();
  const std::string previous = current_locale();
  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::string en, de;
  };
  const Case cases[] = {
      {"finding share", [] { return share_text(578, 578.0); }, "100.0%", "100,0%"},
      {"small finding share", [] { return share_text(1, 5000.0); }, "<0.1%", "<0,1%"},
      {"bot error share", [] { return error_share_text(1, 8); }, "12.5%", "12,5%"},
      {"speed bucket", [] { return duration_label(1500); }, "1.5s", "1,5s"},
      {"download size", [] { return size_text(1536); }, "1.5 KB", "1,5 KB"},
      {"card priority", [] { return ai_pages::priority_text(0.25); }, "0.25", "0,25"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_current_locale("en"));
    EXPECT_EQ(c.text(), c.en) << c.what;
    ASSERT_TRUE(set_current_locale("de"));
    EXPECT_EQ(c.text(), c.de) << c.what;
  }
  set_current_locale(previous);
}

}  // namespace
}  // namespace quarnel::app::screens

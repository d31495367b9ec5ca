/*
 * Checks the shown details against literal strings in English, German and Japanese, first through
 * finding_detail_text and then through the rows that url_finding_lines builds. The current locale
 * is state shared with other code, so the test notes it before the first switch and puts it back
 * at the end.
 */
#include "app/screens/crawl/detail/finding_detail_text.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/detail/url_findings_rows.h"
#include "core/records/page_cut.h"

namespace quarnel::app::screens {
namespace {

// The analysis's English details read in the window's language; a value of
// the page's own (a header, a language tag) stays as it is.
TEST(FindingDetailText, KnownFormsReadInTheWindowsLanguage) {
  register_translations();
  const std::string previous = current_locale();
  struct Case {
    const char* locale;
    const char* id;
    std::string detail;
    std::string shown;
  };
  // Sizes count in units of 1024: 184320 / 1024 is 180.0, and 3201833 / 1048576 is about 3.05,
  // shown as 3,1 in German. The "1 characters" rows show that the number picks the plural form,
  // not the wording of the detail. The last three rows fit no known shape and pass through.
  const Case cases[] = {
      {"en", "images.over_size", "184320 bytes", "180.0 KB"},
      {"de", "images.over_size", "184320 bytes", "180,0 KB"},
      {"de", "page_titles.over_60_characters", "1 characters", "1 Zeichen"},
      {"en", "page_titles.over_60_characters", "1 characters", "1 character"},
      {"ja", "page_titles.over_60_characters", "1234 characters", "1,234 文字"},
      {"de", "security.missing_hsts", "missing", "fehlt"},
      {"ja", "security.missing_hsts", "missing", "なし"},
      {"de", "content.near_duplicates", "93% similar to https://shop.example/b", "zu 93 % ähnlich wie https://shop.example/b"},
      {"ja", "content.near_duplicates", "93% similar to https://shop.example/b", "https://shop.example/b と 93% 類似"},
      {"de", "validation.page_cut", core::body_announced_message(3201833, 2621440),
       "Der Server kündigte 3,1 MB an; gelesen bis zur Grenze von 2,5 MB"},
      {"ja", "validation.page_cut", core::body_cut_message(2621440), "上限 2.5 MB を超えたため、上限まで読み込みました"},
      {"de", "security.unsafe_csp", "unsafe: script-src *", "unsafe: script-src *"},
      {"de", "hreflang.invalid", "de-XX-123", "de-XX-123"},
      {"de", "response_codes.slow_response", "1500 ms", "1500 ms"},
  };
  for (const Case& c : cases) {
    // Stops the test if the switch fails, since each comparison after it would be made in the
    // wrong language.
    ASSERT_TRUE(set_current_locale(c.locale));
    EXPECT_EQ(finding_detail_text(c.id, c.detail), c.shown) << c.locale << " " << c.id;
  }
  // The detail pane's rows show it so.
  ASSERT_TRUE(set_current_locale("de"));
  // 4096 / 1024 gives the 4,0 KB expected below.
  const auto lines = url_finding_lines({{"validation.page_cut", core::body_cut_message(4096)}}, "", 0, false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].detail, "Größer als die Grenze von 4,0 KB; gelesen bis zur Grenze");
  set_current_locale(previous);
}

}  // namespace
}  // namespace quarnel::app::screens

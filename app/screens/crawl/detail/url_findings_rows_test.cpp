#include "app/screens/crawl/detail/url_findings_rows.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::screens {
namespace {

TEST(UrlFindingLines, PrefixCategoriesAndWhatGetsARow) {
  register_translations();
  set_current_locale("en");
  const std::vector<UrlFindingRef> findings = {
      {"h1.missing", std::nullopt},
      {"page_titles.missing", std::string("")},
      {"internal.all", std::nullopt},  // a catalogue filter that is no finding: no row
      {"made.up", std::string("value 7")},
      {"plugin.seo.rule", std::nullopt},
  };
  const auto h1 = url_finding_lines(findings, "h1.", 0, true);
  ASSERT_EQ(h1.size(), 1u);
  EXPECT_EQ(h1[0].id, "h1.missing");
  EXPECT_TRUE(h1[0].kind && h1[0].kind_text && h1[0].acceptable);
  EXPECT_FALSE(h1[0].category);

  const auto all = url_finding_lines(findings, "", 1, true);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].category, "H1");
  EXPECT_EQ(all[1].category, "Titles");
  EXPECT_TRUE(all[1].detail.empty());
  // Unknown ids: the id as name, no dot, no kind, no accept, no category.
  EXPECT_EQ(all[2].name, "made.up");
  EXPECT_FALSE(all[2].kind || all[2].kind_text || all[2].acceptable || all[2].category);
  EXPECT_EQ(all[2].detail, "value 7");
  EXPECT_EQ(all[3].category, "Plugins");
  EXPECT_FALSE(all[3].kind || all[3].acceptable);
  // Without an accept target no row offers the button.
  for (const UrlFindingLine& line : url_finding_lines(findings, "", 0, false)) EXPECT_FALSE(line.acceptable);
}

}  // namespace
}  // namespace quarnel::app::screens

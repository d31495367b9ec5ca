#include "app/screens/compare/change_list.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::screens {
namespace {

class ChangeList : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

TEST_F(ChangeList, ChangeKindsReadAsTheirLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"status_code_changed", "Status code changed"},
      {"structured_data_changed", "Structured data changed"},
      {"title_changed", "Title changed"},
      {"canonical_changed", "canonical changed"},
      {"Title_changed", "Title changed"},
      {"", ""},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(change_kind_label(key), label) << key;
  EXPECT_EQ(change_kind_labels("title_changed,,h1_changed"),
            (std::vector<std::string>{"Title changed", "", "H1 changed"}));
}

TEST_F(ChangeList, NewAndRemovedMatchExactlyEverythingElseIsAChange) {
  const struct {
    const char* what;
    const char* text;
    ChangeColour colour;
  } cases[] = {
      {"New", "New", ChangeColour::info},
      {"Removed", "Removed", ChangeColour::danger},
      {"new", "new", ChangeColour::warning},
      {"Removed ", "Removed ", ChangeColour::warning},
      {"title_changed,word_count_changed", "Title changed, Word count changed",
       ChangeColour::warning},
      {"a,,b", "a, , b", ChangeColour::warning},
  };
  for (const auto& c : cases) {
    const ChangeLook look = change_look(c.what);
    EXPECT_EQ(look.text, c.text) << c.what;
    EXPECT_EQ(look.colour, c.colour) << c.what;
  }
}

TEST_F(ChangeList, PickerLabelsDropTrailingSlashes) {
  StoredCrawlRow a;
  a.start_url = "https://outdoor.example///";
  a.created_text = "2026-11-06 09:12";
  StoredCrawlRow b;
  b.start_url = "https://outdoor.example/blog";
  b.created_text = "2026-11-04 17:40";
  EXPECT_EQ(crawl_picker_labels({a, b}),
            (std::vector<std::string>{"https://outdoor.example  ·  2026-11-06 09:12",
                                      "https://outdoor.example/blog  ·  2026-11-04 17:40"}));
}

TEST_F(ChangeList, StripsHeadingAndTruncationNote) {
  CrawlComparison c;
  c.baseline_urls = 4800;
  c.current_urls = 4511;
  c.new_urls = 2;
  c.removed_urls = 0;
  const auto first = compare_strip(c, 0);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[2].colour, ChangeColour::info);
  EXPECT_EQ(first[3].colour, ChangeColour::danger);
  EXPECT_EQ(compare_strip(c, 1).size(), 3u);  // no findings cards without findings
  c.issues_new = 1;
  EXPECT_EQ(compare_strip(c, 1).size(), 5u);

  c.rows.assign(250, ComparisonRow{"https://outdoor.example/p", "title_changed", {}});
  c.total_changes = 250;
  EXPECT_EQ(changes_heading(c), "Changes (250)");
  EXPECT_EQ(truncation_note(c), "");
  c.rows.resize(500);
  c.total_changes = 812;
  EXPECT_EQ(changes_heading(c), "Changes (812)");
  EXPECT_EQ(truncation_note(c), "Showing first 500 of 812 rows");
  c.total_changes = 1812;
  EXPECT_EQ(truncation_note(c), "Showing first 500 of 1,812 rows");
}

}  // namespace
}  // namespace quarnel::app::screens

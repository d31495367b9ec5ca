#include "app/screens/compare/change_list.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "service/schedules/schedule.h"

namespace quarnel::app::screens {
namespace {

using crawler::CrawlState;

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

// The indexability is worded in the window's language; a page's own text
// that happens to read "NonIndexable" (a title) stays as it is.
TEST_F(ChangeList, AnIndexabilityChangeReadsInTheWindowsLanguage) {
  ComparisonRow row;
  row.url = "https://shop.test/";
  row.change = "indexability_changed,title_changed";
  row.values = {{"indexability_changed", "Indexable", "NonIndexable"}, {"title_changed", "Indexable", "NonIndexable"}};
  set_current_locale("de");
  const std::string details = change_details(row);
  EXPECT_NE(details.find("Indexierbar"), std::string::npos) << details;
  EXPECT_NE(details.find("Nicht indexierbar"), std::string::npos) << details;
  EXPECT_NE(details.find("Indexable"), std::string::npos) << "the title's own text: " << details;
  EXPECT_EQ(details.find("NonIndexable", 0), details.rfind("NonIndexable")) << details;
  set_current_locale("en");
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
            (std::vector<std::string>{"https://outdoor.example  ·  11/6/2026 9:12 AM",
                                      "https://outdoor.example/blog  ·  11/4/2026 5:40 PM"}));
}

// Two crawls of one site in one minute read apart: by the second each
// began, then by their names, then by their files; the others keep their
// minute.
TEST_F(ChangeList, PickerLabelsTellCrawlsOfOneMinuteApart) {
  const auto crawl = [](std::string name, std::string file, std::int64_t second) {
    StoredCrawlRow row;
    row.start_url = "https://outdoor.example/";
    row.created_text = service::format_local_minutes(core::Timestamp{std::chrono::seconds(second)});
    row.name = std::move(name);
    row.path_text = "/data/crawls/" + file + ".quarnel";
    row.state = CrawlState::finished;
    service::ToldState told;
    told.outcome = service::CrawlOutcome::finished;
    told.created = core::Timestamp{std::chrono::seconds(second)};
    row.told = told;
    return row;
  };
  // 2026-11-06T09:12:05Z and a few seconds on; another minute for the third.
  constexpr std::int64_t kAt = 1794388325;
  struct Case {
    const char* name;
    std::vector<StoredCrawlRow> rows;
  };
  const Case cases[] = {
      {"seconds apart", {crawl("shop", "a1", kAt), crawl("shop", "a2", kAt + 7), crawl("shop", "a3", kAt + 120)}},
      {"one second, two names", {crawl("shop", "b1", kAt), crawl("shop (2)", "b2", kAt)}},
      {"one second, one name", {crawl("shop", "c1", kAt), crawl("shop", "c2", kAt)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> labels = crawl_picker_labels(c.rows);
    ASSERT_EQ(labels.size(), c.rows.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
      for (std::size_t j = i + 1; j < labels.size(); ++j) EXPECT_NE(labels[i], labels[j]) << labels[i];
    }
  }
  // A crawl alone in its minute reads as before.
  const std::vector<std::string> labels = crawl_picker_labels(cases[0].rows);
  EXPECT_EQ(labels[2], crawl_picker_labels({cases[0].rows[2]})[0]);
  EXPECT_NE(labels[0], crawl_picker_labels({cases[0].rows[0]})[0]) << "the second tells it apart";
}

// A crawl that did not run to its end says so in the picker: its figures
// are partial. A finished one, and one never started, say nothing more.
TEST_F(ChangeList, PickerLabelsMarkCrawlsThatDidNotRunToTheirEnd) {
  const struct {
    CrawlState state;
    bool stopped;
    bool start_problem;
    const char* mark;  // nullptr: none
  } cases[] = {
      {CrawlState::finished, false, false, nullptr},
      {CrawlState::idle, false, false, nullptr},
      {CrawlState::running, false, false, "Running"},
      {CrawlState::paused, false, false, "Paused"},
      {CrawlState::paused, true, false, "Stopped"},
      {CrawlState::analysing, false, false, "Analysing"},
      {CrawlState::failed, false, false, "Failed"},
      {CrawlState::finished, false, true, "Failed"},  // it reached no page
  };
  for (const auto& c : cases) {
    StoredCrawlRow row;
    row.start_url = "https://outdoor.example/";
    row.created_text = "2026-11-06 09:12";
    row.state = c.state;
    row.stopped = c.stopped;
    if (c.start_problem) row.start_problem = core::StartProblem{};
    const std::string expected =
        std::string("https://outdoor.example  \u00b7  11/6/2026 9:12 AM") + (c.mark ? std::string("  \u00b7  ") + c.mark : "");
    EXPECT_EQ(crawl_picker_labels({row}), std::vector<std::string>{expected}) << int(c.state) << c.stopped;
  }
}

// What an unfinished crawl of the pair has not computed is no figure: no
// count of the side it could not know, no findings, and a note that says why.
TEST_F(ChangeList, AnUnfinishedCrawlsMissingFiguresAreNotShown) {
  CrawlComparison c;
  c.baseline_urls = 4800;
  c.current_urls = 312;
  EXPECT_EQ(partial_note(c), "");
  c.current_unfinished = true;
  EXPECT_EQ(partial_note(c), translate("compare.partial.current").str());
  auto strip = compare_strip(c, 0);
  EXPECT_EQ(strip[2].value, std::optional<std::uint64_t>(0));  // new: the finished baseline has them all
  EXPECT_EQ(strip[3].value, std::nullopt);                     // removed: not reached yet, or gone
  c.current_unfinished = false;
  c.baseline_unfinished = true;
  EXPECT_EQ(partial_note(c), translate("compare.partial.baseline").str());
  strip = compare_strip(c, 0);
  EXPECT_EQ(strip[2].value, std::nullopt);
  EXPECT_EQ(strip[3].value, std::optional<std::uint64_t>(0));
  c.current_unfinished = true;
  EXPECT_EQ(partial_note(c), translate("compare.partial.both").str());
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

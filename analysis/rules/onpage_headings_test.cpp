/*
 * Checks the findings for titles, meta descriptions, meta keywords and H1 and H2 headings, mostly
 * at the exact edges of their limits. Each test starts from `tidy_page`, which raises nothing
 * under the prefixes tested, and each row changes it and lists the findings expected. Length and
 * pixel width are separate limits on the same text, so the sample strings mix narrow and wide
 * letters, often through `letters`, to cross one limit while staying inside the other.
 */
#include "analysis/rules/rule_cases.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

// `n` copies of each letter, in order: texts of an exact width.
std::string letters(std::initializer_list<std::pair<char, int>> runs) {
  std::string out;
  // The counts must not be negative: the cast would turn -1 into the largest size and `append`
  // would throw. {{'a', 6}, {'C', 37}} gives 43 characters.
  for (const auto& [c, n] : runs) out.append(static_cast<std::size_t>(n), c);
  return out;
}

// A title and a description inside every limit, one H1 and one H2.
core::PageRecord tidy_page() {
  core::PageRecord page = testing::html_page();
  // 40 characters, inside the 25 to 65 allowed, and different from the H1 so that
  // `page_titles.same_as_h1` stays quiet. A change to this text has to keep both.
  page.data->titles = {"Blue widgets for every workshop and home"};
  // 80 characters, between the limits of 60 and 160.
  page.data->meta_descriptions = {
      "Our blue widgets come in twelve sizes and ship within two days to every address."};
  page.data->meta_keywords = {"widgets"};
  page.data->h1 = {"Blue widgets"};
  page.data->h2 = {"Sizes"};
  return page;
}

TEST(TitleRules, LengthsWidthsAndPlacement) {
  // The letters are chosen to keep one limit out of the way of the other. 66 narrow "i" are too
  // many characters but not too wide, while 32 "W" are an allowed length but 32 * 18.88 = 604.16
  // px wide, over the 600 allowed. The rows at 219 and 220 px do the same for the lower limit,
  // with 33 characters each.
  const std::vector<RuleCase> cases = {
      {"tidy", nullptr, {}},
      {"no title", [](auto& p, auto&) { p.data->titles = {}; }, {{"page_titles.missing", {}}}},
      {"blank titles", [](auto& p, auto&) { p.data->titles = {" ", ""}; },
       {{"page_titles.missing", {}}, {"page_titles.multiple", "2 titles"}}},
      {"an empty title, then Shop", [](auto& p, auto&) { p.data->titles = {"", " Shop "}; },
       {{"page_titles.below_chars", "4 characters"},
        {"page_titles.below_pixels", "47 px"},
        {"page_titles.multiple", "2 titles"}}},
      {"exactly 65 characters", [](auto& p, auto&) { p.data->titles = {std::string(65, 'i')}; }, {}},
      {"66 characters", [](auto& p, auto&) { p.data->titles = {std::string(66, 'i')}; },
       {{"page_titles.over_chars", "66 characters"}}},
      {"wider than the limit", [](auto& p, auto&) { p.data->titles = {std::string(32, 'W')}; },
       {{"page_titles.over_pixels", "604 px"}}},
      {"a width equal to the limit", [](auto& p, auto&) {
         // Has 32 characters, so the width alone is put to the test.
         p.data->titles = {std::string(30, 'W') + "mm"};  // 30*18.88 + 2*16.66 = 599.72
       },
       {}},
      {"exactly 25 characters", [](auto& p, auto&) { p.data->titles = {std::string(25, 'a')}; }, {}},
      {"24 characters", [](auto& p, auto&) { p.data->titles = {std::string(24, 'a')}; },
       {{"page_titles.below_chars", "24 characters"}}},
      {"exactly 600 px", [](auto& p, auto&) { p.data->titles = {letters({{'W', 20}, {'a', 20}})}; }, {}},
      {"601 px", [](auto& p, auto&) { p.data->titles = {letters({{'a', 6}, {'C', 37}})}; },
       {{"page_titles.over_pixels", "601 px"}}},
      {"exactly 220 px", [](auto& p, auto&) { p.data->titles = {letters({{'a', 11}, {'i', 22}})}; }, {}},
      {"219 px", [](auto& p, auto&) { p.data->titles = {letters({{'x', 8}, {'t', 25}})}; },
       {{"page_titles.below_pixels", "219 px"}}},
      {"same as the H1 but for spacing",
       [](auto& p, auto&) {
         // The extra spaces sit at different places in the title and in the H1, so both texts need
         // their spacing evened out before they can match. The empty first H1 must be skipped.
         // Case still counts, as the next row shows.
         p.data->titles = {"  Blue   widgets for every workshop and home "};
         p.data->h1 = {"", "Blue widgets for every workshop  and home"};
       },
       {{"page_titles.same_as_h1", {}}}},
      {"the H1 differs in case",
       [](auto& p, auto&) { p.data->h1 = {"blue widgets for every workshop and home"}; }, {}},
      {"a title in the body",
       [](auto& p, auto&) { p.data->elements_outside_head = {"meta[name=description]", "title"}; },
       {{"page_titles.outside_head", {}}}},
  };
  // The prefix keeps the rows to title findings, so a row may change the H1 without listing what
  // the heading rules say about it.
  testing::expect_cases(cases, {"page_titles."}, tidy_page());
}

TEST(DescriptionRules, LengthsWidthsAndPlacement) {
  // The pairs of rows at 920 and 921 px and at 340 and 339 px pin the inclusive ends of the width
  // range. Their strings have between 60 and 160 characters, so no length finding joins in.
  const std::vector<RuleCase> cases = {
      {"tidy", nullptr, {}},
      {"none", [](auto& p, auto&) { p.data->meta_descriptions = {}; }, {{"meta_description.missing", {}}}},
      {"short and narrow", [](auto& p, auto&) { p.data->meta_descriptions = {"Widgets."}; },
       {{"meta_description.below_chars", "8 characters"}, {"meta_description.below_pixels", "51 px"}}},
      {"long and wide", [](auto& p, auto&) { p.data->meta_descriptions = {std::string(161, 'm')}; },
       {{"meta_description.over_chars", "161 characters"}, {"meta_description.over_pixels", "1743 px"}}},
      {"exactly 160 characters", [](auto& p, auto&) { p.data->meta_descriptions = {std::string(160, 'i')}; }, {}},
      {"exactly 60 characters", [](auto& p, auto&) { p.data->meta_descriptions = {std::string(60, 'm')}; }, {}},
      {"59 characters", [](auto& p, auto&) { p.data->meta_descriptions = {std::string(59, 'm')}; },
       {{"meta_description.below_chars", "59 characters"}}},
      {"920 px (919.997)",
       [](auto& p, auto&) { p.data->meta_descriptions = {letters({{'W', 4}, {'m', 54}, {'A', 33}})}; }, {}},
      {"921 px", [](auto& p, auto&) { p.data->meta_descriptions = {letters({{'W', 56}, {'r', 54}})}; },
       {{"meta_description.over_pixels", "921 px"}}},
      {"340 px (340.002)", [](auto& p, auto&) { p.data->meta_descriptions = {letters({{'x', 27}, {'r', 38}})}; },
       {}},
      {"339 px", [](auto& p, auto&) { p.data->meta_descriptions = {letters({{'A', 2}, {'t', 89}})}; },
       {{"meta_description.below_pixels", "339 px"}}},
      {"two, one blank",
       [](auto& p, auto&) { p.data->meta_descriptions.push_back(" "); },
       {{"meta_description.multiple", "2 descriptions"}}},
      {"in the body",
       [](auto& p, auto&) { p.data->elements_outside_head = {"meta[name=description]"}; },
       {{"meta_description.outside_head", {}}}},
  };
  // The row with a misplaced description expects no title finding; the title test has the row
  // where both descriptors are listed.
  testing::expect_cases(cases, {"meta_description."}, tidy_page());
}

// Blank tags count as tags but not as keywords, which is why two of them are both missing and
// multiple.
TEST(KeywordsRules, MissingIsRaisedForItsFilter) {
  const std::vector<RuleCase> cases = {
      {"one", nullptr, {}},
      {"none", [](auto& p, auto&) { p.data->meta_keywords = {}; }, {{"meta_keywords.missing", {}}}},
      {"two blank", [](auto& p, auto&) { p.data->meta_keywords = {"", " "}; },
       {{"meta_keywords.missing", {}}, {"meta_keywords.multiple", "2 tags"}}},
  };
  testing::expect_cases(cases, {"meta_keywords."}, tidy_page());
}

TEST(HeadingRules, H1AndH2) {
  // Rows that change only the H1 keep the H2 of the tidy page, and the other way round, so the
  // level left alone adds nothing to the expected findings.
  const std::vector<RuleCase> cases = {
      {"tidy", nullptr, {}},
      {"three H1s, one non-blank", [](auto& p, auto&) { p.data->h1 = {"", "A", " "}; }, {}},
      {"two non-blank and one blank H1", [](auto& p, auto&) { p.data->h1 = {"A", "", "B"}; },
       {{"h1.multiple", "3 H1s"}}},
      {"two long H1s give one finding",
       [](auto& p, auto&) { p.data->h1 = {std::string(66, 'a'), std::string(70, 'b')}; },
       {{"h1.over_chars", {}}, {"h1.multiple", "2 H1s"}}},
      {"two H2s and no H1",
       [](auto& p, auto&) {
         // Removing the H1 while H2s remain touches both levels: the H1 is missing and the H2s
         // have nothing above them.
         p.data->h1 = {};
         p.data->h2 = {"A", "B"};
       },
       {{"h1.missing", {}}, {"h2.multiple", "2 H2s"}, {"h2.non_sequential", {}}}},
      {"neither H1 nor H2",
       [](auto& p, auto&) {
         // With no H2 left, `h2.non_sequential` has nothing to report, so just the two missing
         // findings remain.
         p.data->h1 = {};
         p.data->h2 = {};
       },
       {{"h1.missing", {}}, {"h2.missing", {}}}},
      // The headings of a cut page may lie behind the cut.
      {"neither, on a page cut at its size",
       [](auto& p, auto&) {
         p.data->h1 = {};
         p.data->h2 = {};
         // The row differs from the one before by this marker alone, and it must silence both
         // missing findings.
         p.data->size_cut_at = 15000;
       },
       {}},
      {"neither, on a page cut at the nesting limit",
       [](auto& p, auto&) {
         p.data->h1 = {};
         p.data->h2 = {};
         // The nesting marker has to work without the size marker being set.
         p.data->nesting_cut_at = 15000;
       },
       {}},
      {"a long H2", [](auto& p, auto&) { p.data->h2 = {" " + std::string(91, 'x') + " "}; },
       {{"h2.over_chars", {}}}},
      {"an H2 of exactly the limit", [](auto& p, auto&) { p.data->h2 = {std::string(90, 'x')}; }, {}},
  };
  // Both levels are compared together because dropping the H1 changes the findings of the H2 rules
  // too.
  testing::expect_cases(cases, {"h1.", "h2."}, tidy_page());
}

}  // namespace
}  // namespace quarnel::analysis

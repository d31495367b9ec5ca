#include <gtest/gtest.h>

#include "service/cards/card_service_fixture.h"
#include "service/cards/grading.h"

namespace quarnel::service {
namespace {

using analysis::cards::testing::card_page;
using analysis::cards::testing::stored_property;
using core::Recommendation;
using store::Outcome;

// Gives each quote a reason of its own with filler text, so the number of quotes is the number of
// reasons.
Recommendation product(std::string url, std::vector<std::string> quotes = {}) {
  Recommendation r;
  r.url = std::move(url);
  for (auto& q : quotes) r.reasons.push_back({"because", std::move(q)});
  return r;
}

TEST(CardGrading, Outcomes) {
  store::Scenario s;
  s.expected = {"/a", "/b"};
  s.must_not = {"/x"};
  // Has no expected URL, so the right answer is an empty ranking, and naming "/c" fails.
  store::Scenario nothing_fits;
  nothing_fits.must_not = {"/x"};
  // An expected product passes in first place and is partial further down. An excluded one fails
  // the answer wherever it stands, even behind a correct first place. URLs are compared exactly:
  // "/a/" is not "/a".
  const struct {
    const store::Scenario* scenario;
    std::vector<std::string> ranking;
    Outcome outcome;
  } cases[] = {
      {&s, {"/a"}, Outcome::passed},
      {&s, {"/a", "/c", "/x"}, Outcome::failed},
      {&s, {"/c", "/d", "/b"}, Outcome::partial},
      {&s, {"/c", "/a"}, Outcome::partial},
      {&s, {"/c", "/d"}, Outcome::failed},
      {&s, {"/a/"}, Outcome::failed},
      {&s, {}, Outcome::failed},
      {&nothing_fits, {}, Outcome::passed},
      {&nothing_fits, {"/c"}, Outcome::failed},
  };
  for (const auto& c : cases) {
    std::vector<Recommendation> ranking;
    for (const auto& u : c.ranking) ranking.push_back(product(u));
    EXPECT_EQ(grade_answer(*c.scenario, ranking, [](auto&, auto&) { return true; }).outcome, c.outcome)
        << c.ranking.size();
  }
  // The share is taken over the quotes of all products together: y n, y y and y n make four found
  // out of six.
  const std::vector<Recommendation> six = {product("/a", {"y", "n"}), product("/b", {"y", "y"}), product("/c", {"y", "n"})};
  EXPECT_DOUBLE_EQ(grade_answer(s, six, [](auto&, const std::string& q) { return q == "y"; }).grounded, 4.0 / 6.0);
  // With no quotes there is nothing to divide by, and the share is 0.0.
  EXPECT_EQ(grade_answer(s, {product("/a")}, [](auto&, auto&) { return true; }).grounded, 0.0);
}

// Sets up a crawl with one product page, an active scenario that expects it, and a draft.
class CardTestRuns : public testing::CardService {
 protected:
  void SetUp() override {
    // The text has curly quotes and a no-break space, so a quote typed with plain characters
    // matches only if both sides are folded.
    crawl = crawl_of("shop", {card_page({.url = kShoe,
                                          .json_ld = {R"({"@type":"Product","name":"Trail Shoe","sku":"TS-1"})"},
                                          .text = "The \u201cTrail Shoe\u201d\u00a0grips on wet rock."})});
    store::CrawlFileAccess access(crawl->file);
    // The property is only proposed, not yet part of the published card, so quoting "mesh" must
    // not count.
    ASSERT_TRUE(store::upsert_card_properties(
        access, {stored_property(kShoe, "material", "mesh", "grips on wet rock", core::PropertyStatus::proposed)}));
    ScenarioInput in;
    in.name = "Wet trails";
    in.need = "shoes for wet trails";
    in.expected = {kShoe};
    auto active = run(service.save_scenario(crawl->id, in));
    ASSERT_TRUE(active);
    scenario = active->id;
    in.name = "Draft";
    in.draft = true;
    // The input still has a blank id, so this save makes a second scenario and doesn't replace the
    // active one.
    draft = run(service.save_scenario(crawl->id, in))->id;
  }
  // An empty id stands for the active scenario.
  ServiceResult<void> submit(std::string label, std::vector<Recommendation> ranking,
                             std::vector<std::string> missing = {}, std::string id = "") {
    return run(service.submit_recommendation(crawl->id, id.empty() ? scenario : id, std::move(label),
                                             std::move(ranking), std::move(missing)));
  }
  const std::string kShoe = "https://shop.example/p/shoe";
  std::shared_ptr<OpenCrawl> crawl;
  std::string scenario, draft;
};

TEST_F(CardTestRuns, SubmissionsAreGradedAndKeptPerLabel) {
  // Quotes from the published card or the page text, folded as the page is.
  ASSERT_TRUE(submit("  ", {product(kShoe, {"\"trail shoe\" grips", "TS-1\njson_ld[0].sku", "mesh", "  "}),
                            product("https://shop.example/none", {"grips"})},
                     {"weight"}));
  auto runs = run(service.list_test_runs(crawl->id));
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 1u);
  // The blank label was replaced, so the later submission labelled "Run" lands in this same run.
  EXPECT_EQ((*runs)[0].label, "Run");
  EXPECT_EQ((*runs)[0].id.size(), 36u);
  EXPECT_EQ((*runs)[0].started_at, testing::card_time(testing::kCardNow));
  ASSERT_EQ((*runs)[0].answers.size(), 1u);
  const auto& answer = (*runs)[0].answers[0];
  EXPECT_EQ(answer.scenario_name, "Wet trails");
  EXPECT_EQ(answer.scored.outcome, Outcome::passed);
  // Two of five quotes are found: the plain-typed page text, and the sku with its evidence. "mesh"
  // is only proposed, the blank quote doesn't count, and "grips" belongs to a URL without a page,
  // although the shoe's page has the word.
  EXPECT_DOUBLE_EQ(answer.scored.grounded, 2.0 / 5.0);
  EXPECT_EQ(answer.answer.missing, std::vector<std::string>{"weight"});
  EXPECT_EQ(answer.answer.ranking.size(), 2u);

  // The same label and scenario again: one answer, the second.
  ASSERT_TRUE(submit("Run", {}));
  runs = run(service.list_test_runs(crawl->id));
  ASSERT_EQ(runs->size(), 1u);
  ASSERT_EQ((*runs)[0].answers.size(), 1u);
  // An empty ranking fails here because the scenario expects a product.
  EXPECT_EQ((*runs)[0].answers[0].scored.outcome, Outcome::failed);
  EXPECT_EQ((*runs)[0].answers[0].scored.grounded, 0.0);
  // The label has 102 characters as given and 100 once trimmed, so it is accepted and opens a
  // second run.
  ASSERT_TRUE(submit(" " + std::string(100, 'L') + " ", {}));
  EXPECT_EQ(run(service.list_test_runs(crawl->id))->size(), 2u);
}

TEST_F(CardTestRuns, RefusalsInOrder) {
  const std::vector<Recommendation> four(4, product(kShoe));
  Recommendation many = product(kShoe, std::vector<std::string>(21, "q"));
  Recommendation long_quote = product(kShoe, {std::string(501, 'q')});
  // Several cases break more than one rule, and the message shows which is checked first. The
  // first has a label that is too long, an unknown scenario and four products, and the label is
  // reported.
  const struct {
    std::string label;
    std::string id;
    std::vector<Recommendation> ranking;
    std::vector<std::string> missing;
    std::string message;
  } cases[] = {
      {std::string(101, 'l'), "nope", four, {}, "the run label is longer than 100 characters"},
      {"L", "nope", four, {}, "unknown scenario"},
      {"L", "draft", four, {}, "this scenario is still a draft: the user must review and activate it first"},
      {"L", "", four, {}, "at most three products per answer"},
      {"L", "", {}, std::vector<std::string>(21, "m"), "at most 20 missing-information entries per answer"},
      {"L", "", {many}, {}, "at most 20 reasons per product"},
      {"L", "", {long_quote}, {}, "a reason or its quote is longer than 500 characters"},
  };
  for (const auto& c : cases) {
    // "draft" in the table stands for the id made in SetUp, which isn't known when the case is
    // written; "nope" is passed on as it is.
    auto refused = submit(c.label, c.ranking, c.missing, c.id == "draft" ? draft : c.id);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message, c.message);
  }
  // None of the refused submissions may leave a run behind.
  EXPECT_TRUE(run(service.list_test_runs(crawl->id))->empty());
}

TEST_F(CardTestRuns, AtMostAHundredRuns) {
  testing::save_numbered_runs(crawl->file, 100);
  auto refused = submit("new", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "this crawl already has 100 test runs: use a new crawl or fewer labels");
  // Succeeds with the crawl already full, which is possible only because a run with this label
  // exists and no new one is needed.
  EXPECT_TRUE(submit("L7", {}));
}

}  // namespace
}  // namespace quarnel::service

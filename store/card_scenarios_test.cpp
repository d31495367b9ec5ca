/*
 * Saves scenarios and runs into a test database, reads them back and checks what survives the
 * trip. Raw SQL then damages stored cells or blocks a delete, to show that unreadable lists become
 * empty and that a failed delete changes nothing. Each test builds its own database and access,
 * and its steps depend on the rows left by the steps before.
 */
#include "store/card_scenarios.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

DateTime ms(std::int64_t v) {
  return DateTime(std::chrono::milliseconds(v));
}

// Fills in what the store is expected to drop or rewrite: the inner scenario_id "ignored" must
// come back as the outer id, and the detail "dropped" must not come back. The quotation marks in
// the reason test the JSON escaping.
RunAnswer answer(std::string id, std::string name, Outcome outcome) {
  RunAnswer a;
  a.scenario_id = id;
  a.scenario_name = std::move(name);
  a.answer.scenario_id = "ignored";
  a.answer.ranking = {{"https://s/p", {{"fits", "\"red\" shoe"}}}};
  a.answer.missing = {"size"};
  a.scored = {outcome, 0.5, {"dropped"}};
  return a;
}

TEST(CardScenarios, SaveListAndReplace) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  const DateTime before = now_utc();
  ASSERT_TRUE(
      save_scenario(crawl, {"s1", "apple", "need", {"https://s/p"}, {}, "/shop/", false, {}}));
  ASSERT_TRUE(save_scenario(crawl, {"s2", "Zebra", "n", {}, {"https://s/x"}, {}, true, ms(42)}));
  // Same id, other values: the list must still hold two scenarios, and the empty must_not shows
  // that nothing of the first s2 is merged in.
  ASSERT_TRUE(save_scenario(crawl, {"s2", "Zed", "n2", {}, {}, {}, true, ms(43)}));
  auto list = scenarios(crawl);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0], (Scenario{"s2", "Zed", "n2", {}, {}, {}, true, ms(43)}));
  EXPECT_EQ((*list)[1].expected, std::vector<std::string>{"https://s/p"});
  // s1 was saved without a time, so the store filled one in.
  EXPECT_GE(*(*list)[1].updated_at, before);

  // Valid JSON of the wrong shape, an object in place of an array, reads as an empty list; a line
  // break after a proper array does no harm.
  db.exec("UPDATE card_scenarios SET expected='{\"a\":1}' WHERE id='s1'");
  db.exec("UPDATE card_scenarios SET must_not='[\"https://s/y\"]\n' WHERE id='s2'");
  list = scenarios(crawl);
  ASSERT_TRUE(list);
  EXPECT_TRUE((*list)[1].expected.empty());
  EXPECT_EQ((*list)[0].must_not, std::vector<std::string>{"https://s/y"});
}

TEST(CardScenarios, RunsKeepTheirAnswersAndDeletesReachEveryRun) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  ASSERT_TRUE(
      save_run(crawl, {"r1",
                       "first",
                       ms(1000),
                       {answer("s1", "b", Outcome::passed), answer("s2", "a", Outcome::partial)}}));
  // Both answers are for s1; the second must win, which leaves one answer with outcome passed.
  ASSERT_TRUE(
      save_run(crawl, {"r2",
                       "second",
                       ms(2000),
                       {answer("s1", "b", Outcome::failed), answer("s1", "b", Outcome::passed)}}));
  auto list = runs(crawl);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // r2 started at 2000 and r1 at 1000: the later start comes first.
  EXPECT_EQ((*list)[0].id, "r2");
  ASSERT_EQ((*list)[0].answers.size(), 1u);
  EXPECT_EQ((*list)[0].answers[0].scored.outcome, Outcome::passed);
  // r1 was saved with "b" before "a", yet "a" is read first, so the order of saving is not kept.
  const RunAnswer& read = (*list)[1].answers[0];
  EXPECT_EQ(read.scenario_name, "a");
  EXPECT_EQ(read.answer.scenario_id, "s2");
  EXPECT_TRUE(read.scored.details.empty());
  EXPECT_EQ(read.answer.ranking,
            (std::vector<Recommendation>{{"https://s/p", {{"fits", "\"red\" shoe"}}}}));
  // The comparison yields 1 when the stored text matches byte for byte, which pins the key order
  // and the escaping of the JSON.
  EXPECT_EQ(db.count("SELECT ranking='[{\"url\":\"https://s/p\",\"reasons\":[{\"text\":\"fits\","
                     "\"quote\":\"\\\"red\\\" shoe\"}]}]' FROM card_run_answers WHERE run_id='r1' "
                     "AND scenario_id='s2'"),
            1);

  db.exec(
      "UPDATE card_run_answers SET outcome='Passed', ranking='nope' WHERE run_id='r1' AND "
      "scenario_id='s1'");
  ASSERT_TRUE(delete_scenario(crawl, "s2"));
  // Deleting an id that is not stored is a success.
  ASSERT_TRUE(delete_scenario(crawl, "never"));
  list = runs(crawl);
  ASSERT_TRUE(list);
  ASSERT_EQ((*list)[1].answers.size(), 1u);
  EXPECT_EQ((*list)[1].answers[0].scored.outcome, Outcome::failed);
  EXPECT_TRUE((*list)[1].answers[0].answer.ranking.empty());
  ASSERT_TRUE(delete_scenario(crawl, "s1"));
  list = runs(crawl);
  ASSERT_TRUE(list);
  // Runs outlive their answers: both are still listed when nothing is left in them.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_TRUE((*list)[0].answers.empty());

  // A run without a start time is accepted and listed ahead of those from 1970.
  ASSERT_TRUE(save_run(crawl, {"r3", "third", std::nullopt, {}}));
  list = runs(crawl);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].id, "r3");
}

TEST(CardScenarios, AFailedDeleteKeepsTheScenario) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  ASSERT_TRUE(save_scenario(crawl, {"s1", "a", "n", {}, {}, {}, false, ms(1)}));
  ASSERT_TRUE(save_run(crawl, {"r1", "l", ms(1), {answer("s1", "a", Outcome::passed)}}));
  // The trigger aborts the delete of the answers, so the transaction must also bring back the
  // scenario row.
  db.exec(
      "CREATE TRIGGER keep BEFORE DELETE ON card_run_answers BEGIN SELECT RAISE(ABORT, 'no'); END");
  ASSERT_FALSE(delete_scenario(crawl, "s1"));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM card_scenarios"), 1);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM card_run_answers"), 1);
}

}  // namespace
}  // namespace quarnel::store

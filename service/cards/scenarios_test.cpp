/*
 * Tests the scenario rules, the service calls that store scenarios, and the CSV form. The rules
 * and the CSV reader are called directly, while the CardScenarios tests go through the service on
 * a crawl made by the fixture. The round trip joins the parts: save, export, read the file, import
 * it again, and compare the lists before and after.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "service/cards/card_service_fixture.h"
#include "service/cards/scenario_csv.h"
#include "service/cards/scenario_rules.h"

namespace quarnel::service {
namespace {

// The default text makes the input valid, so a case needs to spell out only what it breaks.
ScenarioInput need(std::string name, std::string text = "light shoes for wet trails") {
  ScenarioInput in;
  in.name = std::move(name);
  in.need = std::move(text);
  return in;
}

TEST(CardScenarioRules, ChecksInOrder) {
  std::string e200;
  for (int i = 0; i < 200; ++i) e200 += "\u00e9";
  const std::vector<std::string> fifty(50, "u"), fifty_one(51, "u");
  // Takes the input by value and returns the changed copy, so a case can be written as one
  // expression.
  auto with = [](ScenarioInput in, auto change) {
    change(in);
    return in;
  };
  // Where two rules are broken, the expected text shows which is checked first: with name and need
  // both empty, the name is reported. The scope of 501 spaces is refused for its length, although
  // a shorter blank scope would simply be dropped.
  const struct {
    ScenarioInput input;
    std::optional<std::string> problem;
  } cases[] = {
      {need("  "), "the scenario needs a name"},
      {need("", ""), "the scenario needs a name"},
      {need("N", " \n"), "the scenario needs the buyer's need"},
      {need(std::string(200, 'n')), std::nullopt},
      {need(e200), std::nullopt},
      {need(" " + std::string(200, 'n')), "the scenario name is longer than 200 characters"},
      {need("N", std::string(2001, 'x')), "the scenario need is longer than 2000 characters"},
      {with(need("N"), [&](ScenarioInput& i) { i.expected = fifty_one; }), "at most 50 expected and 50 excluded URLs per scenario"},
      {with(need("N"), [&](ScenarioInput& i) { i.must_not = fifty_one; }), "at most 50 expected and 50 excluded URLs per scenario"},
      {with(need("N"), [&](ScenarioInput& i) { i.expected = i.must_not = fifty; }), std::nullopt},
      {with(need("N"), [](ScenarioInput& i) { i.scope = std::string(501, ' '); }), "the scenario scope is longer than 500 characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(scenario_problem(c.input), c.problem) << c.input.name;
}

class CardScenarios : public testing::CardService {};

TEST_F(CardScenarios, SaveListAndDelete) {
  auto crawl = crawl_of("shop", {});
  ScenarioInput blank = need(" zeta ", " need ");
  blank.id = "   ";
  blank.scope = "  ";
  auto saved = run(service.save_scenario(crawl->id, blank));
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->id.size(), 36u);
  // A UUID's text is 8-4-4-4-12 digits with hyphens, so index 14 opens the third group, where the
  // version digit stands.
  EXPECT_EQ(saved->id[14], '4');
  EXPECT_EQ(saved->name, "zeta");
  EXPECT_EQ(saved->need, "need");
  EXPECT_FALSE(saved->scope);
  EXPECT_EQ(saved->updated_at, testing::card_time(testing::kCardNow));

  ScenarioInput own = need("Zulu");
  own.id = " a ";
  own.scope = " /products/ ";
  ASSERT_TRUE(run(service.save_scenario(crawl->id, own)));
  // The second save uses the same id " a " and must replace the first record, which is why two
  // scenarios are listed below and not three.
  own.need = "second content";
  ASSERT_TRUE(run(service.save_scenario(crawl->id, own)));
  auto listed = run(service.list_scenarios(crawl->id));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name, "Zulu");  // upper case sorts first
  EXPECT_EQ((*listed)[0].id, " a ");
  EXPECT_EQ((*listed)[0].need, "second content");
  EXPECT_EQ((*listed)[0].scope, " /products/ ");
  ASSERT_TRUE(run(service.delete_scenario(crawl->id, " a ")));
  // An unknown id is accepted and removes nothing: "zeta" is still there afterwards.
  ASSERT_TRUE(run(service.delete_scenario(crawl->id, "no such id")));
  EXPECT_EQ(run(service.list_scenarios(crawl->id))->size(), 1u);

  // Both the crawl and the name are wrong here. Getting the name's message proves that the input
  // is checked before the crawl is looked up.
  auto refused = run(service.save_scenario("not-open", need("")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the scenario needs a name");
}

TEST_F(CardScenarios, CsvRoundTripAndImportChecks) {
  auto crawl = crawl_of("shop", {});
  // Packs the hard cases for a CSV into two fields: a formula sign in front, a comma, double
  // quotes and a line break.
  ScenarioInput a = need("=SUM(A1), \"quoted\"", "-x need\nover two lines");
  a.expected = {"https://shop.example/p/1", "https://shop.example/p/2"};
  a.must_not = {"https://shop.example/p/3"};
  // This text already looks guarded. It has to get a second apostrophe in the file, or reading
  // would take off the user's own.
  a.scope = "'=already guarded";
  a.draft = true;
  ASSERT_TRUE(run(service.save_scenario(crawl->id, a)));
  ASSERT_TRUE(run(service.save_scenario(crawl->id, need("'plain apostrophe"))));
  const auto file = dir.path() / "scenarios.csv";
  auto written = run(service.export_scenarios(crawl->id, file));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, 2u);
  auto before = run(service.list_scenarios(crawl->id));
  // Reading with the fixture's own time gives updated_at the value the saved records have, so the
  // lists can be equal.
  auto read = read_scenario_csv(file, testing::card_time(testing::kCardNow));
  ASSERT_TRUE(read) << read.error().message;
  // The file carries the ids, so importing replaces the two records and adds none.
  ASSERT_TRUE(run(service.import_scenarios(crawl->id, *read)));
  auto after = run(service.list_scenarios(crawl->id));
  ASSERT_TRUE(before && after);
  EXPECT_EQ(*after, *before);
  const std::string text = testing::slurp(file);
  EXPECT_TRUE(text.starts_with("name,need,expected,must_not,scope,id,draft\n")) << text;
  EXPECT_NE(text.find("\"'=SUM(A1), \"\"quoted\"\"\",\"'-x need\nover two lines\","), std::string::npos) << text;
  EXPECT_NE(text.find(",''=already guarded,"), std::string::npos) << text;
}

TEST(CardScenarioCsv, ReadingRules) {
  quarnel::testing::TempDir dir("quarnel-scenario-csv");
  auto read = [&](const std::string& text) {
    dir.write("s.csv", text);
    return read_scenario_csv(dir.path() / "s.csv", testing::card_time(testing::kCardNow));
  };
  // The header leaves out id and draft, so ids are made and draft is false. Lists split at "|" as
  // well as ";", with blanks trimmed and empty entries dropped: "a | b; c ;;" gives a, b, c. The
  // line of commas is skipped.
  auto five = read(
      "name,need,expected,must_not,scope\n"
      " Hike , boots ,a | b; c ;;,,\n"
      ",,,,\n"
      "City,shoes,,x,/p/\n");
  ASSERT_TRUE(five) << five.error().message;
  ASSERT_EQ(five->size(), 2u);
  EXPECT_EQ((*five)[0].name, "Hike");
  EXPECT_EQ((*five)[0].expected, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE((*five)[0].scope);
  EXPECT_FALSE((*five)[0].draft);
  EXPECT_EQ((*five)[0].id.size(), 36u);
  EXPECT_EQ((*five)[1].scope, "/p/");

  // "TRUE", " draft " and "1" mark a draft; "yes" and "0" don't.
  auto drafts = read("name,need,expected,must_not,scope,id,draft\n"
                     "a,n,,,,,TRUE\nb,n,,,,, draft \nc,n,,,,,1\nd,n,,,,,yes\ne,n,,,,,0\n");
  ASSERT_TRUE(drafts);
  std::vector<bool> flags;
  for (const auto& s : *drafts) flags.push_back(s.draft);
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true, false, false}));

  auto wide = read("name,need,expected,must_not,scope\na,n,,,\nb,n,,,,x\n");
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().message, "csv: line 3 has 6 fields, the header has 5");
  // A line with a name but no need is an error, not a line to skip.
  auto no_need = read("name,need\nfine,n\nNamed only,\n");
  ASSERT_FALSE(no_need);
  EXPECT_EQ(no_need.error().message, "line 3: the scenario needs the buyer's need");
  auto missing = read_scenario_csv(dir.path() / "absent.csv", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("cannot read " + (dir.path() / "absent.csv").string() + ": "));
}

TEST(CardScenarioCsv, FormulaGuardRoundTrip) {
  // "'=1" has to gain an apostrophe, or it would read back as "=1". "'x" needs none, because no
  // formula sign follows its apostrophe.
  for (const char* text : {"=1", "'=1", "''=1", "'x", "-5", "-", "@a", "plain", "", "'"}) {
    EXPECT_EQ(unguard_scenario_field(guard_scenario_field(text)), text) << text;
  }
  EXPECT_EQ(guard_scenario_field("=1"), "'=1");
  EXPECT_EQ(guard_scenario_field("'x"), "'x");
}

}  // namespace
}  // namespace quarnel::service

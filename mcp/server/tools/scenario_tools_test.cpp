/*
 * Drives the three scenario tools through the fixture and then reads the stored state back through
 * the service, because the tools themselves do not show answer keys, drafts' details or grading.
 * Helpers save scenarios directly, as a user would, so that a test can set an answer key the tools
 * cannot. The tests cover listing and paging, drafts saved up to the first failure, and
 * recommendations from refusal to graded run. Many expected texts also fix the order of the
 * checks, since a case may break several rules and must report the first.
 */
#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"
#include "service/cards/card_service_fixture.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;
using testing::kNotFoundHint;
using testing::ToolSite;

// Arguments as the agent sends them; the default need lets a case vary the name alone.
json::Object scenario(std::string name, std::string need = "boots for wet trails") {
  return {{"name", std::move(name)}, {"need", std::move(need)}};
}

// Scenarios saved as the user would: with an answer key, active unless a draft.
std::string save(ToolSite& f, const std::string& crawl, std::string name, bool draft = false,
                 std::optional<std::string> scope = std::nullopt, std::vector<std::string> expected = {}) {
  service::ScenarioInput in;
  in.name = std::move(name);
  in.need = "a need";
  in.scope = std::move(scope);
  in.expected = std::move(expected);
  in.draft = draft;
  auto saved = f.run(f.service.save_scenario(crawl, in));
  EXPECT_TRUE(saved);
  // A failed save is reported above and gives an empty id, so the calling test goes on.
  return saved ? saved->id : "";
}

// The result is dereferenced unchecked, so the crawl must be open.
std::vector<service::CardScenario> scenarios_of(ToolSite& f, const std::string& crawl) {
  return *f.run(f.service.list_scenarios(crawl));
}

TEST(ScenarioTools, ListPagesByNameWithoutTheAnswerKey) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "s.quarnel", {"https://s.test/"});
  // Saved as beta, alpha, Gamma, so a listing in order of saving would fail the checks below. Only
  // beta has a scope and an answer key.
  save(f, id, "beta", false, "/shop/", {"https://s.test/p"});
  save(f, id, "alpha", true);
  save(f, id, "Gamma");

  auto all = f.call("list_scenarios", {{"crawl_id", "  " + id + " "}});
  ASSERT_FALSE(all.error) << all.text;
  const auto& first = all["scenarios"].as_array();
  ASSERT_EQ(first.size(), 3u);
  // Byte order puts upper case first; a draft is listed inactive.
  EXPECT_EQ(first[0].as_object().find("name")->as_string(), "Gamma");
  EXPECT_EQ(first[1].as_object().find("active")->as_bool(), false);
  EXPECT_TRUE(first[1].as_object().find("scope")->is_null());
  std::vector<std::string> keys;
  for (const auto& m : first[2].as_object().members()) keys.push_back(m.key);
  // The exact list of keys, so any member added to the entry has to be allowed here first.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "need", "scope", "active"}));
  EXPECT_EQ(first[2].as_object().find("scope")->as_string(), "/shop/");
  // This URL occurs only in the answer key, not among the crawled pages, so finding it anywhere in
  // the text would mean the key got out.
  EXPECT_EQ(all.text.find("s.test/p"), std::string::npos) << all.text;

  const struct {
    std::optional<std::uint64_t> offset, limit;
    std::uint64_t returned;
    // The next offset is offset plus returned while that is below the total of 3: 1 + 1 gives 2,
    // and the limit of 0, raised to 1, gives 0 + 1. Offsets 3 and 50 return nothing and have no
    // next.
    std::optional<std::uint64_t> next;
  } cases[] = {
      {std::nullopt, std::nullopt, 3, std::nullopt},
      {1, 1, 1, 2},
      {std::nullopt, 0, 1, 1},
      {std::nullopt, 1000, 3, std::nullopt},
      {3, std::nullopt, 0, std::nullopt},
      {50, std::nullopt, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    json::Object args{{"crawl_id", id}};
    // Absent values are left out of the call rather than sent as null, so the handler's own
    // defaults are tested.
    if (c.offset) args.insert_or_assign("offset", *c.offset);
    if (c.limit) args.insert_or_assign("limit", *c.limit);
    auto page = f.call("list_scenarios", std::move(args));
    ASSERT_FALSE(page.error) << page.text;
    EXPECT_EQ(page["total"].as_unsigned(), 3u);
    EXPECT_EQ(page["offset"].as_unsigned(), c.offset.value_or(0));
    EXPECT_EQ(page["returned"].as_unsigned(), c.returned);
    EXPECT_EQ(page["scenarios"].as_array().size(), c.returned);
    if (c.next) {
      EXPECT_EQ(page["next_offset"].as_unsigned(), *c.next);
    } else {
      EXPECT_TRUE(page["next_offset"].is_null()) << page.text;
    }
  }

  EXPECT_EQ(f.call("list_scenarios", {{"crawl_id", "gone"}}).text,
            "not found: crawl 'gone' is not open (use open_crawl with its path)." + kNotFoundHint);
}

TEST(ScenarioTools, ProposalsAreDraftsSavedInOrderUntilTheFirstFailure) {
  ToolSite f;
  const std::string id = f.hand_crawl(f.dir / "s.quarnel", {"https://s.test/"});

  // One more than the bound and each valid in itself, so only the count can be the reason for the
  // refusal.
  json::Array twenty_one;
  for (int i = 0; i < 21; ++i) twenty_one.push_back(scenario("n" + std::to_string(i)));
  auto refused = f.call("propose_scenarios", {{"crawl_id", id}, {"scenarios", twenty_one}});
  EXPECT_TRUE(refused.error);
  EXPECT_EQ(refused.text, "at most 20 scenarios per call");
  EXPECT_TRUE(scenarios_of(f, id).empty());

  // Nothing to save: the crawl is not looked up.
  auto none = f.call("propose_scenarios", {{"crawl_id", "gone"}, {"scenarios", json::Array{}}});
  ASSERT_FALSE(none.error) << none.text;
  EXPECT_EQ(none.text,
            R"({"proposed":0,"drafts":true,"expected_products":"left to the user; any value sent by the agent is ignored"})");

  // Carries blanks to be trimmed and an answer key to be ignored.
  json::Object keyed = scenario(" Wet trails ", " boots ");
  keyed.insert_or_assign("scope", "   ");
  keyed.insert_or_assign("expected", json::Array{"https://s.test/"});
  // The third element is an array, read by position as name, need and scope.
  auto saved = f.call("propose_scenarios",
                      {{"crawl_id", " " + id}, {"scenarios", json::Array{keyed, scenario("Wet trails"),
                                                                         json::Array{"City", "shoes", "/city/"}}}});
  ASSERT_FALSE(saved.error) << saved.text;
  EXPECT_EQ(saved["proposed"].as_unsigned(), 3u);
  // Listed by name, not in the order sent: City comes first, then the two named Wet trails.
  auto stored = scenarios_of(f, id);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].scope, "/city/");
  EXPECT_EQ(stored[1].name, "Wet trails");
  EXPECT_EQ(stored[1].name, stored[2].name);
  // Equal names are allowed and do not overwrite each other.
  EXPECT_NE(stored[1].id, stored[2].id);
  for (const auto& s : stored) {
    EXPECT_TRUE(s.draft);
    EXPECT_EQ(s.id.size(), 36u);
    EXPECT_TRUE(s.expected.empty());
  }
  EXPECT_EQ(stored[1].scope, std::nullopt);  // one sent blanks, the other none
  EXPECT_EQ(stored[2].scope, std::nullopt);

  // Each element is checked before the crawl is looked up, and what was saved
  // before a failure stays saved.
  const std::string n200(200, 'n');
  // An empty text means the call must succeed. The added count is what stays stored, so the first
  // case expects 1 although the call fails on its second scenario. The name of 200 characters
  // passes, but a leading blank makes it 201 and it is refused: the length is measured before
  // trimming.
  const struct {
    std::string crawl;
    json::Array scenarios;
    std::string text;
    std::size_t added;
  } cases[] = {
      {id, {scenario("first"), scenario("   ")}, "invalid input: the scenario needs a name.", 1},
      {"gone", {scenario(" ")}, "invalid input: the scenario needs a name.", 0},
      {id, {scenario("N", "\t")}, "invalid input: the scenario needs the buyer's need.", 0},
      {id, {scenario(" " + n200)}, "invalid input: the scenario name is longer than 200 characters.", 0},
      {id, {scenario("N", std::string(2001, 'x'))}, "invalid input: the scenario need is longer than 2000 characters.", 0},
      {id, {json::Array{"N", "need", std::string(501, 's')}}, "invalid input: the scenario scope is longer than 500 characters.", 0},
      {"gone", {scenario("N")}, "not found: crawl 'gone' is not open (use open_crawl with its path)." + kNotFoundHint, 0},
      {id, {scenario(n200)}, "", 1},
  };
  for (const auto& c : cases) {
    // The cases share one crawl and some of them add to it, so each is measured against the count
    // just before its call.
    const std::size_t before = scenarios_of(f, id).size();
    auto r = f.call("propose_scenarios", {{"crawl_id", c.crawl}, {"scenarios", c.scenarios}});
    EXPECT_EQ(r.error, !c.text.empty()) << r.text;
    if (!c.text.empty()) {
      EXPECT_EQ(r.text, c.text);
    }
    EXPECT_EQ(scenarios_of(f, id).size(), before + c.added) << c.text;
  }
}

// Crawls a site and sets up an active scenario that expects the home page, another without an
// answer key, and a draft.
class SubmitRecommendation : public ::testing::Test {
 protected:
  void SetUp() override {
    crawl = f.finished_crawl();
    home = f.server.url("/");
    scenario = save(f, crawl, "Home", false, std::nullopt, {home});
    other = save(f, crawl, "Other");
    draft = save(f, crawl, "Draft", true);
    auto open = f.service.get_crawl(crawl);
    // A fatal failure here keeps the test body from running; this check and the one on the page
    // guard the dereferences that follow.
    ASSERT_TRUE(open);
    auto page = (*open)->io->page_record(home);
    ASSERT_TRUE(page && *page && (**page).data);
    // A few words of the page, which a grounded reason may quote.
    const std::string& text = (**page).data->text;
    // Cuts at the first space from index 8 on, so the quote ends on a whole word: "Home page of"
    // would give "Home page". Without such a space the full text is used.
    quote = text.substr(0, text.find(' ', 8));
  }
  // An empty id means the active scenario. Members of extra are written last and would replace a
  // default of the same name.
  testing::ToolResult submit(json::Object extra, std::string label = "L", std::string id = "") {
    json::Object args{{"crawl_id", crawl}, {"scenario_id", id.empty() ? scenario : id}, {"run_label", label}};
    for (auto& m : extra.members()) args.insert_or_assign(m.key, m.value);
    return f.call("submit_recommendation", std::move(args));
  }
  // Read through the service, as the tool's answer holds no run.
  std::vector<service::CardRun> runs() { return *f.run(f.service.list_test_runs(crawl)); }

  ToolSite f;
  // Inside the fixture and its tests the member scenario hides the function scenario() above.
  std::string crawl, home, scenario, other, draft, quote;
};

// Each quote becomes one reason; without quotes the list of reasons is empty.
json::Object product(const std::string& url, std::vector<std::string> quotes = {}) {
  json::Array reasons;
  for (auto& q : quotes) reasons.push_back(json::Object{{"text", "because"}, {"quote", q}});
  return {{"url", url}, {"reasons", std::move(reasons)}};
}

TEST_F(SubmitRecommendation, RefusalsInOrderStoreNothing) {
  // Four copies of one product, one over the bound.
  const json::Array four(4, product("https://s.test/"));
  json::Array reasons21;
  // Each reason is an array read by position: text, then quote.
  for (int i = 0; i < 21; ++i) reasons21.push_back(json::Array{"t", "q"});
  const std::string invalid = "invalid input: ";
  // Cases follow the order of the checks: product count, label, crawl, scenario, draft, then the
  // contents of the answer. The second breaks the label and the crawl rule and must report the
  // label. In the fourth a blank before a valid scenario id makes it unknown, as that id is not
  // trimmed.
  const struct {
    std::string crawl;
    std::string id;
    std::string label;
    json::Object extra;
    std::string text;
  } cases[] = {
      // The product count comes before the crawl, the label and no_fit.
      {"gone", "nope", std::string(101, 'l'), {{"products", four}, {"no_fit", true}}, "at most three products, best first"},
      {"gone", "nope", " " + std::string(101, 'l'), {}, invalid + "the run label is longer than 100 characters."},
      {"gone", "nope", "L", {}, "not found: crawl 'gone' is not open (use open_crawl with its path)." + kNotFoundHint},
      {"", " " + scenario, "L", {}, "not found: unknown scenario." + kNotFoundHint},
      {"", "draft", "L", {}, invalid + "this scenario is still a draft: the user must review and activate it first."},
      {"", "", "L", {{"missing", json::Array(21, "m")}}, invalid + "at most 20 missing-information entries per answer."},
      {"", "", "L", {{"products", json::Array{json::Object{{"url", "u"}, {"reasons", reasons21}}}}},
       invalid + "at most 20 reasons per product."},
      {"", "", "L", {{"products", json::Array{product("u", {std::string(501, 'q')})}}},
       invalid + "a reason or its quote is longer than 500 characters."},
  };
  for (const auto& c : cases) {
    // An empty crawl or id is replaced by the fixture's own, and the id "draft" by that of the
    // draft scenario; other values are sent as they are.
    json::Object args{{"crawl_id", c.crawl.empty() ? crawl : c.crawl},
                      {"scenario_id", c.id == "draft" ? draft : c.id.empty() ? scenario : c.id},
                      {"run_label", c.label}};
    for (auto& m : c.extra.members()) args.insert_or_assign(m.key, m.value);
    auto r = f.call("submit_recommendation", std::move(args));
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.text, c.text);
  }
  // Checked once at the end, since a run left by any of the cases would still be there.
  EXPECT_TRUE(runs().empty());
}

TEST_F(SubmitRecommendation, AnswersAreGradedAndKeptPerTrimmedLabel) {
  // Only the confirmation comes back, never the grading.
  auto done = submit({{"products", json::Array{product("https://elsewhere.test/p", {quote}), product(home, {quote})}},
                      {"missing", json::Array{"weight"}}},
                     "  ");
  ASSERT_FALSE(done.error) << done.text;
  EXPECT_EQ(done.text, R"({"recorded":true})");
  auto stored = runs();
  ASSERT_EQ(stored.size(), 1u);
  // The label sent was blank.
  EXPECT_EQ(stored[0].label, "Run");
  ASSERT_EQ(stored[0].answers.size(), 1u);
  const auto& first = stored[0].answers[0];
  EXPECT_EQ(first.answer.ranking.size(), 2u);
  EXPECT_EQ(first.answer.missing, std::vector<std::string>{"weight"});
  // The URL outside the crawl has no card to ground its quote.
  EXPECT_EQ(first.scored.outcome, store::Outcome::partial);
  // Both products carry the same quote and one of the two is grounded: 1 / 2 = 0.5.
  EXPECT_DOUBLE_EQ(first.scored.grounded, 0.5);

  // no_fit drops the products; "A" and "A " name one run, which keeps one
  // answer per scenario.
  ASSERT_FALSE(submit({{"products", json::Array{product(home), product(home), product(home)}}, {"no_fit", true}}, "A").error);
  ASSERT_FALSE(submit({{"products", json::Array{product(home, {quote})}}}, "A ").error);
  ASSERT_FALSE(submit({}, "A", other).error);
  // 103 characters as sent but 100 once trimmed, so the label is accepted: unlike a scenario name,
  // it is measured after trimming.
  ASSERT_FALSE(submit({}, "  " + std::string(100, 'x') + "\n").error);
  stored = runs();
  // The runs are "Run", "A" and the one with the long label.
  ASSERT_EQ(stored.size(), 3u);
  const service::CardRun* a = nullptr;
  for (const auto& r : stored) {
    // Points into stored, which must not be reassigned while a is in use.
    if (r.label == "A") a = &r;
  }
  ASSERT_NE(a, nullptr);
  // Three submissions went to this run, but two of them were for the same scenario.
  ASSERT_EQ(a->answers.size(), 2u);
  for (const auto& answer : a->answers) {
    if (answer.scenario_id == scenario) {
      // One product, not none, shows that the later answer replaced the one sent with no_fit.
      EXPECT_EQ(answer.answer.ranking.size(), 1u);
      EXPECT_EQ(answer.scored.outcome, store::Outcome::passed);
    } else {
      EXPECT_TRUE(answer.answer.ranking.empty());
    }
  }
  // Sent under a label of its own, because the earlier no_fit answer has been replaced and can no
  // longer be looked at.
  auto empty_ranking = submit({{"products", json::Array{product(home)}}, {"no_fit", true}}, "B");
  ASSERT_FALSE(empty_ranking.error) << empty_ranking.text;
  for (const auto& r : runs()) {
    if (r.label == "B") {
      EXPECT_TRUE(r.answers.at(0).answer.ranking.empty());
    }
  }
}

TEST_F(SubmitRecommendation, AHundredRunsTakeNoNewLabel) {
  auto open = f.service.get_crawl(crawl);
  ASSERT_TRUE(open);
  // Stores the runs directly in the crawl's file, which fills it to the bound without a hundred
  // submissions.
  service::testing::save_numbered_runs((*open)->file, 100);
  EXPECT_EQ(submit({}, "new").text,
            "invalid input: this crawl already has 100 test runs: use a new crawl or fewer labels.");
  // The bound applies to new labels only. This one, once trimmed, names a run that already exists,
  // so the answer is still taken.
  EXPECT_FALSE(submit({}, " L7").error);
}

}  // namespace
}  // namespace quarnel::mcp

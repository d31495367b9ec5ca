/*
 * Pins down how JSON arguments become parameter records: which inputs are refused and with which
 * exact text, what accepted inputs leave in the fields, and which system value a parameter enum
 * value selects. The refusals sit in one table whose rows pair an arguments text with a reader for
 * one record type, so a single loop runs them all. Accepted inputs go straight through read_params
 * and are checked field by field. The tests share no state, so their order does not matter.
 */
#include "mcp/params/param_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/finding_catalogue.h"
#include "analysis/logs/access_log.h"
#include "analysis/site/ngrams.h"
#include "core/config/crawl_enums.h"
#include "core/export_options/export_spec.h"
#include "core/export_options/sitemap_options.h"
#include "core/json/json.h"
#include "mcp/params/json_test_support.h"

namespace quarnel::mcp {
namespace {

using test::parse;

// The reader's message for `arguments`, or "" when T reads.
template <class T>
std::string error_of(std::string_view arguments) {
  // The reader sees a parsed value and not the spelling, which is why the row with `1e3` expects
  // the number back as `1000.0`.
  auto read = read_params<T>(parse(arguments));
  // Every row of the table expects a non-empty message, so arguments that are read by mistake show
  // up as a mismatch with the empty text.
  return read ? std::string() : read.error();
}

// One row of the refusal table. Rows are filled by position, and the first and last members are
// both strings, so exchanging them would still compile while testing the wrong thing.
struct Refusal {
  std::string arguments;
  std::function<std::string(std::string_view)> read;  // "" when read
  std::string message;
};

// Makes a record type storable in a row: T is fixed here, and the returned function has the same
// type for every record, so rows for different records fit in one vector.
template <class T>
std::function<std::string(std::string_view)> as() {
  return [](std::string_view a) { return error_of<T>(a); };
}

// Messages are compared in full, so a change of wording, quoting or number format in the reader
// fails here. Where a row breaks several rules, the expected text also fixes which one is
// reported: `{"crawl_id": 3, "limit": -1}` lacks `url` as well, yet the wrong type of `crawl_id`
// is what comes back.
TEST(ReadParams, EachRuleRefusesWithItsText) {
  // Some rows sit right at a limit. 4294967296 is 2^32, one more than a u32 holds. For a nested
  // record of three fields, an array of one element is too short and one of four is too long, each
  // with its own message. An enum given as a map needs exactly one key, a known name, with null as
  // its value: `{}` and two keys fail on the count, `{"site": 1}` on the value, `{"web": null}` on
  // the name.
  const std::vector<Refusal> cases = {
      // Absent fields: the first required one declared wins.
      {"{}", as<CrawlStatusParams>(), "missing field `crawl_id`"},
      {"null", as<CrawlStatusParams>(), "missing field `crawl_id`"},
      {R"({"Crawl_Id": "c1"})", as<CrawlStatusParams>(), "missing field `crawl_id`"},
      {"{}", as<CompareParams>(), "missing field `old_crawl_id`"},
      {R"({"crawl_id": "c"})", as<UrlDetailsParams>(), "missing field `url`"},
      {R"({"crawl_id": "c"})", as<ImportDataParams>(), "missing field `path`"},
      {R"({"crawl_id": "c"})", as<ImportLogsParams>(), "missing field `paths`"},
      {R"({"crawl_id": "c"})", as<AcceptFindingParams>(), "missing field `issue_id`"},
      {R"({"crawl_id": "c"})", as<SetConfigParams>(), "missing field `profile`"},
      {"{}", as<RunArgs>(), "missing field `crawl_id`"},
      // Wrong JSON types, with the kind's expectation.
      {R"({"crawl_id": 5})", as<CrawlIdParams>(), "invalid type: integer `5`, expected a string"},
      {R"({"confirm": null})", as<DeleteCrawlParams>(), "invalid type: null, expected a boolean"},
      {R"({"confirm": 1})", as<DeleteCrawlParams>(), "invalid type: integer `1`, expected a boolean"},
      {R"({"confirm": "true"})", as<DeleteCrawlParams>(),
       "invalid type: string \"true\", expected a boolean"},
      {R"({"crawl_id": "c", "paths": null})", as<ImportLogsParams>(),
       "invalid type: null, expected a sequence"},
      {R"({"urls": "https://a.test/"})", as<StartCrawlParams>(),
       "invalid type: string \"https://a.test/\", expected a sequence"},
      {R"({"urls": ["a", 7]})", as<StartCrawlParams>(),
       "invalid type: integer `7`, expected a string"},
      {R"({"overrides": []})", as<StartCrawlParams>(), "invalid type: sequence, expected a map"},
      {R"({"profile": "p", "config": null})", as<SetConfigParams>(),
       "invalid type: null, expected a map"},
      {R"({"wait": "1"})", as<MirrorSiteParams>(), "invalid type: string \"1\", expected f64"},
      // Counts: floats are wrong types, out-of-range integers wrong values.
      {R"({"limit": 10.0})", as<ListCrawlsParams>(),
       "invalid type: floating point `10.0`, expected u64"},
      {R"({"limit": 1e3})", as<ListCrawlsParams>(),
       "invalid type: floating point `1000.0`, expected u64"},
      {R"({"limit": 2.5})", as<ListCrawlsParams>(),
       "invalid type: floating point `2.5`, expected u64"},
      {R"({"limit": -1})", as<ListCrawlsParams>(), "invalid value: integer `-1`, expected u64"},
      {R"({"limit": "10"})", as<ListCrawlsParams>(), "invalid type: string \"10\", expected u64"},
      {R"({"max_depth": 4294967296})", as<StartCrawlParams>(),
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"threads": 1.5})", as<StartCrawlParams>(),
       "invalid type: floating point `1.5`, expected usize"},
      {R"({"crawl_id": "c", "min_n": -2})", as<NgramsParams>(),
       "invalid value: integer `-2`, expected usize"},
      {R"({"crawl_id": "c", "path": "p", "url_column": true})", as<ImportDataParams>(),
       "invalid type: boolean `true`, expected usize"},
      // Parameter enums.
      {R"({"crawl_id": "c", "tab": "internal", "format": "CSV"})", as<ExportParams>(),
       "unknown variant `CSV`, expected one of `csv`, `xlsx`, `json`, `ndjson`, `xml`"},
      {R"({"mode": "SITE"})", as<StartCrawlParams>(),
       "unknown variant `SITE`, expected `site` or `list`"},
      {R"({"crawl_id": "c", "min_impact": "urgent"})", as<ListIssuesParams>(),
       "unknown variant `urgent`, expected one of `low`, `medium`, `high`"},
      {R"({"mode": {}})", as<StartCrawlParams>(),
       "invalid value: map, expected map with a single key"},
      {R"({"mode": {"site": null, "list": null}})", as<StartCrawlParams>(),
       "invalid value: map, expected map with a single key"},
      {R"({"mode": {"site": 1}})", as<StartCrawlParams>(),
       "invalid type: integer `1`, expected unit"},
      {R"({"mode": {"web": null}})", as<StartCrawlParams>(),
       "unknown variant `web`, expected `site` or `list`"},
      {R"({"mode": 1})", as<StartCrawlParams>(),
       "invalid type: integer `1`, expected string or map"},
      {R"({"robots": true})", as<StartCrawlParams>(),
       "invalid type: boolean `true`, expected string or map"},
      {R"({"crawl_id": "c", "paths": [], "format": ["auto"]})", as<ImportLogsParams>(),
       "invalid type: sequence, expected string or map"},
      // Nested records, as objects or positionally.
      {R"({"crawl_id": "c", "url": "u", "properties": [["price"]]})",
       as<ProposeCardPropertiesParams>(),
       "invalid length 1, expected struct CardPropertyParam with 3 elements"},
      {R"({"crawl_id": "c", "url": "u", "properties": [["a", "b", "c", "d"]]})",
       as<ProposeCardPropertiesParams>(), "invalid length 4, expected fewer elements in array"},
      {R"({"crawl_id": "c", "url": "u", "properties": [{"key": "k", "value": "v"}]})",
       as<ProposeCardPropertiesParams>(), "missing field `quote`"},
      {R"({"crawl_id": "c", "url": "u", "properties": ["price"]})",
       as<ProposeCardPropertiesParams>(),
       "invalid type: string \"price\", expected struct CardPropertyParam"},
      {R"({"crawl_id": "c", "url": "u", "properties": null})", as<ProposeCardPropertiesParams>(),
       "invalid type: null, expected a sequence"},
      {R"({"crawl_id": "c", "scenarios": [["only a name"]]})", as<ProposeScenariosParams>(),
       "invalid length 1, expected struct ScenarioParam with 3 elements"},
      {R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "products": null})",
       as<SubmitRecommendationParams>(), "invalid type: null, expected a sequence"},
      {R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "products": [[]]})",
       as<SubmitRecommendationParams>(),
       "invalid length 0, expected struct RecommendationParam with 2 elements"},
      {R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "products": [["u", [["t"]]]]})",
       as<SubmitRecommendationParams>(),
       "invalid length 1, expected struct ReasonParam with 2 elements"},
      {R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "no_fit": null})",
       as<SubmitRecommendationParams>(), "invalid type: null, expected a boolean"},
      {R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "missing": null})",
       as<SubmitRecommendationParams>(), "invalid type: null, expected a sequence"},
      // The first refused member in request order wins over later ones and
      // over missing fields.
      {R"({"limit": -1, "crawl_id": 3})", as<LinksParams>(),
       "invalid value: integer `-1`, expected u64"},
      {R"({"crawl_id": 3, "limit": -1})", as<LinksParams>(),
       "invalid type: integer `3`, expected a string"},
      // The arguments themselves are an object, never positional.
      {R"(["c1"])", as<CrawlIdParams>(), "invalid type: sequence, expected struct CrawlIdParams"},
  };
  // EXPECT_EQ does not leave the loop, so one run reports every row that differs. The arguments
  // are streamed because all rows share this source line and could not be told apart otherwise.
  for (const Refusal& c : cases) {
    EXPECT_EQ(c.read(c.arguments), c.message) << c.arguments;
  }
}

// Each read is asserted before its record is used, since a refused read holds an error and no
// record; ASSERT_TRUE leaves the test at that point. The streamed error() is evaluated only when
// the assertion fails, so it is not called on a successful result.
TEST(ReadParams, AcceptedArgumentsFillTheRecord) {
  // No arguments at all: every field of an all-optional record is absent.
  auto crawls = read_params<ListCrawlsParams>(core::json::Value());
  ASSERT_TRUE(crawls);
  EXPECT_FALSE(crawls->limit);
  auto del = read_params<DeleteCrawlParams>(parse("{}"));
  ASSERT_TRUE(del);
  // `confirm` is a plain bool, so this checks its value, while the check of `crawl_id` below asks
  // whether the optional holds anything.
  EXPECT_FALSE(del->confirm);
  EXPECT_FALSE(del->crawl_id);

  // Unknown keys are skipped whatever they hold; null means absent; texts
  // are taken unchanged; a tab is any text (the handler checks it).
  auto query = read_params<QueryUrlsParams>(parse(
      R"({"crawl_id": "  c1 ", "extra": [1, {"x": null}], "limit": null, "tab": "Internal",)"
      R"( "columns": [], "offset": 18446744073709551615, "sort_desc": true})"));
  ASSERT_TRUE(query) << query.error();
  EXPECT_EQ(query->crawl_id, "  c1 ");
  EXPECT_FALSE(query->limit);
  EXPECT_EQ(query->tab, "Internal");
  // An empty optional does not equal an empty list, so this also proves that `[]` counts as
  // present, unlike null.
  EXPECT_EQ(query->columns, Texts{});
  // This is 2^64 - 1, the largest value the field holds. A detour through a double would round it
  // to 2^64, so the match shows that the integer stays exact.
  EXPECT_EQ(query->offset, 18446744073709551615u);
  // Compared with true because testing the optional itself would also pass if it held false.
  EXPECT_EQ(query->sort_desc, true);

  // A repeated key keeps its last value (the request's JSON reader merges it).
  auto repeated = read_params<CrawlIdParams>(parse(R"({"crawl_id": "a", "crawl_id": "b"})"));
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->crawl_id, "b");

  // Bounds of the counts; a real takes integers.
  auto start = read_params<StartCrawlParams>(
      parse(R"({"max_depth": 4294967295, "mode": {"list": null}, "robots": "ignore_but_report",)"
            R"( "overrides": {"threads": 8, "unknown": null}, "user_agent": ""})"));
  ASSERT_TRUE(start) << start.error();
  // The largest u32; the refusal table holds the next integer up.
  EXPECT_EQ(start->max_depth, 4294967295u);
  // `{"list": null}` is the map form of an enum value, while `robots` in the same call uses the
  // plain string form.
  EXPECT_EQ(start->mode, CrawlModeParam::list);
  EXPECT_EQ(start->robots, RobotsParam::ignore_but_report);
  ASSERT_TRUE(start->overrides);
  // The object is kept as it came: `unknown` and its null both count towards the two entries, so
  // skipping unknown keys does not reach inside `overrides`.
  EXPECT_EQ(start->overrides->size(), 2u);
  EXPECT_EQ(start->user_agent, "");
  auto cards = read_params<SearchCardsParams>(parse(R"({"crawl_id": "c", "min_price": 5})"));
  ASSERT_TRUE(cards);
  EXPECT_EQ(cards->min_price, 5.0);

  // Nested records: objects and positional arrays; a missing trailing
  // optional or defaulted field takes its default.
  auto proposal = read_params<ProposeCardPropertiesParams>(parse(
      R"({"crawl_id": "c", "url": "u", "properties": [["price", "19.90", "It costs 19.90 euros."],)"
      R"( {"quote": "q", "value": "v", "key": "k", "other": 1}]})"));
  ASSERT_TRUE(proposal) << proposal.error();
  // Asserted, not just expected, because the next lines index both elements.
  ASSERT_EQ(proposal->properties.size(), 2u);
  // In the positional form the place decides the field: the third element is the quote.
  EXPECT_EQ(proposal->properties[0].quote, "It costs 19.90 euros.");
  // In the object form the order of keys is free and the extra key `other` is skipped.
  EXPECT_EQ(proposal->properties[1].key, "k");
  auto scenarios = read_params<ProposeScenariosParams>(
      parse(R"({"crawl_id": "c", "scenarios": [["n", "need"], ["n2", "need2", null]]})"));
  ASSERT_TRUE(scenarios) << scenarios.error();
  // `["n", "need"]` is short by the optional scope only and reads, whereas `["only a name"]` in
  // the refusal table lacks the required need.
  EXPECT_FALSE(scenarios->scenarios[0].scope);
  auto submit = read_params<SubmitRecommendationParams>(parse(
      R"({"crawl_id": "c", "scenario_id": "s", "run_label": "", "products": [["u"], ["v", [["t", "q"]]]]})"));
  ASSERT_TRUE(submit) << submit.error();
  EXPECT_TRUE(submit->products[0].reasons.empty());
  // Positional forms nest: in `["v", [["t", "q"]]]` the second element is the list of reasons, and
  // its first entry is itself [text, quote], so the quote is `q`.
  EXPECT_EQ(submit->products[1].reasons[0].quote, "q");
  EXPECT_TRUE(submit->missing.empty());
  EXPECT_FALSE(submit->no_fit);

  // Prompt arguments read by the same rules.
  auto run = read_params<RunArgs>(parse(R"({"crawl_id": "", "other": 1})"));
  ASSERT_TRUE(run);
  // An empty text satisfies a required field; only a missing key is reported as missing.
  EXPECT_EQ(run->crawl_id, "");
  EXPECT_FALSE(run->run_label);
}

// Guards the mapping from the enums the reader fills to the ones the system uses. A value attached
// to the wrong counterpart would still compile, so the pairs are spelled out here.
TEST(ParamEnums, EachValueSelectsTheSystemValueOfItsName) {
  // Comparing through enum_name ties the result to the text of the system value, here the same
  // text as the parameter's.
  EXPECT_EQ(core::json::enum_name(to_system(FormatParam::ndjson)), "ndjson");
  EXPECT_EQ(core::json::enum_name(to_system(FormatParam::xml)), "xml");
  EXPECT_EQ(core::json::enum_name(to_system(CrawlModeParam::list)), "list");
  EXPECT_EQ(core::json::enum_name(to_system(RobotsParam::ignore_but_report)),
            "ignore_but_report");
  EXPECT_EQ(core::json::enum_name(to_system(SitemapKindParam::image)), "image");
  EXPECT_EQ(to_system(KindParam::improvement), analysis::FindingKind::improvement);
  EXPECT_EQ(to_system(PriorityParam::medium), analysis::FindingPriority::medium);
  EXPECT_EQ(to_system(NgramSourceParam::anchors), analysis::NgramSource::anchors);
  // The two enumerators differ in name: `auto` is a C++ keyword and cannot be one, hence the
  // underscore, and the system side says `automatic`.
  EXPECT_EQ(to_system(LogFormatParam::auto_), analysis::LogFormat::automatic);
  EXPECT_EQ(to_system(LogFormatParam::w3c), analysis::LogFormat::w3c);
}

}  // namespace
}  // namespace quarnel::mcp

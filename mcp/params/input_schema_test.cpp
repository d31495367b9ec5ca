/*
 * Checks the argument schemas from four sides: exact fragments, a golden file of the listed
 * records, the reader's verdicts on a table of cases, and the verdicts of two outside validators
 * on the same table. all_records() ties a record's name to its schema and its reader, and a row of
 * cases() picks a record by that name. The reader test runs in this process and also demands a
 * reason wherever the three expected verdicts differ. The validator tests write schemas and cases
 * to a temporary file, run a script on it and compare the printed booleans with the table by
 * position.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "mcp/params/param_reader.h"
#include "mcp/server/tool_catalogue.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::mcp {
namespace {

using core::json::Value;

// The results are compared as text, so the order of the members counts as well as their content.
std::string compact(const Value& v) {
  return core::json::serialize(v);
}

// Plain function pointers take the record type out of the signature, so records of different types
// fit in one list and can be looked up by a name from the case table.
struct Named {
  const char* name;
  Value (*schema)();
  core::Result<bool, std::string> (*read)(const Value&);
};

// Nothing is generated or read here; the schema and the reader run when their pointers are called.
// The name is kept as a bare pointer, so it has to outlive the entry, as a string literal does.
template <class T>
Named named(const char* name) {
  // The lambda captures nothing, which is what lets it convert to a function pointer. It drops the
  // parsed record and keeps only success or the reader's error text, which the case test prints.
  return {name, &input_schema<T>, [](const Value& v) -> core::Result<bool, std::string> {
            auto r = read_params<T>(v);
            if (!r) return core::fail(r.error());
            return true;
          }};
}

// Every record the tools and prompts read, by name.
const std::vector<Named>& all_records() {
  // The order here is the order of the schemas in the golden file, so moving an entry changes that
  // file's text. The name is written by hand beside the type, and the compiler does not compare
  // the two. A new record belongs here before a case can use it.
  static const std::vector<Named> records = {
      named<StartCrawlParams>("StartCrawlParams"),
      named<CrawlStatusParams>("CrawlStatusParams"),
      named<CrawlIdParams>("CrawlIdParams"),
      named<ResumeCrawlParams>("ResumeCrawlParams"),
      named<ListCrawlsParams>("ListCrawlsParams"),
      named<OpenCrawlParams>("OpenCrawlParams"),
      named<DeleteCrawlParams>("DeleteCrawlParams"),
      named<GetConfigParams>("GetConfigParams"),
      named<SetConfigParams>("SetConfigParams"),
      named<QueryUrlsParams>("QueryUrlsParams"),
      named<UrlDetailsParams>("UrlDetailsParams"),
      named<LinksParams>("LinksParams"),
      named<ListIssuesParams>("ListIssuesParams"),
      named<IssueUrlsParams>("IssueUrlsParams"),
      named<AcceptFindingParams>("AcceptFindingParams"),
      named<UnacceptFindingParams>("UnacceptFindingParams"),
      named<ListFiltersParams>("ListFiltersParams"),
      named<ContentGradeParams>("ContentGradeParams"),
      named<NgramsParams>("NgramsParams"),
      named<CompareParams>("CompareParams"),
      named<SerpPreviewParams>("SerpPreviewParams"),
      named<ExportParams>("ExportParams"),
      named<BulkExportParams>("BulkExportParams"),
      named<ReportParams>("ReportParams"),
      named<SitemapParams>("SitemapParams"),
      named<ImportDataParams>("ImportDataParams"),
      named<ImportLogsParams>("ImportLogsParams"),
      named<MirrorSiteParams>("MirrorSiteParams"),
      named<MirrorJobParams>("MirrorJobParams"),
      named<ListCardsParams>("ListCardsParams"),
      named<GetCardParams>("GetCardParams"),
      named<SearchCardsParams>("SearchCardsParams"),
      named<ProposeCardPropertiesParams>("ProposeCardPropertiesParams"),
      named<ListScenariosParams>("ListScenariosParams"),
      named<ProposeScenariosParams>("ProposeScenariosParams"),
      named<SubmitRecommendationParams>("SubmitRecommendationParams"),
      named<AuditArgs>("AuditArgs"),
      named<FixFindingsArgs>("FixFindingsArgs"),
      named<CrawlArg>("CrawlArg"),
      named<RunArgs>("RunArgs"),
  };
  return records;
}

// Returns a reference into the static list, so it stays valid for the whole run.
const Named& record_named(std::string_view name) {
  for (const Named& n : all_records()) {
    if (n.name == name) return n;
  }
  // The failure is recorded without stopping the test, and the first record stands in because a
  // reference must be returned; what follows for that row then says nothing about the misspelt
  // one.
  ADD_FAILURE() << "no record " << name;
  return all_records().front();
}

// Keyed by record name, the same key by which the validator scripts find the schema of a case.
Value all_schemas() {
  core::json::Object out;
  for (const Named& n : all_records()) out.insert_or_assign(n.name, n.schema());
  return out;
}

// Follows a path of keys and returns a reference into `v`, so a temporary passed as `v` may be
// used only within the same full expression; results kept longer need a named value, as with
// `query` and `tab` below. A path that leads nowhere gives a null value, which looks the same as a
// member that is present and null. A check that must tell the two apart asks find() for nullptr
// instead.
const Value& member(const Value& v, std::initializer_list<std::string_view> path) {
  static const Value missing;
  const Value* at = &v;
  for (std::string_view key : path) {
    // A path that runs on past a string, a number or an array ends here instead of treating it as
    // an object.
    if (!at->is_object()) return missing;
    at = at->as_object().find(key);
    if (!at) return missing;
  }
  return *at;
}

TEST(InputSchema, DocumentShapes) {
  // A required text field is the plainest document: a single type, no default, and its name in
  // `required`. `$schema` comes last.
  EXPECT_EQ(compact(input_schema<CrawlIdParams>()),
            R"({"type":"object","properties":{"crawl_id":{"type":"string","description":)"
            R"("Crawl id as returned by `start_crawl` / `list_crawls`."}},"required":["crawl_id"],)"
            R"("$schema":"https://json-schema.org/draft/2020-12/schema"})");
  // An optional number takes null into its type list and has null as its default. With no required
  // field the `required` key is left out altogether, not written as an empty array.
  EXPECT_EQ(compact(input_schema<ListCrawlsParams>()),
            R"({"type":"object","properties":{"limit":{"type":["integer","null"],"format":"uint64",)"
            R"("minimum":0,"description":"Maximum number of crawls to return, newest first )"
            R"((default 30, max 200).","default":null}},)"
            R"("$schema":"https://json-schema.org/draft/2020-12/schema"})");

  const Value start = input_schema<StartCrawlParams>();
  EXPECT_TRUE(member(start, {"required"}).is_null());
  // A `$ref` cannot take null into a type list as a plain type does, so an optional enum is an
  // `anyOf` of the reference and the null type. The description stands beside it, outside the
  // shared definition.
  EXPECT_EQ(compact(member(start, {"properties", "mode"})),
            R"({"anyOf":[{"$ref":"#/$defs/CrawlModeParam"},{"type":"null"}],"description":)"
            R"("`site` (default: follow links from the start URL) or `list` (crawl only the )"
            R"(given URLs)."})");
  // The values of an enum stand once under `$defs`, and the fields refer to them by name.
  EXPECT_EQ(compact(member(start, {"$defs"})),
            R"({"CrawlModeParam":{"type":"string","enum":["site","list"]},)"
            R"("RobotsParam":{"type":"string","enum":["respect","ignore","ignore_but_report"]}})");
  // The number formats are the project's own words to the validators. Both scripts below have to
  // register each one in use, since ajv in strict mode refuses to compile a schema with a format
  // it does not know.
  EXPECT_EQ(compact(member(start, {"properties", "threads", "format"})), R"("uint")");
  EXPECT_EQ(compact(member(start, {"properties", "urls"})),
            R"({"type":["array","null"],"items":{"type":"string"},"description":"Several start )"
            R"(URLs. With `mode: \"list\"` exactly these URLs are crawled (no link following).",)"
            R"("default":null})");
  // `overrides` is an open object: its keys are not listed and unknown ones are allowed, so the
  // schema checks no more than that it is an object or null.
  EXPECT_EQ(compact(member(start, {"properties", "overrides", "type"})), R"(["object","null"])");
  EXPECT_EQ(compact(member(start, {"properties", "overrides", "additionalProperties"})), "true");

  const Value del = input_schema<DeleteCrawlParams>();
  // A field with a default that is not optional may be left out but may not be null: the type
  // stays a plain boolean. The DeleteCrawlParams cases show both sides, with {} accepted and
  // {"confirm": null} refused.
  EXPECT_EQ(compact(member(del, {"properties", "confirm"})),
            R"({"type":"boolean","description":"Must be true: deleting a crawl file cannot be )"
            R"(undone.","default":false})");
  EXPECT_TRUE(member(del, {"required"}).is_null());

  const Value submit = input_schema<SubmitRecommendationParams>();
  // `products`, `missing` and `no_fit` may be left out, and they differ in what the schema says of
  // it: the first carries no default, the others show [] and false.
  EXPECT_EQ(compact(member(submit, {"required"})), R"(["crawl_id","scenario_id","run_label"])");
  EXPECT_EQ(compact(member(submit, {"properties", "products"})),
            R"({"type":"array","items":{"$ref":"#/$defs/RecommendationParam"},)"
            R"("description":"Up to three products, best first."})");
  EXPECT_EQ(compact(member(submit, {"properties", "missing", "default"})), "[]");
  EXPECT_EQ(compact(member(submit, {"properties", "no_fit", "default"})), "false");
  EXPECT_EQ(compact(member(submit, {"$defs", "RecommendationParam"})),
            R"({"type":"object","properties":{"url":{"type":"string","description":"URL of the )"
            R"(recommended product."},"reasons":{"type":"array","items":{"$ref":)"
            R"("#/$defs/ReasonParam"}}},"required":["url"]})");
  // ReasonParam is reached only through RecommendationParam, yet it has to stand in the top
  // `$defs`, because "#/$defs/ReasonParam" is resolved from the root of the document.
  EXPECT_FALSE(member(submit, {"$defs", "ReasonParam"}).is_null());

  // Id fields stand in place, never nullable; an optional one says null.
  const Value query = input_schema<QueryUrlsParams>();
  const Value& tab = member(query, {"properties", "tab"});
  EXPECT_EQ(compact(member(tab, {"type"})), R"("string")");
  // The number of ids is pinned, so adding or removing a tab means changing it here; the same goes
  // for the 23 bulk exports and 27 reports below.
  EXPECT_EQ(member(tab, {"enum"}).as_array().size(), 30u);
  EXPECT_EQ(compact(member(tab, {"default"})), "null");
  const Value bulk = input_schema<BulkExportParams>();
  EXPECT_EQ(member(bulk, {"properties", "which", "enum"}).as_array().size(), 23u);
  // Asks find() directly, because member() would give null both for a missing default and for a
  // default of null.
  EXPECT_TRUE(member(bulk, {"properties", "which"}).as_object().find("default") == nullptr);
  EXPECT_EQ(member(input_schema<ReportParams>(), {"properties", "report", "enum"}).as_array().size(),
            27u);
  // Enums carry no default, optional or not.
  EXPECT_TRUE(member(bulk, {"properties", "format"}).as_object().find("default") == nullptr);
  // Fields without a text carry no description.
  EXPECT_EQ(compact(member(input_schema<ListCardsParams>(), {"properties", "offset"})),
            R"({"type":["integer","null"],"format":"uint64","minimum":0,"default":null})");
  // A floating number has no `minimum`, unlike the unsigned integers, so the schema lets a
  // negative price through.
  EXPECT_EQ(compact(member(input_schema<SearchCardsParams>(), {"properties", "min_price"})),
            R"({"type":["number","null"],"format":"double","default":null})");

  // Tools that share a record share its document.
  EXPECT_EQ(input_schema<CrawlIdParams>(), input_schema<CrawlIdParams>());
}

std::filesystem::path golden_path() {
  return std::filesystem::path(QUARNEL_SOURCE_DIR) / "mcp/params/testdata/input_schemas.json";
}

// Pins the documents in full, where the test above looks at chosen parts; a change to any
// description or field of a listed record shows up here.
TEST(InputSchema, EveryRecordMatchesTheGoldenFile) {
  const std::string text = core::json::serialize(all_schemas(), core::json::Form::pretty) + "\n";
  // Only the presence of the variable counts, so even an empty value or 0 rewrites the file. The
  // new text is then read back and compared like any other.
  if (std::getenv("QUARNEL_UPDATE_GOLDEN")) {
    // The temporary stream closes at the end of this statement, so the text is complete on disk
    // before the file is opened for reading.
    std::ofstream(golden_path()) << text;
  }
  // A missing file is no special case: nothing is read, the golden text stays empty and the
  // comparison fails.
  std::ifstream in(golden_path());
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << "QUARNEL_UPDATE_GOLDEN=1 rewrites " << golden_path();
}

// One set of arguments, what our reader does with it and what the two
// validators say of it under the record's schema.
struct Case {
  // Has to match a name in all_records() letter for letter; the scripts use it as the key of the
  // schema too.
  const char* record;
  const char* arguments;
  // The three flags are expected verdicts, true for accepted: `reader` for read_params, `python`
  // for jsonschema and `ajv` for ajv. The last two are compared with real output only in the tests
  // that run those programs.
  bool reader;
  bool python;
  bool ajv;
  const char* why = "";  // when they differ
};

// The arguments of the reading rules' edge cases and each kind of field.
const std::vector<Case>& cases() {
  // JSON Schema counts any number without a fractional part as an integer, so {"limit": 10.0}
  // passes both validators while the reader refuses it. 2.5 is refused by all three.
  constexpr const char* integral_float =
      "a schema's integer takes an integral float (10.0, 1e3); the reader takes integers only";
  // The object form needs exactly a known name with null: {"mode": {"list": null}} reads, while
  // {"mode": {}} and {"mode": {"site": 1}} do not.
  constexpr const char* enum_object =
      "the enum object form {\"name\": null} reads, the schema lists the strings only";
  // Array elements fill the fields in order, and only optional ones may be missing at the end:
  // ["u"] is a whole recommendation, as its reasons may be left out, but ["k"] is refused as a
  // card property because value and quote are required.
  constexpr const char* positional =
      "nested records read positionally as arrays; the schema describes the object form";
  constexpr const char* id_text =
      "an id field's schema lists the ids, the reader takes any text (the handler trims it and "
      "words the refusal) and null for an optional one";
  // In JavaScript both 18446744073709551616 and the limit 18446744073709551615 become the double
  // 2^64, so the range test x <= top holds and ajv accepts. Python keeps integers exact and
  // refuses the same text.
  constexpr const char* js_numbers =
      "JavaScript numbers round integers above 2^53, so ajv cannot tell 2^64 from 2^64-1";
  // Limits come in pairs where possible: max_depth 4294967295 is accepted and 4294967296 refused
  // by all three. A row whose verdicts differ needs one of the reasons above, and a row whose
  // verdicts agree must have none. The order of the rows is free, since both scripts answer in the
  // order they are given.
  static const std::vector<Case> list = {
      {"CrawlStatusParams", "{}", false, false, false},
      {"CrawlStatusParams", R"({"crawl_id": "c"})", true, true, true},
      {"CrawlStatusParams", R"({"crawl_id": "c", "other": [1, {"x": null}]})", true, true, true},
      {"CrawlStatusParams", R"({"Crawl_Id": "c"})", false, false, false},
      {"CrawlStatusParams", R"({"crawl_id": 5})", false, false, false},
      {"CrawlStatusParams", R"({"crawl_id": null})", false, false, false},
      {"ListCrawlsParams", "{}", true, true, true},
      {"ListCrawlsParams", R"({"limit": null})", true, true, true},
      {"ListCrawlsParams", R"({"limit": 10.0})", false, true, true, integral_float},
      {"ListCrawlsParams", R"({"limit": 1e3})", false, true, true, integral_float},
      {"ListCrawlsParams", R"({"limit": 2.5})", false, false, false},
      {"ListCrawlsParams", R"({"limit": -1})", false, false, false},
      {"ListCrawlsParams", R"({"limit": "10"})", false, false, false},
      {"ListCrawlsParams", R"({"limit": true})", false, false, false},
      {"ListCrawlsParams", R"({"limit": 18446744073709551615})", true, true, true},
      {"ListCrawlsParams", R"({"limit": 18446744073709551616})", false, false, true, js_numbers},
      {"StartCrawlParams", "{}", true, true, true},
      {"StartCrawlParams", R"({"max_depth": 4294967295})", true, true, true},
      {"StartCrawlParams", R"({"max_depth": 4294967296})", false, false, false},
      {"StartCrawlParams", R"({"threads": 1.5})", false, false, false},
      {"StartCrawlParams", R"({"threads": 8})", true, true, true},
      {"StartCrawlParams", R"({"mode": "list", "robots": "ignore"})", true, true, true},
      {"StartCrawlParams", R"({"mode": null, "robots": null})", true, true, true},
      {"StartCrawlParams", R"({"mode": "SITE"})", false, false, false},
      {"StartCrawlParams", R"({"mode": {"list": null}})", true, false, false, enum_object},
      {"StartCrawlParams", R"({"mode": {}})", false, false, false},
      {"StartCrawlParams", R"({"mode": {"site": 1}})", false, false, false},
      {"StartCrawlParams", R"({"mode": 1})", false, false, false},
      {"StartCrawlParams", R"({"urls": "https://a.test/"})", false, false, false},
      {"StartCrawlParams", R"({"urls": ["a", 7]})", false, false, false},
      {"StartCrawlParams", R"({"urls": [], "include": null})", true, true, true},
      {"StartCrawlParams", R"({"overrides": {"threads": 8}})", true, true, true},
      {"StartCrawlParams", R"({"overrides": null})", true, true, true},
      {"StartCrawlParams", R"({"overrides": [1]})", false, false, false},
      {"StartCrawlParams", R"({"render_js": "true"})", false, false, false},
      {"DeleteCrawlParams", "{}", true, true, true},
      {"DeleteCrawlParams", R"({"confirm": true})", true, true, true},
      {"DeleteCrawlParams", R"({"confirm": null})", false, false, false},
      {"DeleteCrawlParams", R"({"confirm": 1})", false, false, false},
      {"SetConfigParams", R"({"profile": "p", "config": {"x": null}})", true, true, true},
      {"SetConfigParams", R"({"profile": "p", "config": null})", false, false, false},
      {"SetConfigParams", R"({"profile": "p"})", false, false, false},
      {"QueryUrlsParams", R"({"crawl_id": "c", "tab": "internal", "columns": []})", true, true,
       true},
      {"QueryUrlsParams", R"({"crawl_id": "c", "tab": "Internal"})", true, false, false, id_text},
      {"QueryUrlsParams", R"({"crawl_id": "c", "tab": " internal "})", true, false, false,
       id_text},
      {"QueryUrlsParams", R"({"crawl_id": "c", "tab": null})", true, false, false, id_text},
      {"QueryUrlsParams", R"({"crawl_id": "c", "sort_desc": 0})", false, false, false},
      {"ExportParams", R"({"crawl_id": "c", "tab": "internal", "format": "xlsx"})", true, true,
       true},
      {"ExportParams", R"({"crawl_id": "c", "tab": "internal", "format": "CSV"})", false, false,
       false},
      {"ExportParams", R"({"crawl_id": "c", "format": "csv"})", false, false, false},
      {"ListIssuesParams", R"({"crawl_id": "c", "kind": "error", "min_impact": "high"})", true,
       true, true},
      {"ListIssuesParams", R"({"crawl_id": "c", "kind": "ERROR"})", false, false, false},
      {"ImportLogsParams", R"({"crawl_id": "c", "paths": []})", true, true, true},
      {"ImportLogsParams", R"({"crawl_id": "c", "paths": null})", false, false, false},
      {"ImportLogsParams", R"({"crawl_id": "c", "paths": [], "format": "w3c"})", true, true, true},
      {"ImportDataParams", R"({"crawl_id": "c", "path": "a.csv", "url_column": 0})", true, true,
       true},
      {"ImportDataParams", R"({"crawl_id": "c", "path": "a.csv", "url_column": -1})", false,
       false, false},
      {"SearchCardsParams", R"({"crawl_id": "c", "min_price": 5, "max_price": 9.5})", true, true,
       true},
      {"SearchCardsParams", R"({"crawl_id": "c", "min_price": "5"})", false, false, false},
      {"MirrorSiteParams", R"({"level": 0, "wait": 1, "quota": 0})", true, true, true},
      {"MirrorSiteParams", R"({"concurrency": 2.0})", false, true, true, integral_float},
      {"MirrorSiteParams", R"({"level": -1})", false, false, false},
      {"MirrorSiteParams", R"({"options": {"cut_dirs": 1}, "urls": null})", true, true, true},
      {"ProposeCardPropertiesParams",
       R"({"crawl_id": "c", "url": "u", "properties": [{"key": "k", "value": "v", "quote": "q"}]})",
       true, true, true},
      {"ProposeCardPropertiesParams", R"({"crawl_id": "c", "url": "u", "properties": []})", true,
       true, true},
      {"ProposeCardPropertiesParams",
       R"({"crawl_id": "c", "url": "u", "properties": [["k", "v", "q"]]})", true, false, false,
       positional},
      {"ProposeCardPropertiesParams", R"({"crawl_id": "c", "url": "u", "properties": [["k"]]})",
       false, false, false},
      {"ProposeCardPropertiesParams",
       R"({"crawl_id": "c", "url": "u", "properties": [{"key": "k", "value": "v"}]})", false,
       false, false},
      {"ProposeCardPropertiesParams", R"({"crawl_id": "c", "url": "u", "properties": null})",
       false, false, false},
      {"ProposeScenariosParams", R"({"crawl_id": "c", "scenarios": [["n", "need"]]})", true,
       false, false, positional},
      {"ProposeScenariosParams",
       R"({"crawl_id": "c", "scenarios": [{"name": "n", "need": "x", "scope": null}]})", true,
       true, true},
      {"SubmitRecommendationParams", R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r"})",
       true, true, true},
      {"SubmitRecommendationParams",
       R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "products": null})", false,
       false, false},
      {"SubmitRecommendationParams",
       R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "no_fit": null})", false, false,
       false},
      {"SubmitRecommendationParams",
       R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "products": [{"url": "u",)"
       R"( "reasons": [{"text": "t", "quote": "q"}]}]})",
       true, true, true},
      {"SubmitRecommendationParams",
       R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "products": [["u"]]})", true,
       false, false, positional},
      {"SubmitRecommendationParams",
       R"({"crawl_id": "c", "scenario_id": "s", "run_label": "r", "products": [{"url": "u",)"
       R"( "reasons": [{"text": "t"}]}]})",
       false, false, false},
      {"AuditArgs", "{}", true, true, true},
      {"RunArgs", "{}", false, false, false},
      {"RunArgs", R"({"crawl_id": "", "run_label": null})", true, true, true},
  };
  return list;
}

// Needs no outside program, so it guards the reader and the consistency of the table even where
// neither validator is installed.
TEST(InputSchema, TheReaderAcceptsWhatTheSchemaValidatorsAccept) {
  for (const Case& c : cases()) {
    // The text has to be valid JSON even in a row that expects a refusal; 18446744073709551616,
    // for one, must parse here and be turned down by the reader.
    auto arguments = core::json::parse(c.arguments);
    ASSERT_TRUE(arguments) << c.arguments;
    auto read = record_named(c.record).read(*arguments);
    EXPECT_EQ(bool(read), c.reader) << c.record << " " << c.arguments
                                    << (read ? "" : ": " + read.error());
    // Works on the table alone: a difference without a reason fails, and so does a reason left
    // behind after the verdicts have been brought into line.
    const bool differs = c.reader != c.python || c.reader != c.ajv;
    EXPECT_EQ(differs, std::string_view(c.why) != "") << c.arguments;
  }
}

// A file holding every document and every case, as the validators read it.
std::filesystem::path write_check_input(const testing::TempDir& dir) {
  core::json::Array list;
  for (const Case& c : cases()) {
    core::json::Object o;
    o.insert_or_assign("record", c.record);
    // Kept as text and not as a nested value, so that numbers such as 1e3 or 18446744073709551616
    // reach the validators exactly as the table spells them.
    o.insert_or_assign("arguments", std::string(c.arguments));
    list.emplace_back(std::move(o));
  }
  // What tools/list advertises is checked too, the tools without a record
  // included.
  core::json::Value schemas = all_schemas();
  // Held in a local because the loop below walks references into it.
  const core::json::Value listed = ToolCatalogue::build().list();
  for (const core::json::Value& tool : listed.as_object().find("tools")->as_array()) {
    // The prefix "tool " keeps a tool's entry from replacing a record of the same name. No case
    // refers to these entries; they are there so that the scripts check or compile them with the
    // rest.
    schemas.as_object().insert_or_assign(
        "tool " + tool.as_object().find("name")->as_string(), *tool.as_object().find("inputSchema"));
  }
  core::json::Object all;
  all.insert_or_assign("schemas", std::move(schemas));
  all.insert_or_assign("cases", std::move(list));
  const auto path = dir.path() / "schemas.json";
  // The unnamed stream is flushed and closed at the end of the statement, before the path is
  // handed to another process.
  std::ofstream(path) << core::json::serialize(all);
  return path;
}

// Both validators register the four number formats with their ranges; the
// case arguments are texts, parsed by each validator's own JSON reader.
constexpr const char* kPythonCheck = R"(
import json, sys
from jsonschema import Draft202012Validator, FormatChecker
data = json.load(open(sys.argv[1]))
formats = FormatChecker()
def integer_format(top):
    def check(x):
        if isinstance(x, bool) or not isinstance(x, (int, float)):
            return True
        return float(x).is_integer() and 0 <= x <= top
    return check
formats.checks("uint32")(integer_format(2**32 - 1))
formats.checks("uint64")(integer_format(2**64 - 1))
formats.checks("uint")(integer_format(2**64 - 1))
formats.checks("double")(lambda x: True)
for schema in data["schemas"].values():
    Draft202012Validator.check_schema(schema)
out = []
for case in data["cases"]:
    v = Draft202012Validator(data["schemas"][case["record"]], format_checker=formats)
    out.append(v.is_valid(json.loads(case["arguments"])))
print(json.dumps(out))
)";

// Under `node -e` the first extra argument is process.argv[1], as there is no script file to take
// that place. Strict mode makes unknown keywords and formats an error, and allowUnionTypes permits
// type lists such as ["integer","null"]. The formats are declared for numbers, so null passes them
// untouched. All schemas are compiled before the first case is judged, so one bad schema means no
// verdicts at all.
constexpr const char* kAjvCheck = R"(
const fs = require("fs");
const Ajv2020 = require("ajv/dist/2020").default;
const data = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
const ajv = new Ajv2020({strict: true, allowUnionTypes: true});
const integer = (top) => ({type: "number", validate: (x) => Number.isInteger(x) && x >= 0 && x <= top});
ajv.addFormat("uint32", integer(4294967295));
ajv.addFormat("uint64", integer(18446744073709551615));
ajv.addFormat("uint", integer(18446744073709551615));
ajv.addFormat("double", {type: "number", validate: () => true});
const compiled = {};
for (const [name, schema] of Object.entries(data.schemas)) compiled[name] = ajv.compile(schema);
console.log(JSON.stringify(data.cases.map((c) => compiled[c.record](JSON.parse(c.arguments)))));
)";

// Shared by both validators; `column` picks the field of Case that holds the expected verdict.
// Returns void because the ASSERT macros leave the function with a bare return.
void expect_validator(const std::string& output, bool Case::*column, const char* validator) {
  auto verdicts = core::json::parse(output);
  // A script that fails prints no list of verdicts; its output goes into the message, as it may be
  // the only hint of the cause.
  ASSERT_TRUE(verdicts && verdicts->is_array()) << validator << " said: " << output;
  // Verdicts carry no names and are matched by index, so a length that differs would make the loop
  // read past the end or leave rows unchecked.
  ASSERT_EQ(verdicts->as_array().size(), cases().size());
  for (std::size_t i = 0; i < cases().size(); ++i) {
    const Case& c = cases()[i];
    EXPECT_EQ(verdicts->as_array()[i].as_bool(), c.*column)
        << validator << " on " << c.record << " " << c.arguments;
  }
}

// The script first checks each schema against the Draft 2020-12 meta-schema, then judges the
// cases. The formats it registers are applied because the checker is handed to the validator; by
// default jsonschema does not enforce `format`, and 4294967296 would pass as a uint32.
TEST(InputSchema, Draft202012CheckSchemaOfPythonJsonschema) {
  QUARNEL_NEEDS_ORACLE(testing::python_modules_available({"jsonschema"}), "python3-jsonschema",
                       testing::apt_install("python3-jsonschema"));
  // Declared before the run and kept to the end of the test, because the input file lies inside
  // it.
  testing::TempDir dir;
  const auto input = write_check_input(dir);
  expect_validator(testing::python_oracle_output(kPythonCheck, {input.string()}), &Case::python,
                   "jsonschema");
}

TEST(InputSchema, CompiledByAjvInStrictMode) {
  QUARNEL_NEEDS_ORACLE(testing::program_available("node") && testing::npm_module_available("ajv"),
                       "ajv", testing::npm_install("ajv@8.20.0"));
  testing::TempDir dir;
  const auto input = write_check_input(dir);
  // `require` does not search globally installed modules by itself; NODE_PATH adds their directory
  // and has to be set before node starts. The 1 overwrites an existing value, and the setting
  // stays for the rest of this process.
  setenv("NODE_PATH", testing::npm_global_modules().c_str(), 1);
  expect_validator(testing::oracle_output({"node", "-e", kAjvCheck, input.string()}), &Case::ajv,
                   "ajv");
}

}  // namespace
}  // namespace quarnel::mcp

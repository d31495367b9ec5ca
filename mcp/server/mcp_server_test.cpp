/*
 * Hands requests to a McpServer as a session would and pins the exact texts, error codes and JSON
 * that come back. A Fixture joins one service and one server over a temporary folder, and the
 * settings tests open a second service on the same data folder to play another program. The
 * catalogue tests look at the built tool list alone, while the glue tests call a tool binding
 * directly, past the catalogue. The watcher and listen tests run for as long as their session
 * does, so they are spawned on the service's runtime and meet the test through mutexes, condition
 * variables and promises.
 */
#include "mcp/server/mcp_server.h"

#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>

#include "core/json/json.h"
#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service_testing.h"
#include "service/settings/settings_file.h"
#include "service/settings/settings_follow.h"
#include "testing/temp_dir.h"

namespace quarnel::mcp {

// A record for the glue's tests: one required text.
struct ProbeParams {
  // Steers `probe_handler`: "fail" makes it fail, and another text comes back under `alpha`.
  std::string crawl_id;
};
// Both specialisations stand outside the unnamed namespace below, since a specialisation must be
// declared in a namespace that encloses its template, and before the first use that would
// instantiate the general one.
template <>
core::Result<ProbeParams, std::string> read_params<ProbeParams>(const core::json::Value& arguments) {
  // An absent key gives a null pointer. The text returned for it is what a client reads after
  // "failed to deserialize parameters: ", so the glue test pins both halves together.
  const auto* id = arguments.as_object().find("crawl_id");
  if (!id) return core::fail(std::string("missing field `crawl_id`"));
  return ProbeParams{id->as_string()};
}
template <>
core::json::Value input_schema<ProbeParams>() {
  return core::json::Object{{"type", "object"}, {"required", core::json::Array{"crawl_id"}}};
}

namespace {
namespace json = core::json;
using quarnel::testing::TempDir;

// Member order matters: the folder must exist before the service opens its data in it, and the
// server is built from the service. Destruction runs the other way, so the folder goes last.
struct Fixture {
  TempDir dir{"quarnel-mcp-server"};
  service::Service service = service::testing::open_or_die(service::testing::small_options(dir / "data"));
  // Built with the console's switch ignored, so requests are answered although the default
  // settings have that switch off.
  McpServer server{service};

  // Takes the way a session takes, through `server.call` with a method name, and blocks until the
  // coroutine has its answer. The context is a default one; a test that needs `end_session`,
  // `notify`, a revision or a cancel signal builds its own.
  CallResult call(std::string method, std::optional<json::Value> params = std::nullopt) {
    Message request;
    request.kind = MessageKind::request;
    request.id = 1;
    request.method = std::move(method);
    request.params = std::move(params);
    return service::block_on(service, server.call(std::move(request), CallContext{}));
  }
  // Writes a crawl file with two addresses and the given findings, then has the service open it.
  // The id returned is the file's stem for the names used here: "shop.quarnel" opens as `shop`.
  // The crawl is never started.
  std::string open(const std::string& stem, std::vector<store::Finding> findings = {}) {
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    auto file = service::testing::make_crawl_file(dir / (stem + ".quarnel"), config,
                                                  {{"https://s.test/"}, {"https://s.test/a"}}, findings);
    // The file is closed first, so that the service is the one holder when it opens the same path.
    EXPECT_TRUE(file->close());
    return *service::block_on(service, service.open_crawl(dir / (stem + ".quarnel")));
  }
};

// For a result already known to hold a value, since it is dereferenced without a look. The
// reference points into the result, so the result has to be kept in a variable for as long as the
// object is read.
const json::Object& object(const CallResult& result) { return result->as_object(); }

TEST(ToolCatalogue, ListsFortyFourToolsInByteOrder) {
  const auto catalogue = ToolCatalogue::build();
  // Kept in a variable because `tools` below refers into it.
  const auto list = catalogue.list();
  const auto& tools = list.as_object().find("tools")->as_array();
  ASSERT_EQ(tools.size(), 44u);
  std::vector<std::string> names;
  for (const auto& tool : tools) {
    const auto& entry = tool.as_object();
    names.push_back(entry.find("name")->as_string());
    EXPECT_FALSE(entry.contains("title") || entry.contains("outputSchema") || entry.contains("icons"));
    EXPECT_FALSE(entry.find("annotations")->as_object().contains("title"));
    EXPECT_TRUE(entry.find("inputSchema")->is_object());
  }
  EXPECT_EQ(names.front(), "accept_finding");
  EXPECT_EQ(names[1], "bulk_export");
  EXPECT_EQ(names.back(), "unaccept_finding");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Position of a name in the list; an absent one gives 44, the size. The three names share
  // "list_", after which 'a' sorts before 'c' and "ca" before "cr".
  auto at = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("list_accepted"), at("list_cards"));
  EXPECT_LT(at("list_cards"), at("list_crawls"));
}

TEST(ToolCatalogue, HintsDescriptionsAndSharedSchemas) {
  const auto catalogue = ToolCatalogue::build();
  auto annotations = [&](std::string_view name) {
    // `find` gives a pointer, so `[0]` is a plain dereference and not an array index. The entry is
    // a temporary that lives until `serialize` has returned its text.
    return json::serialize(tool_list_entry(*catalogue.find(name)).as_object().find("annotations")[0]);
  };
  // The texts are compared whole, so the order of the hints and the absence of one both count:
  // `list_cards` has no openWorldHint at all, where `crawl_status` has one that is false.
  EXPECT_EQ(annotations("crawl_status"), R"({"readOnlyHint":true,"openWorldHint":false})");
  EXPECT_EQ(annotations("list_cards"), R"({"readOnlyHint":true})");
  EXPECT_EQ(annotations("delete_crawl"),
            R"({"readOnlyHint":false,"destructiveHint":true,"idempotentHint":false,"openWorldHint":false})");
  EXPECT_EQ(annotations("start_crawl"), R"({"readOnlyHint":false,"destructiveHint":false,"openWorldHint":true})");
  int destructive = 0, open_world = 0;
  for (auto name : {"start_crawl", "resume_crawl", "mirror_site"}) {
    EXPECT_EQ(catalogue.find(name)->hints.open_world, true) << name;
  }
  const auto list = catalogue.list();
  for (const auto& tool : list.as_object().find("tools")->as_array()) {
    const auto& hints = tool.as_object().find("annotations")->as_object();
    // A hint that is absent counts as not set, so the pointer is tested before its value is read.
    if (const auto* d = hints.find("destructiveHint"); d && d->as_bool()) ++destructive;
    if (const auto* o = hints.find("openWorldHint"); o && o->as_bool()) ++open_world;
  }
  // With the checks above, the totals leave room for no other tool: the one destructive tool is
  // `delete_crawl`, and the three open-world ones are those named in the loop. A new tool with
  // either hint set must change these numbers.
  EXPECT_EQ(destructive, 1);
  EXPECT_EQ(open_world, 3);

  const auto& query = catalogue.find("query_urls")->description;
  EXPECT_NE(query.find(R"({crawl_id, filter: "page_titles.missing"})"), std::string_view::npos);
  EXPECT_NE(query.find(R"(`tab: "logs"`)"), std::string_view::npos);
  EXPECT_EQ(catalogue.find("list_mirrors")->description,
            "All mirror (website download) jobs, newest first, each with its `state` "
            "(running/completed/cancelled/failed/interrupted; a job none of whose downloads came, or that reached "
            "nothing, is failed), its `outcome` (as mirror_status gives it) and, when downloads failed or nothing "
            "was reached, its `reason`.");
  // Names are matched case for case, which lets the call test below use `Start_Crawl` as an
  // unknown tool.
  EXPECT_EQ(catalogue.find("Start_Crawl"), nullptr);

  // Tools that read one record advertise one schema object.
  auto schema = [&](std::string_view name) { return catalogue.find(name)->input_schema; };
  // These compare pointers, not JSON: two equal schemas built apart would fail here.
  for (auto name : {"stop_crawl", "run_analysis", "list_accepted"}) EXPECT_EQ(schema(name), schema("pause_crawl"));
  EXPECT_EQ(schema("get_inlinks"), schema("get_outlinks"));
  EXPECT_EQ(schema("mirror_status"), schema("cancel_mirror"));
  EXPECT_NE(schema("pause_crawl"), schema("get_inlinks"));
  EXPECT_EQ(json::serialize(*schema("list_plugins")), R"({"type":"object","properties":{}})");
  EXPECT_EQ(json::serialize(*schema("open_crawl")->as_object().find("required")), R"(["path"])");
}

TEST(McpServer, ToolCallsAnswerOneTextItem) {
  Fixture f;
  auto unknown = f.call("tools/call", json::Object{{"name", "Start_Crawl"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), (RpcError{rpc_code::invalid_params, "tool not found", std::nullopt}));

  // `list_plugins` advertises no parameters, yet arguments that are an array and not an object
  // still end the call as a protocol error.
  auto bad = f.call("tools/call", json::Object{{"name", "list_plugins"}, {"arguments", json::Array{}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, rpc_code::invalid_params);

  // Arguments that do not fit the record end the call as a protocol error,
  // without or with an arguments object alike.
  for (const auto& params : {json::Object{{"name", "crawl_status"}},
                             json::Object{{"name", "crawl_status"}, {"arguments", json::Object{}}},
                             json::Object{{"name", "crawl_status"}, {"arguments", json::Object{{"Crawl_Id", "x"}}}}}) {
    // The last case has a key that differs from `crawl_id` only in case. It counts as missing, so
    // all three give the same text.
    auto unread = f.call("tools/call", params);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(), (RpcError{rpc_code::invalid_params,
                                        "failed to deserialize parameters: missing field `crawl_id`", std::nullopt}));
  }

  // A number past a double's range, kept by the payload's reading, fails
  // only the call that holds it, as its parameters.
  auto huge = json::parse_record_file(
      R"({"name": "query_urls", "arguments": {"crawl_id": "x", "tab": "internal", "limit": 1e309}})");
  // The largest double is about 1.8e308, so 1e309 does not fit one. The payload itself must still
  // parse, or the call would never get as far as its parameters.
  ASSERT_TRUE(huge);
  auto out_of_range = f.call("tools/call", *huge);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error(), (RpcError{rpc_code::invalid_params,
                                             "failed to deserialize parameters: number out of range", std::nullopt}));

  // A handler's failure is a result flagged as an error.
  auto failed = f.call("tools/call", json::Object{{"name", "crawl_status"}, {"arguments", json::Object{{"crawl_id", "gone"}}}});
  // These arguments read well, but no crawl `gone` is open: the answer holds a value, and the
  // failure shows only in its `isError`.
  ASSERT_TRUE(failed);
  EXPECT_EQ(object(failed).find("isError")->as_bool(), true);
  EXPECT_EQ(object(failed).find("content")->as_array().size(), 1u);
}

// Each call works from the settings as another program left them, for the
// window's server and the console's alike; only the console's follows the
// console's switch, and ends its session when it finds it off.
TEST(McpServer, EveryCallReadsTheSettingsAsTheyAreNow) {
  Fixture f;
  // Made from the same service as `f.server`, so the two servers differ only in whether they
  // follow the switch.
  McpServer console(f.service, ConsoleSwitch::followed);
  const auto folder = f.dir / "imports";
  std::filesystem::create_directories(folder);
  f.dir.write("imports/a.csv", "Address\nhttps://s.test/\n");
  const json::Object import_call{
      {"name", "import_data"},
      {"arguments", json::Object{{"crawl_id", "c1"}, {"path", (folder / "a.csv").string()}}}};
  // Brings both kinds of answer to one text: the first content item's for a result, flagged as an
  // error or not, and the message for a protocol error. A refusal can then be compared in the same
  // way as a tool's answer.
  const auto text_of = [](const CallResult& result) {
    return result ? object(result).find("content")->as_array()[0].as_object().find("text")->as_string()
                  : result.error().message;
  };
  // Shared by the calls to both servers and never set back, so the window's server has to be
  // checked before the console's ends its session.
  bool ended = false;
  const auto call = [&](McpServer& server) {
    Message request;
    request.kind = MessageKind::request;
    request.id = 1;
    request.method = "tools/call";
    request.params = json::Value(import_call);
    CallContext context;
    context.end_session = [&] { ended = true; };
    return text_of(service::block_on(f.service, server.call(std::move(request), context)));
  };
  // The starting point: no import folder is set, and the answer says so. The later checks look for
  // this text having gone.
  EXPECT_NE(call(f.server).find("none is set"), std::string::npos);

  // Plays the other program. It writes to the same data folder, and the servers are expected to
  // notice the change at their next request.
  service::Service other = service::testing::open_or_die(service::testing::small_options(f.dir / "data"));
  // The switch is turned on together with the folder, since the console's server refuses a request
  // while it is off.
  ASSERT_TRUE(other.modify_settings([&](service::Settings& s) {
    s.mcp.import_dir = folder.string();
    s.cli.enabled = true;
  }));
  // Crawl `c1` is never opened, so no import is expected to succeed. What counts is that neither
  // complaint about the import folder is left in the answer.
  for (McpServer* server : {&f.server, &console}) {
    const std::string answer = call(*server);
    EXPECT_EQ(answer.find("none is set"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("does not exist"), std::string::npos) << answer;
  }

  ASSERT_TRUE(other.modify_settings([](service::Settings& s) { s.cli.enabled = false; }));
  EXPECT_EQ(call(f.server).find("the command line interface is disabled"), std::string::npos);
  EXPECT_FALSE(ended);
  EXPECT_EQ(call(console), service::kCliDisabledText);
  EXPECT_TRUE(ended);
}

// A settings.json there but unreadable leaves the console's switch
// unchecked: the console's server refuses until it reads again, and the
// window's goes on with the copy it holds. One removed gives the defaults,
// the switch off among them.
TEST(McpServer, SettingsThatCannotBeReadOrAreGone) {
  Fixture f;
  McpServer console(f.service, ConsoleSwitch::followed);
  const auto folder = f.dir / "imports";
  std::filesystem::create_directories(folder);
  f.dir.write("imports/a.csv", "Address\nhttps://s.test/\n");
  bool ended = false;
  const auto call = [&](McpServer& server) {
    Message request;
    request.kind = MessageKind::request;
    request.id = 1;
    request.method = "tools/call";
    request.params = json::Value(json::Object{
        {"name", "import_data"},
        {"arguments", json::Object{{"crawl_id", "c1"}, {"path", (folder / "a.csv").string()}}}});
    CallContext context;
    context.end_session = [&] { ended = true; };
    auto result = service::block_on(f.service, server.call(std::move(request), context));
    return result ? object(result).find("content")->as_array()[0].as_object().find("text")->as_string()
                  : result.error().message;
  };
  service::Service other = service::testing::open_or_die(service::testing::small_options(f.dir / "data"));
  ASSERT_TRUE(other.modify_settings([&](service::Settings& s) {
    s.mcp.import_dir = folder.string();
    s.cli.enabled = true;
  }));
  // This call has to come before the file is made unreadable. `f.server` has not been called yet
  // in this test, so the copy of the settings it answers from further down, import folder
  // included, is the one the shared service reads here.
  ASSERT_EQ(call(console).find("none is set"), std::string::npos);

  const auto file = service::settings_path(f.dir / "data");
  // A folder in the file's place gives a path that exists but cannot be read as settings. The file
  // is moved away first, because a folder cannot be created under a name a file holds, and it is
  // kept so that its content can come back.
  std::filesystem::rename(file, f.dir / "kept.json");
  std::filesystem::create_directory(file);
  EXPECT_EQ(call(console), service::cli_switch_unchecked_text(file.string() + " is a folder, not a file"));
  // The request is refused but the session stays, unlike with a switch found off: the next request
  // may find the file readable again.
  EXPECT_FALSE(ended);
  EXPECT_EQ(call(f.server).find("none is set"), std::string::npos);
  // The folder must go before the file returns, since a file cannot be renamed onto a folder.
  std::filesystem::remove(file);
  std::filesystem::rename(f.dir / "kept.json", file);
  EXPECT_EQ(call(console).find("none is set"), std::string::npos);

  std::filesystem::remove(file);
  // A removed file does not count as unreadable: the held copy is dropped for the defaults, so the
  // import folder is unset again even for the window's server.
  EXPECT_NE(call(f.server).find("none is set"), std::string::npos);
  EXPECT_EQ(call(console), service::kCliDisabledText);
  EXPECT_TRUE(ended);
}

TEST(McpServer, AStubToolAnswersNotAvailable) {
  Fixture f;
  // Called through its binding and not by `tools/call`, so the test does not depend on which tools
  // of the catalogue are stubs.
  const ToolBinding stub = stub_binding("get_card");
  const auto outcome = service::block_on(f.service, stub.call(f.server, json::Object{{"x", 1}}, nullptr));
  // Two layers are checked: the outer result says that no protocol error occurred, the inner
  // outcome that the tool itself failed.
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->is_error());
  EXPECT_EQ(outcome->error_text(), "the `get_card` tool is not available yet in this build of quarnel");
  EXPECT_EQ(*stub.input_schema, input_schema<GetCardParams>());  // the record's schema, though nothing reads it
}

// Counts the handler's runs, at namespace scope because the handler is a plain function. The glue
// test expects zero before its first good record, so no other test may call the handler.
int probe_calls = 0;
// Takes its record by value, so the coroutine keeps its own copy across suspensions.
Awaitable<ToolOutcome> probe_handler(McpServer&, ProbeParams params) {
  ++probe_calls;
  if (params.crawl_id == "fail") co_return core::fail(std::string("it failed"));
  // `zeta` goes in ahead of `alpha` so that an answer sorted by key would show. The accented
  // letters, the solidus and the line break show which characters are escaped: only the line break
  // is.
  co_return json::Value(json::Object{{"zeta", "\xc3\xa9t\xc3\xa9/\n"}, {"alpha", params.crawl_id}});
}
int calls_without_params = 0;
Awaitable<ToolOutcome> bare_handler(McpServer&) {
  ++calls_without_params;
  co_return json::Value(json::Object{});
}

TEST(McpServer, TheGlueReadsTheRecordBeforeTheHandler) {
  Fixture f;
  // A handler cannot return a bare string: it has to say `core::fail` for an error text or build a
  // JSON value for an answer, so one is never taken for the other.
  static_assert(!std::is_convertible_v<std::string, ToolOutcome>);
  auto probe = with_params<ProbeParams>(&probe_handler);
  // Folds the three ways a call can end into one text: "rpc <code>: <message>" for a protocol
  // error, "error: <text>" for a handler's failure, and the plain JSON for an answer.
  auto run = [&](const ToolBinding& binding, json::Value arguments) -> std::string {
    const auto outcome = service::block_on(f.service, binding.call(f.server, arguments, nullptr));
    if (!outcome) return "rpc " + std::to_string(outcome.error().code) + ": " + outcome.error().message;
    return outcome->is_error() ? "error: " + outcome->error_text() : json::serialize(outcome->answer());
  };
  // A record that does not read is a protocol error, and the handler never runs.
  EXPECT_EQ(run(probe, json::Object{}), "rpc -32602: failed to deserialize parameters: missing field `crawl_id`");
  EXPECT_EQ(probe_calls, 0);
  EXPECT_EQ(run(probe, json::Object{{"crawl_id", "fail"}}), "error: it failed");
  // Keys in the order the answer was built; non-ASCII text and the solidus as they are.
  EXPECT_EQ(run(probe, json::Object{{"crawl_id", "c"}}), "{\"zeta\":\"\xc3\xa9t\xc3\xa9/\\n\",\"alpha\":\"c\"}");
  EXPECT_EQ(*probe.input_schema, input_schema<ProbeParams>());
  EXPECT_EQ(probe.input_schema, with_params<ProbeParams>(&probe_handler).input_schema);  // one schema, shared

  auto bare = without_params(&bare_handler);
  // Arguments the schema does not name are accepted and ignored; the count below shows that the
  // handler did run.
  EXPECT_EQ(run(bare, json::Object{{"anything", json::Array{1, 2}}}), "{}");
  EXPECT_EQ(calls_without_params, 1);
  EXPECT_EQ(json::serialize(*bare.input_schema), R"({"type":"object","properties":{}})");
}

TEST(McpServer, ResourcesOfTheOpenCrawls) {
  Fixture f;
  EXPECT_EQ(json::serialize(*f.call("resources/list")), R"({"resources":[]})");
  EXPECT_EQ(json::serialize(*f.call("resources/templates/list")),
            R"({"resourceTemplates":[{"uriTemplate":"quarnel://crawl/{id}","name":"crawl summary",)"
            R"("mimeType":"application/json"},{"uriTemplate":"quarnel://crawl/{id}/issues","name":"crawl issues",)"
            R"("mimeType":"application/json"}]})");
  // Opened out of order on purpose. The list comes back by id in byte order, digits before
  // letters, so 20250301-000000 is first and `my crawl` last, each crawl's summary directly before
  // its issues. The space in an id stays as it is in the address.
  f.open("20250302-000000");
  f.open("my crawl");
  f.open("20250301-000000");
  const auto listed = f.call("resources/list");
  std::vector<std::string> uris;
  for (const auto& r : object(listed).find("resources")->as_array()) {
    uris.push_back(r.as_object().find("uri")->as_string() + " | " + r.as_object().find("name")->as_string());
  }
  EXPECT_EQ(uris, (std::vector<std::string>{
                      "quarnel://crawl/20250301-000000 | crawl 20250301-000000",
                      "quarnel://crawl/20250301-000000/issues | crawl 20250301-000000 issues",
                      "quarnel://crawl/20250302-000000 | crawl 20250302-000000",
                      "quarnel://crawl/20250302-000000/issues | crawl 20250302-000000 issues",
                      "quarnel://crawl/my crawl | crawl my crawl",
                      "quarnel://crawl/my crawl/issues | crawl my crawl issues",
                  }));
  const auto& first = object(listed).find("resources")->as_array()[0].as_object();
  EXPECT_EQ(first.find("description")->as_string(), "Crawl summary: state, counts, configuration and issue totals (JSON)");
}

TEST(McpServer, ReadingAResourceThatIsNotThere) {
  Fixture f;
  // One crawl is open, so the cases below fail because of their address and not because nothing is
  // open.
  f.open("shop");
  const std::string expected = "; expected quarnel://crawl/<crawl id>[/issues]";
  const std::pair<std::string, std::string> cases[] = {
      {"quarnel://crawls/shop", "unknown resource quarnel://crawls/shop" + expected},
      {"QUARNEL://CRAWL/shop", "unknown resource QUARNEL://CRAWL/shop" + expected},
      {"quarnel://crawl/", "crawl  is not open; see list_crawls / open_crawl"},
      {"quarnel://crawl//issues", "crawl  is not open; see list_crawls / open_crawl"},
      {"quarnel://crawl/shop/issues/", "crawl shop/issues/ is not open; see list_crawls / open_crawl"},
      {"quarnel://crawl/other", "crawl other is not open; see list_crawls / open_crawl"},
  };
  for (const auto& [uri, message] : cases) {
    auto read = f.call("resources/read", json::Object{{"uri", uri}});
    ASSERT_FALSE(read) << uri;
    EXPECT_EQ(read.error(), (RpcError{rpc_code::resource_not_found, message, std::nullopt}));
  }
}

TEST(McpServer, ReadingTheSummaryAndTheIssues) {
  Fixture f;
  // The finding is stored in the file, so the issues page has an entry although the crawl never
  // ran.
  const auto id = f.open("shop", {{"page_titles.missing", "https://s.test/a", {}}});
  auto summary = f.call("resources/read", json::Object{{"uri", "quarnel://crawl/shop"}});
  ASSERT_TRUE(summary) << summary.error().message;
  const auto& content = object(summary).find("contents")->as_array().at(0).as_object();
  EXPECT_EQ(content.find("uri")->as_string(), "quarnel://crawl/shop");
  EXPECT_EQ(content.find("mimeType")->as_string(), "application/json");
  // The summary travels as a JSON text inside the JSON answer, so it is parsed a second time here.
  auto answer = *json::parse(content.find("text")->as_string());
  EXPECT_EQ(answer.as_object().find("crawl_id")->as_string(), id);
  // Never started: no issue counts.
  EXPECT_FALSE(answer.as_object().contains("issue_counts"));

  auto issues = f.call("resources/read", json::Object{{"uri", "quarnel://crawl/shop/issues"}});
  ASSERT_TRUE(issues) << issues.error().message;
  const auto text = object(issues).find("contents")->as_array().at(0).as_object().find("text")->as_string();
  const auto page = *json::parse(text);
  EXPECT_EQ(page.as_object().find("offset")->as_unsigned(), 0u);
  EXPECT_EQ(page.as_object().find("issues")->as_array().at(0).as_object().find("id")->as_string(),
            "page_titles.missing");
  EXPECT_EQ(text.find("\": "), std::string::npos) << "compact JSON: " << text;
}

TEST(OpenCrawlWatcher, RelevantEventsOnly) {
  using service::event::Crawl;
  using crawler::event::StateChanged;
  using service::CrawlState;
  // Of the state changes only running, finished and failed count. The watcher test below relies on
  // this when it emits a pause and expects nothing to be sent for it.
  const std::pair<service::ServiceEvent, bool> cases[] = {
      {service::event::CrawlOpened{"a"}, true},
      {service::event::CrawlClosed{"a"}, true},
      {Crawl{"a", StateChanged{CrawlState::running}}, true},
      {Crawl{"a", StateChanged{CrawlState::finished}}, true},
      {Crawl{"a", StateChanged{CrawlState::failed}}, true},
      {Crawl{"a", StateChanged{CrawlState::paused}}, false},
      {Crawl{"a", StateChanged{CrawlState::analysing}}, false},
      {Crawl{"a", StateChanged{CrawlState::idle}}, false},
      {Crawl{"a", crawler::event::Progress{}}, false},
      {service::event::SettingsChanged{}, false},
  };
  for (const auto& [event, relevant] : cases) EXPECT_EQ(changes_open_crawls(event), relevant) << event.index();
}

TEST(OpenCrawlWatcher, NotifiesUntilASendFailsOrTheSessionEnds) {
  Fixture f;
  // Guards `sent` and `accept`, which the watcher's coroutine and the test both use.
  std::mutex mutex;
  std::condition_variable changed;
  int sent = 0;
  bool accept = true;
  auto end = std::make_shared<CancelSignal>();
  // Stands for the session's send. Its return value tells the watcher whether the notification
  // went out; false has to end it.
  auto notify = [&](json::Value notification) {
    EXPECT_EQ(json::serialize(notification), R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})");
    std::lock_guard lock(mutex);
    ++sent;
    changed.notify_all();
    return accept;
  };
  auto sent_at_least = [&](int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return sent >= n; });
  };
  std::promise<void> ended;
  // Subscribed before the crawl is opened, so that the opening reaches this receiver even if the
  // watcher starts late.
  auto receiver = f.service.subscribe();
  boost::asio::co_spawn(boost::asio::make_strand(f.service.runtime().executor()),
                        watch_open_crawls(notify, std::move(receiver), end),
                        [&](std::exception_ptr) { ended.set_value(); });
  f.open("one");  // opened: one
  f.service.emit(service::event::Crawl{"one", crawler::event::StateChanged{service::CrawlState::paused}});
  f.service.emit(service::event::Crawl{"one", crawler::event::StateChanged{service::CrawlState::running}});
  // The opening and the running state make two, and the pause adds none. Both must have gone out
  // before `accept` turns false, or the watcher would end at one of them.
  sent_at_least(2);
  {
    std::lock_guard lock(mutex);
    accept = false;
  }
  f.service.emit(service::event::CrawlClosed{"one"});  // the send fails: the watcher ends
  ended.get_future().wait();
  // The refused send was counted too: 2 + 1 = 3. The mutex is not needed, since the watcher has
  // ended and the wait on its future orders its writes before this read.
  EXPECT_EQ(sent, 3);

  std::promise<void> cancelled;
  // The first watcher ended through its failed send, so `end` is still unset and can serve a
  // second one. No event is emitted this time: only the signal can end it, whether it comes before
  // or after the watcher starts waiting.
  boost::asio::co_spawn(boost::asio::make_strand(f.service.runtime().executor()),
                        watch_open_crawls(notify, f.service.subscribe(), end),
                        [&](std::exception_ptr) { cancelled.set_value(); });
  end->cancel();
  // The wait also keeps the locals that `notify` refers to alive until the coroutine is done.
  cancelled.get_future().wait();
}

// What a listen request sent to its client, for tests to wait on.
struct Outbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> sent;
  // The callback holds `this`, so the outbox must outlive each listen that uses it; the test gets
  // every listen's future before it returns.
  std::function<bool(json::Value)> notify() {
    return [this](json::Value message) {
      std::lock_guard lock(mutex);
      sent.push_back(json::serialize(message));
      changed.notify_all();
      return true;
    };
  }
  // Blocks until `n` messages have been sent and returns a copy of the nth, counted from one:
  // `wait_for(3)` gives `sent[2]`. Messages are never removed, so the count runs on over the
  // listens that share an outbox.
  std::string wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return sent.size() >= n; });
    return sent[n - 1];
  }
};

// A listen answers only when it ends, so blocking on it as `Fixture::call` does would leave no
// chance to cause the changes it forwards. It is spawned instead, and its answer arrives through
// the future. The fixture is held by reference and must outlive the call.
std::future<CallResult> start_listen(Fixture& f, CallContext context, json::Value filter) {
  // Shared between this function and the coroutine, which fulfils the promise after the function
  // has returned.
  auto done = std::make_shared<std::promise<CallResult>>();
  auto future = done->get_future();
  Message request;
  request.kind = MessageKind::request;
  request.id = context.id;
  request.method = "subscriptions/listen";
  request.params = json::Object{{"notifications", std::move(filter)}};
  boost::asio::co_spawn(
      boost::asio::make_strand(f.service.runtime().executor()),
      [&f, request = std::move(request), context = std::move(context), done]() mutable -> Awaitable<void> {
        done->set_value(co_await f.server.call(std::move(request), std::move(context)));
      },
      boost::asio::detached);
  return future;
}

TEST(McpServer, ListenForwardsOpenCrawlChangesFromTheNewestRevisionOn) {
  Fixture f;
  Outbox outbox;
  // The method exists only from the newest revision on, so the same request under an older one is
  // answered as an unknown method, and nothing reaches the outbox.
  CallContext older;
  older.revision = Revision::v2025_06_18;
  older.id = "listen:0";
  older.notify = outbox.notify();
  auto refused = start_listen(f, older, json::Object{{"resourcesListChanged", true}}).get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, rpc_code::method_not_found);

  CallContext modern;
  modern.revision = Revision::v2026_07_28;
  modern.id = "listen:1";
  modern.cancel = std::make_shared<CancelSignal>();
  modern.notify = outbox.notify();
  auto cancel = modern.cancel;
  auto listening = start_listen(
      f, modern,
      json::Object{{"resourcesListChanged", true}, {"toolsListChanged", true}, {"resourceSubscriptions", json::Array{"x"}}});
  // The acknowledgement names only the resource list out of the three things asked for. Waiting
  // for it before opening a crawl makes sure that the listen is under way when the change comes.
  EXPECT_EQ(outbox.wait_for(1),
            R"({"jsonrpc":"2.0","method":"notifications/subscriptions/acknowledged","params":{"_meta":)"
            R"({"io.modelcontextprotocol/subscriptionId":"listen:1"},"notifications":{"resourcesListChanged":true}}})");
  f.open("one");
  EXPECT_EQ(outbox.wait_for(2),
            R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed","params":{"_meta":)"
            R"({"io.modelcontextprotocol/subscriptionId":"listen:1"}}})");
  // Cancelling is the normal end of a listen: it gives a result with the subscription's id, not an
  // error.
  cancel->cancel();
  auto ended = listening.get();
  ASSERT_TRUE(ended);
  EXPECT_EQ(json::serialize(*ended), R"({"_meta":{"io.modelcontextprotocol/subscriptionId":"listen:1"}})");

  // A filter without resource list changes ends at the first change it cannot pass on.
  modern.id = "listen:2";
  // A fresh signal is needed, since the earlier one is already cancelled and would end this listen
  // at once.
  modern.cancel = std::make_shared<CancelSignal>();
  auto deaf = start_listen(f, modern, json::Object{{"toolsListChanged", true}});
  EXPECT_NE(outbox.wait_for(3).find(R"("notifications":{})"), std::string::npos);
  f.service.emit(service::event::CrawlClosed{"one"});
  EXPECT_TRUE(deaf.get());
  // One acknowledgement and one change from the first listen, and one acknowledgement from this
  // one, make three: the closing was not passed on. The listen has ended, so the list is read
  // without the mutex.
  EXPECT_EQ(outbox.sent.size(), 3u);
}

}  // namespace
}  // namespace quarnel::mcp

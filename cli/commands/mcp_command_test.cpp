/*
 * Runs the `mcp` command as a child process and judges it by its output lines, its exit code and
 * the moment it ends. Some sessions get their whole input at once from a pipe or file; the live
 * ones read a named pipe that the test holds open while it rewrites settings.json; others are
 * driven by the SDK clients under node. The live tests must close their end only after seeing the
 * process end, or the end of input could be what ended it. The golden sessions sort their answers
 * first, because calls may finish in any order.
 */
#include "cli/commands/mcp_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/testing/cli_run.h"
#include "cli/testing/site_fixture.h"
#include "core/json/json.h"
#include "testing/eventually.h"
#include "testing/oracle.h"

namespace quarnel::cli {
namespace {
namespace json = core::json;
using testing::DataDir;

// Fails the test for a line that is not JSON but goes on, so the remaining messages still come
// back, in the order they were written.
std::vector<json::Value> lines_of(const std::string& out) {
  std::vector<json::Value> messages;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto message = json::parse(line);
    EXPECT_TRUE(message) << "not a JSON-RPC line: " << line;
    if (message) messages.push_back(std::move(*message));
  }
  return messages;
}

// A whole session through a pipe: standard output carries the answers and
// nothing else, and the end of input ends the program with 0.
TEST(McpCommand, OneSessionOverStandardInputAndOutput) {
  const DataDir data;
  // Six lines go in and five answers come out: the notification gets none, and the line that is
  // not JSON gets an error whose id is null.
  const std::string script =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/list"}
{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nope"}}
{"jsonrpc":"2.0","id":4,"method":"resources/list"}
not json
)";
  // The '%s' format passes the script through unchanged, so a percent sign or backslash in it
  // would not be interpreted. The program is last in the pipeline, so its exit code is the one the
  // shell returns.
  const auto run = testing::run_cli(
      {"-c", "printf '%s' \"$2\" | \"$0\" --data-dir \"$1\" mcp", QUARNEL_CLI_PATH, data.dir.path().string(), script},
      {}, "/bin/bash");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto messages = lines_of(run.out);
  ASSERT_EQ(messages.size(), 5u) << run.out;
  std::map<std::string, json::Value> by_id;
  // Answers are looked up by the text of their id, not by position. The parse error has no request
  // to belong to and lands under "null".
  for (const auto& m : messages) by_id[json::serialize(*m.as_object().find("id"))] = m;
  EXPECT_EQ(by_id["1"].as_object().find("result")->as_object().find("protocolVersion")->as_string(), "2025-06-18");
  EXPECT_EQ(by_id["2"].as_object().find("result")->as_object().find("tools")->as_array().size(), 44u);
  EXPECT_EQ(json::serialize(*by_id["3"].as_object().find("error")), R"({"code":-32602,"message":"tool not found"})");
  EXPECT_EQ(json::serialize(*by_id["4"].as_object().find("result")), R"({"resources":[]})");
  // In JSON-RPC -32700 is a parse error; -32602 above is invalid params.
  EXPECT_EQ(by_id["null"].as_object().find("error")->as_object().find("code")->as_signed(), -32700);
}

// The answer to request `id` among the lines written so far; null before it.
json::Value answer_to(const std::string& out, int id) {
  // Reads the whole output again at each call, so it can be polled while the session is still
  // writing.
  for (const auto& message : lines_of(out)) {
    const auto* got = message.as_object().find("id");
    // Compares serialised ids, so a number matches only a number: the string "1" would serialise
    // with its quotes.
    if (got && json::serialize(*got) == std::to_string(id)) return message;
  }
  return json::Value();
}

// A session kept open across changes another program makes to the
// settings: each call works from the settings as they are at that call,
// and a console switched off ends the session at its next call.
TEST(McpCommand, ASessionFollowsTheSettingsAndEndsWhenTheConsoleIsSwitchedOff) {
  const DataDir data;
  const auto folder = data.dir / "imports";
  std::filesystem::create_directories(folder);
  // A real file, so that the calls below cannot fail because the path is missing.
  data.dir.write("imports/a.csv", "Address\nhttps://s.test/\n");
  const std::string input = (data.dir / "input").string();
  ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  // `exec` lets the program take over the shell's process, so the pid read from /proc below is the
  // program's and not that of a waiting shell.
  testing::CliProcess session({"-c", "exec \"$0\" --data-dir \"$1\" mcp < \"$2\"", QUARNEL_CLI_PATH,
                               data.dir.path().string(), input},
                              {}, "/bin/bash");
  // Opening a named pipe for writing blocks until a reader opens it, so the session has to be
  // started first. Holding this descriptor keeps the session from seeing the end of its input.
  const int to_session = ::open(input.c_str(), O_WRONLY);
  ASSERT_GE(to_session, 0);
  const auto send = [&](const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::write(to_session, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  // Polls until the answer is there. The predicate stores what it found in `got`, which is then
  // returned; after a timeout `got` is null and the failure shows the session's standard error.
  const auto answer = [&](int id) {
    json::Value got;
    EXPECT_TRUE(quarnel::testing::eventually([&] { return !(got = answer_to(session.out(), id)).is_null(); }))
        << "no answer to " << id << ": " << session.err();
    return json::serialize(got);
  };
  // Begins with a comma because each use puts its own id in front. The same call can then be sent
  // before and after the settings change.
  const std::string import_call =
      R"(,"method":"tools/call","params":{"name":"import_data","arguments":{"crawl_id":"c1","path":")" +
      (folder / "a.csv").string() + R"("}}})";
  send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  send(R"({"jsonrpc":"2.0","id":2)" + import_call);
  EXPECT_NE(answer(2).find("none is set"), std::string::npos);

  // This text is the whole settings file, so it repeats the enabled switch beside the new import
  // folder.
  data.dir.write("settings.json", R"({"cli":{"enabled":true},"mcp":{"import_dir":")" + folder.string() + R"("}})");
  send(R"({"jsonrpc":"2.0","id":3)" + import_call);
  const std::string with_folder = answer(3);
  // The test makes no crawl "c1", so success is not asked for. It is enough that neither complaint
  // about the folder or path comes back, which shows that this call used the new settings.
  EXPECT_EQ(with_folder.find("none is set"), std::string::npos) << with_folder;
  EXPECT_EQ(with_folder.find("does not exist"), std::string::npos) << with_folder;

  // From here on a request is answered with the error, and then the session ends. The code -32603
  // is JSON-RPC's internal error.
  data.dir.write("settings.json", R"({"cli":{"enabled":false}})");
  send(R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})");
  EXPECT_NE(answer(4).find(R"("error":{"code":-32603,"message":"the command line interface is disabled. )"
                            R"(Enable it in Quarnel > Settings > CLI."})"),
            std::string::npos);
  // It ends by itself, its input still open.
  std::string state;
  // The line in /proc looks like "123 (name) S 1 ...", with the state letter two characters after
  // the closing bracket. The last bracket is searched for because the name may contain brackets
  // itself. "Z" means the process has ended but has not been waited for, so this check must come
  // before wait().
  EXPECT_TRUE(quarnel::testing::eventually([&] {
    std::ifstream stat("/proc/" + std::to_string(session.pid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    state = close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2, 1);
    return state == "Z";
  }, std::chrono::seconds(10))) << "state " << state;
  ::close(to_session);
  const auto run = session.wait();
  // A session ended by the switch counts as a failure, unlike one whose input ended, which exits
  // with 0.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: the command line interface is disabled. Enable it in Quarnel > Settings > CLI.\n");
}

// An idle session (no call after the switch) ends too, at the watch's next
// look, its input still open.
TEST(McpCommand, AnIdleSessionEndsWhenTheConsoleIsSwitchedOff) {
  const DataDir data;
  const std::string input = (data.dir / "input").string();
  ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  testing::CliProcess session({"-c", "exec \"$0\" --data-dir \"$1\" mcp < \"$2\"", QUARNEL_CLI_PATH,
                               data.dir.path().string(), input},
                              {}, "/bin/bash");
  const int to_session = ::open(input.c_str(), O_WRONLY);
  ASSERT_GE(to_session, 0);
  // The session is initialised and its answer awaited before the switch changes, so the end is not
  // that of a session that never started.
  const std::string initialize =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})" "\n";
  ASSERT_EQ(::write(to_session, initialize.data(), initialize.size()), static_cast<ssize_t>(initialize.size()));
  EXPECT_TRUE(quarnel::testing::eventually([&] { return !answer_to(session.out(), 1).is_null(); })) << session.err();

  // Nothing is sent after this, so no call can notice the change; only the watch running beside
  // the session can end it.
  data.dir.write("settings.json", R"({"cli":{"enabled":false}})");
  // The same check of the process state as above. The wait is longer because the end depends on
  // when the watch next looks.
  EXPECT_TRUE(quarnel::testing::eventually([&] {
    std::ifstream stat("/proc/" + std::to_string(session.pid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  }, std::chrono::seconds(20)));
  ::close(to_session);
  const auto run = session.wait();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: the command line interface is disabled. Enable it in Quarnel > Settings > CLI.\n");
}

TEST(McpCommand, InputClosedAtOnceIsAFailedInitialisation) {
  const DataDir data;
  const auto run = testing::run_cli(
      {"-c", "\"$0\" --data-dir \"$1\" mcp < /dev/null", QUARNEL_CLI_PATH, data.dir.path().string()}, {},
      "/bin/bash");
  // An input that ends before initialisation is an error, though after it the same end is a normal
  // exit. The message goes to standard error, so standard output stays free of anything but
  // protocol lines.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_NE(run.err.find("MCP initialisation failed: "), std::string::npos) << run.err;
}

// The reference SDK clients drive `quarnel-cli mcp` through a real session:
// lists, a tool, a prompt, the resources and a crawl of a loopback site
// seen through list_changed.
json::Object run_sdk_check(const std::string& script, const std::vector<std::string>& extra) {
  const DataDir data;
  // Five plain pages and none of the other kinds. The site is a local object, so it keeps serving
  // until the script has finished.
  testing::ServedSite site({.pages = 5, .redirects = 0, .missing = 0, .slow = 0, .private_pages = 0});
  // Node looks in NODE_PATH for modules installed globally. It is set in this process, whose
  // environment the script inherits, and stays set afterwards.
  setenv("NODE_PATH", quarnel::testing::npm_global_modules().c_str(), 1);
  // The script gets the program, the data directory and the site's address in this order, then the
  // words in `extra`, such as "pin".
  std::vector<std::string> argv{"node", std::string(QUARNEL_SOURCE_DIR) + "/mcp/testdata/" + script, QUARNEL_CLI_PATH,
                                data.dir.path().string(), site.url("/")};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const auto out = quarnel::testing::oracle_output(argv);
  auto report = json::parse(out);
  EXPECT_TRUE(report && report->is_object()) << out;
  // An unreadable report becomes an empty object. Callers assert that it is not empty before they
  // dereference members, so a broken run fails there instead of crashing.
  return report && report->is_object() ? report->as_object() : json::Object{};
}

// start_crawl of the loopback site announced itself through list_changed and
// its summary resource reads back.
void expect_crawl_seen(const json::Object& report) {
  // A "crawl" member in the report counts as a failure, so the report is printed with it.
  EXPECT_FALSE(report.contains("crawl")) << json::serialize(json::Value(report));
  // The assertion guards the dereference below. It leaves only this helper, not the calling test.
  ASSERT_TRUE(report.contains("read")) << json::serialize(json::Value(report));
  // Searches the serialised text, so a false anywhere inside `read` fails the test.
  EXPECT_EQ(json::serialize(*report.find("read")).find("false"), std::string::npos);
  EXPECT_GE(report.find("list_changed")->as_unsigned(), 1u);
}

TEST(McpCommand, TheSdkClientOverStdio) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("node") &&
                           quarnel::testing::npm_module_available("@modelcontextprotocol/sdk"),
                       "@modelcontextprotocol/sdk", quarnel::testing::npm_install("@modelcontextprotocol/sdk@1.32.3"));
  const auto report = run_sdk_check("sdk_stdio_check.cjs", {});
  ASSERT_FALSE(report.empty());
  // The version is written out here, so a new program version needs this line changed too.
  EXPECT_EQ(json::serialize(*report.find("server")), R"({"name":"quarnel","version":"1.0.2"})");
  EXPECT_EQ(report.find("instructions_bytes")->as_unsigned(), 3119u);
  const auto& tools = report.find("tools")->as_array();
  ASSERT_EQ(tools.size(), 44u);
  // Only the count and the two ends of the tool list are pinned; a tool renamed in between would
  // pass here.
  EXPECT_EQ(tools.front().as_string(), "accept_finding");
  EXPECT_EQ(tools.back().as_string(), "unaccept_finding");
  EXPECT_EQ(json::serialize(*report.find("prompts")),
            R"(["complete_cards","find_broken_links","fix_findings","run_recommendation_tests","seo_audit","title_meta_review"])");
  EXPECT_EQ(report.find("prompt_first_line")->as_string(), "Find the broken links in crawl `x`.");
  EXPECT_EQ(json::serialize(*report.find("templates")), R"(["quarnel://crawl/{id}","quarnel://crawl/{id}/issues"])");
  EXPECT_EQ(report.find("resources_before")->as_unsigned(), 0u);
  EXPECT_EQ(report.find("list_plugins")->as_object().find("items")->as_unsigned(), 1u);
  EXPECT_EQ(report.find("prompt_error")->as_signed(), -32602);
  expect_crawl_seen(report);
}

TEST(McpCommand, TheNewerSdkClientPinnedToTheNewestRevisionAndInLegacyMode) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("node") &&
                           quarnel::testing::npm_module_available("@modelcontextprotocol/client"),
                       "@modelcontextprotocol/client",
                       quarnel::testing::npm_install("@modelcontextprotocol/client@2.3.1"));
  // One script serves both modes, chosen by its last argument. Each run gets a new data directory
  // and site, so the legacy run does not see the pinned run's crawl.
  const auto pinned = run_sdk_check("sdk2_stdio_check.cjs", {"pin"});
  ASSERT_FALSE(pinned.empty());
  EXPECT_EQ(pinned.find("protocol")->as_string(), "2026-07-28");
  EXPECT_EQ(json::serialize(*pinned.find("supported")),
            R"(["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"])");
  EXPECT_EQ(pinned.find("instructions_bytes")->as_unsigned(), 3119u);
  EXPECT_EQ(pinned.find("tools")->as_unsigned(), 44u);
  EXPECT_EQ(pinned.find("prompts")->as_unsigned(), 6u);
  EXPECT_EQ(pinned.find("prompt_lines")->as_unsigned(), 3u);
  // The filter comes back reduced to what the server advertises.
  EXPECT_EQ(json::serialize(*pinned.find("honored")), R"({"resourcesListChanged":true})");
  expect_crawl_seen(pinned);

  const auto legacy = run_sdk_check("sdk2_stdio_check.cjs", {"legacy"});
  ASSERT_FALSE(legacy.empty());
  EXPECT_EQ(legacy.find("protocol")->as_string(), "2025-11-25");
  EXPECT_EQ(legacy.find("tools")->as_unsigned(), 44u);
  expect_crawl_seen(legacy);
}

// The answers of a session, one per line, ordered by request id (calls
// answer in any order); answers without an id keep their order at the end.
std::string ordered_answers(const std::string& out) {
  std::vector<std::pair<std::uint64_t, std::string>> keyed;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto message = json::parse(line);
    // Lines without a usable id keep this largest key and sort last. With ids 3, null and 1 the
    // result is 1, 3, null.
    std::uint64_t key = std::numeric_limits<std::uint64_t>::max();
    // A batch answer is an array on one line, and is placed by the id of its first element.
    if (message && message->is_array() && !message->as_array().empty()) message = message->as_array()[0];
    if (message && message->is_object()) {
      if (const auto* id = message->as_object().find("id"); id && id->kind() == json::Value::Kind::unsigned_integer) {
        key = id->as_unsigned();
      }
    }
    // Keeps the line as it was written, not serialised again, so the golden comparison also sees
    // member order and spacing.
    keyed.emplace_back(key, line);
  }
  // The sort must be stable, as lines without an id share one key and would otherwise lose their
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [key, line] : keyed) text += line + "\n";
  return text;
}

// Scripted sessions of each revision against their golden transcripts in
// cli/testdata/mcp (QUARNEL_UPDATE_GOLDEN=1 rewrites them).
TEST(McpCommand, GoldenSessionsOfEachRevision) {
  const std::filesystem::path folder = std::filesystem::path(QUARNEL_SOURCE_DIR) / "cli/testdata/mcp";
  // Only the exact value "1" turns rewriting on.
  const bool update = std::getenv("QUARNEL_UPDATE_GOLDEN") && std::string(std::getenv("QUARNEL_UPDATE_GOLDEN")) == "1";
  for (std::string revision : {"2024-11-05", "2025-03-26", "2025-06-18", "2026-07-28"}) {
    // A new directory for each revision, so no transcript depends on what an earlier session left
    // behind.
    const DataDir data;
    const auto input = folder / (revision + ".in.jsonl");
    const auto run = testing::run_cli({"-c", "\"$0\" --data-dir \"$1\" mcp < \"$2\"", QUARNEL_CLI_PATH,
                                       data.dir.path().string(), input.string()},
                                      {}, "/bin/bash");
    EXPECT_EQ(run.exit_code, 0) << revision << ": " << run.err;
    const auto transcript = ordered_answers(run.out);
    const auto golden = folder / (revision + ".out.jsonl");
    if (update) {
      // Written in binary so that the line ends stay exactly as the program sent them. In this
      // mode the exit code is still checked, but the transcript is not compared.
      std::ofstream(golden, std::ios::binary) << transcript;
      continue;
    }
    EXPECT_EQ(transcript, testing::read_whole(golden)) << revision << " (QUARNEL_UPDATE_GOLDEN=1 rewrites it)";
  }
}

}  // namespace
}  // namespace quarnel::cli

/*
 * Runs `serve` as a separate process on a data directory of the test's own and checks its output,
 * exit code and HTTP answers. A test first waits for a sign that the start is complete: the banner
 * on standard error in text mode, the closing brace of the record on standard output in JSON mode.
 * It then takes the address and token from the record, talks to the server through curl or a Node
 * client, and ends it with SIGINT or by switching the console off in settings.json. Starts that
 * must be refused use a plain run that returns once the process has ended. The tests with outside
 * clients check first that those are installed.
 */
#include "cli/commands/serve_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "cli/testing/cli_run.h"
#include "cli/testing/site_fixture.h"
#include "core/json/json.h"
#include "testing/free_port.h"
#include "testing/oracle.h"

namespace quarnel::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace json = core::json;

// Waits for the program to get somewhere (it runs on its own, not on our clock).
bool eventually(const std::function<bool()>& done) {
  // The limit is generous because it is reached only on failure: a condition that already holds
  // returns without any sleep. The result is returned rather than asserted, so the caller can add
  // the process's standard error to the message.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A missing key fails the test but does not end it: the caller gets a null that is static, so the
// reference stays valid. Otherwise the reference points into `object`, which must outlive it.
const json::Value& field(const json::Value& object, std::string_view key) {
  const auto* value = object.as_object().find(key);
  EXPECT_TRUE(value) << key;
  static const json::Value null;
  return value ? *value : null;
}

// The last thing a text-mode start writes, after the address and the snippets, so standard output
// is complete once this is seen.
constexpr std::string_view kBannerEnd = "Press Ctrl-C to stop.\n";

// A port free now: the server listens on the port it is given, never one
// the system picks at each start.
std::string any_port() { return std::to_string(quarnel::testing::free_port()); }

// Compares the whole output with a stored text. The port differs from run to run, so each place
// that holds it is masked first.
TEST(ServeCommand, PrintsTheAddressAndSnippetsThenTheBannerAndStopsOnCtrlC) {
  const testing::DataDir data;
  testing::CliProcess serve(data.with({"serve", "--port", any_port(), "--no-scheduler"}));
  ASSERT_TRUE(eventually([&] { return serve.err().find(kBannerEnd) != std::string::npos; })) << serve.err();
  const std::string out = serve.out();
  const auto port_start = out.find("127.0.0.1:") + 10;
  const std::string port = out.substr(port_start, out.find('/', port_start) - port_start);
  serve.signal(SIGINT);
  const auto run = serve.wait();
  EXPECT_EQ(run.exit_code, 0);
  const std::string golden = QUARNEL_SOURCE_DIR "/cli/testdata/serve/text.txt";
  // The slash is part of the pattern so that only the complete port matches: 5000 is not found
  // inside 50001.
  std::string shown = replace_all(run.out, "127.0.0.1:" + port + "/", "127.0.0.1:PORT/");
  // The install link's Base64 holds the port too.
  const auto config = shown.find("&config=") + 8;
  // Cuts from behind the 8 characters of "&config=" to the end of that line.
  shown.replace(config, shown.find('\n', config) - config, "BASE64");
  // With QUARNEL_UPDATE_GOLDEN=1 the stored text is rewritten first, so the comparison below then
  // holds by construction and the changed file has to be read by a person.
  if (const char* update = std::getenv("QUARNEL_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(golden, std::ios::binary) << shown;
  }
  EXPECT_EQ(shown, testing::read_whole(golden));
  // The full standard error, compared exactly: a further line printed by a start or a shutdown
  // fails here.
  EXPECT_EQ(run.err, "Quarnel is serving from " + data.dir.path().string() +
                         " (scheduler off). Press Ctrl-C to stop.\nshutting down...\n");
}

// Both rounds use the same data directory, once without and once with --show-token.
TEST(ServeCommand, TheJsonRecordShowsTheTokenOnlyWhenAskedAndTheCheckSnippetWorks) {
  const testing::DataDir data;
  for (bool show : {false, true}) {
    std::vector<std::string> args = {"--json", "serve", "--port", any_port(), "--no-scheduler"};
    if (show) args.push_back("--show-token");
    testing::CliProcess serve(data.with(args));
    // JSON mode prints no banner, so the end of the record is the sign that the server is up: the
    // record is printed after the start.
    ASSERT_TRUE(eventually([&] { return serve.out().ends_with("}\n"); })) << serve.err();
    auto record = json::parse(serve.out());
    ASSERT_TRUE(record) << serve.out();
    std::vector<std::string> keys;
    for (const auto& member : record->as_object()) keys.push_back(member.key);
    // The keys are compared as a list, so their order counts as well. It is the order in which
    // cmd_serve inserts them.
    EXPECT_EQ(keys, (std::vector<std::string>{"data_dir", "scheduler", "mcp_url", "mcp_token", "client_snippets"}));
    EXPECT_EQ(field(*record, "scheduler"), json::Value(false));

    // The token comes from the settings file rather than from the output, so the checks below
    // compare the output with an independent source.
    auto settings = json::parse(testing::read_whole(data.dir.path() / "settings.json"));
    ASSERT_TRUE(settings);
    const std::string token = field(field(*settings, "mcp"), "token").as_string();
    ASSERT_FALSE(token.empty());
    const auto& snippets = field(*record, "client_snippets").as_array();
    // The exact count also fixes the last index, 27, where the curl check is expected.
    ASSERT_EQ(snippets.size(), 28u);
    EXPECT_EQ(field(snippets[27], "label").as_string(), "Other clients: check with curl (initialize)");
    if (!show) {
      EXPECT_EQ(field(*record, "mcp_token").as_string(), "<token>");
      // Searches the whole output, so a token inside a snippet would be found as well as one in
      // "mcp_token".
      EXPECT_THAT(serve.out(), Not(HasSubstr(token)));
    } else {
      EXPECT_EQ(field(*record, "mcp_token").as_string(), token);
      // The check snippet, run as the user would paste it.
      auto check = testing::run_cli({"-c", field(snippets[27], "text").as_string()}, {}, "/bin/bash");
      EXPECT_EQ(check.exit_code, 0) << check.err;
      EXPECT_THAT(check.out, HasSubstr(R"("protocolVersion":"2025-06-18")"));
      EXPECT_THAT(check.out, HasSubstr(R"("serverInfo":{"name":"quarnel","version":"1.0.2"})"));
      // curl's view of the refusals: no token, another path, a foreign Host.
      const std::string url = field(*record, "mcp_url").as_string();
      const std::string other = url.substr(0, url.rfind('/')) + "/other";
      const std::string auth = "Authorization: Bearer " + token;
      // Each request has one thing wrong. The second and third carry the valid token, so their
      // statuses come from the path and from the Host header, not from a failed login.
      const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
          {{"-X", "POST", url}, "401"},
          {{"-H", auth, other}, "404"},
          {{"-X", "POST", "-H", auth, "-H", "Host: evil.example", url}, "403"},
      };
      for (const auto& [args, status] : refusals) {
        // The body is thrown away and only the status code is printed, so the output can be
        // compared with "401" as it is.
        std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(quarnel::testing::oracle_output(argv), status) << args.back();
      }
    }
    // Holds in both rounds: --show-token puts the token on standard output only.
    EXPECT_THAT(serve.err(), Not(HasSubstr(token)));
    serve.signal(SIGINT);
    const auto run = serve.wait();
    EXPECT_EQ(run.exit_code, 0);
    // JSON mode writes no banner, so the shutdown line is all there is.
    EXPECT_EQ(run.err, "shutting down...\n");
  }
}

// Keeps a listening socket of its own on the port for the whole run of the command.
TEST(ServeCommand, APortInUseEndsTheCommandWithTheListenError) {
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  // The address starts zeroed, and port 0 lets the system choose a free one. getsockname then
  // tells which it was, in network byte order, hence the ntohs below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const testing::DataDir data;
  // Runs with the scheduler on, so the failed start has a scheduler to stop. That the run returns
  // at all shows that it does not keep the process alive.
  const auto run = data.run({"serve", "--port", port});
  ::close(taken);
  EXPECT_EQ(run.exit_code, 1);
  // The address and the snippets are printed only after a successful start.
  EXPECT_EQ(run.out, "");
  // Only the start and the end of the message are compared, because the reason between them comes
  // from the system.
  EXPECT_THAT(run.err, ::testing::StartsWith("error: cannot start the MCP server: cannot listen on 127.0.0.1:" +
                                             port + ": "));
  EXPECT_THAT(run.err, ::testing::EndsWith(". Is the port already in use? Pick another port.\n"));
}

// The port has one rule on every path: `serve --port` refuses what the
// window and a settings change refuse, before anything starts.
TEST(ServeCommand, APortOutsideTheOneRuleIsRefused) {
  const testing::DataDir data;
  // 1023 is the last value below the allowed range. 0 is refused too, although a socket would take
  // it as "any free port".
  for (const char* port : {"0", "80", "1023"}) {
    const auto run = data.run({"serve", "--port", port, "--no-scheduler"});
    EXPECT_EQ(run.exit_code, 1) << port;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: MCP port must be between 1024 and 65535 (got " + std::string(port) + ")\n");
  }
}

// Runs without --mcp or --port, so it is --background alone that makes the command follow the
// switch.
TEST(ServeCommand, TheBackgroundServiceStopsWhenTheCommandLineIsSwitchedOff) {
  const testing::DataDir data;
  testing::CliProcess serve(data.with({"serve", "--background"}));
  ASSERT_TRUE(eventually([&] { return serve.err().find(kBannerEnd) != std::string::npos; })) << serve.err();
  // No signal is sent: wait() returns only because the process notices the changed file and ends
  // by itself.
  data.dir.write("settings.json", R"({"cli":{"enabled":false}})");
  const auto run = serve.wait();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.err, HasSubstr("(scheduler on). Press Ctrl-C to stop.\n"
                                 "the command line interface is disabled: stopping the background service\n"));
}

// `serve --mcp --no-scheduler` keeps its sessions for as long as their
// clients do: each call works from the settings as they are at that call,
// and switching the console off refuses the next call and stops the server.
TEST(ServeCommand, TheMcpServerFollowsTheSettingsAndStopsWhenTheConsoleIsSwitchedOff) {
  const testing::DataDir data;
  // The folder and the file exist from the start, so the first import below is refused for the
  // missing setting and not for a missing file.
  const auto folder = data.dir / "imports";
  std::filesystem::create_directories(folder);
  data.dir.write("imports/a.csv", "Address\nhttps://s.test/\n");
  testing::CliProcess serve(data.with({"--json", "serve", "--mcp", "--port", any_port(), "--no-scheduler", "--show-token"}));
  ASSERT_TRUE(eventually([&] { return serve.out().ends_with("}\n"); })) << serve.err();
  auto record = json::parse(serve.out());
  ASSERT_TRUE(record) << serve.out();
  const std::string url = field(*record, "mcp_url").as_string();
  // Not const: the test changes it later, and `post` reads it anew for each request.
  std::string token = field(*record, "mcp_token").as_string();
  // curl writes the response headers to this file and replaces them at each request, so the
  // session id has to be read right after the first one.
  const std::string headers = (data.dir / "headers").string();
  // An empty session leaves out the two session headers, as the initialize request needs, since
  // the server hands out the id in its answer to that.
  const auto post = [&](const std::string& session, const std::string& body) {
    std::vector<std::string> argv = {"curl", "-s", "-D", headers, "-X", "POST", url,
                                     "-H", "Authorization: Bearer " + token, "-H", "Content-Type: application/json",
                                     "-H", "Accept: application/json, text/event-stream", "-d", body};
    if (!session.empty()) {
      argv.insert(argv.end(), {"-H", "Mcp-Session-Id: " + session, "-H", "MCP-Protocol-Version: 2025-06-18"});
    }
    return quarnel::testing::oracle_output(argv);
  };
  post("", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  std::string session;
  {
    std::istringstream lines(testing::read_whole(headers));
    for (std::string line; std::getline(lines, line);) {
      // Both spellings are 16 characters long with the space, so a longer line has a value and
      // substr(16) is that value. Lines are cut at the newline only, so the carriage return of
      // HTTP is still at the end and is removed below.
      if (line.size() > 16 && (line.starts_with("Mcp-Session-Id: ") || line.starts_with("mcp-session-id: "))) {
        session = line.substr(16);
        while (!session.empty() && (session.back() == '\r' || session.back() == ' ')) session.pop_back();
      }
    }
  }
  ASSERT_FALSE(session.empty()) << testing::read_whole(headers);
  // Completes the MCP handshake; the protocol expects this notification before the client's
  // ordinary requests.
  post(session, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  // The tail of a request. Put behind {"jsonrpc":"2.0","id":2 it makes a complete tool call, so
  // the same call can be sent twice under different ids.
  const std::string import_call =
      R"(,"method":"tools/call","params":{"name":"import_data","arguments":{"crawl_id":"c1","path":")" +
      (folder / "a.csv").string() + R"("}}})";
  EXPECT_THAT(post(session, R"({"jsonrpc":"2.0","id":2)" + import_call), HasSubstr("none is set"));

  // The file is read, changed and written back whole, so the token and the other settings stay as
  // the server saved them.
  auto settings = json::parse(testing::read_whole(data.dir / "settings.json"));
  ASSERT_TRUE(settings && settings->is_object());
  settings->as_object()["mcp"].as_object().insert_or_assign("import_dir", json::Value(folder.string()));
  data.dir.write("settings.json", json::serialize(*settings));
  // The same session and the same call as before, with only the setting changed. The test made no
  // crawl "c1", so it does not ask for a successful import, just that the complaints about the
  // folder are gone.
  const std::string with_folder = post(session, R"({"jsonrpc":"2.0","id":3)" + import_call);
  EXPECT_THAT(with_folder, Not(HasSubstr("none is set")));
  EXPECT_THAT(with_folder, Not(HasSubstr("does not exist")));

  // A token rewritten in the settings holds from the next request on.
  const std::string old_token = token;
  // 64 times "b", different from the token the server started with. `post` uses it at once, and
  // the settings file gets it below.
  token = std::string(64, 'b');
  settings->as_object()["mcp"].as_object().insert_or_assign("token", json::Value(token));
  data.dir.write("settings.json", json::serialize(*settings));
  EXPECT_THAT(post(session, R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})"), HasSubstr(R"("tools")"));
  // Back to the first token with the session still open: knowing the session id must not be
  // enough.
  token = old_token;
  EXPECT_THAT(post(session, R"({"jsonrpc":"2.0","id":6,"method":"tools/list"})"), Not(HasSubstr(R"("tools")")));
  token = std::string(64, 'b');

  settings->as_object()["cli"].as_object().insert_or_assign("enabled", json::Value(false));
  data.dir.write("settings.json", json::serialize(*settings));
  EXPECT_THAT(post(session, R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})"),
              HasSubstr(R"("message":"the command line interface is disabled. Enable it in Quarnel > Settings > CLI.")"));
  // Again no signal. The process has to end because of the switch, and its message names the MCP
  // server since --background was not given.
  const auto run = serve.wait();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.err, HasSubstr("the command line interface is disabled: stopping the MCP server\n"));
}

// The reference clients over HTTP with the bearer token: the 1.x SDK, and
// the 2.x client pinned to 2026-07-28 and in its legacy mode.
TEST(ServeCommand, TheReferenceClientsWorkOverHttp) {
  // Both modules are looked for before any process is started.
  for (std::string module : {"@modelcontextprotocol/sdk", "@modelcontextprotocol/client"}) {
    QUARNEL_NEEDS_ORACLE(quarnel::testing::npm_module_available(module), module,
                         quarnel::testing::npm_install(module));
  }
  const testing::DataDir data;
  // A small local site for the clients to crawl, so the test does not depend on the network.
  testing::ServedSite site({.pages = 5, .redirects = 0, .missing = 0, .slow = 0, .private_pages = 0});
  testing::CliProcess serve(data.with({"--json", "serve", "--port", any_port(), "--no-scheduler", "--show-token"}));
  ASSERT_TRUE(eventually([&] { return serve.out().ends_with("}\n"); })) << serve.err();
  auto record = json::parse(serve.out());
  ASSERT_TRUE(record);
  // The environment of the test process is inherited by the Node processes started later. The
  // server is already running and does not get these variables.
  setenv("NODE_PATH", quarnel::testing::npm_global_modules().c_str(), 1);
  setenv("QUARNEL_MCP_TOKEN", field(*record, "mcp_token").as_string().c_str(), 1);
  // All three modes talk to the same running server, one after the other. The mode is the last
  // argument of the script.
  for (std::string mode : {"sdk1", "legacy", "pin"}) {
    const auto out = quarnel::testing::oracle_output(
        {"node", std::string(QUARNEL_SOURCE_DIR) + "/mcp/testdata/sdk_http_check.cjs",
         field(*record, "mcp_url").as_string(), site.url("/"), mode});
    auto report = json::parse(out);
    ASSERT_TRUE(report && report->is_object()) << mode << ": " << out;
    EXPECT_EQ(json::serialize(field(*report, "server")), R"({"name":"quarnel","version":"1.0.2"})") << mode;
    // Only the pinned client ends up on the 2026 revision; the other two modes agree on
    // 2025-11-25.
    EXPECT_EQ(field(*report, "protocol").as_string(), mode == "pin" ? "2026-07-28" : "2025-11-25") << mode;
    // Exact counts: adding or removing a tool, prompt or template means changing them here, and
    // the 44 tools and 6 prompts in the inspector test as well.
    EXPECT_EQ(field(*report, "tools").as_unsigned(), 44u) << mode;
    EXPECT_EQ(field(*report, "prompts").as_unsigned(), 6u) << mode;
    EXPECT_EQ(field(*report, "templates").as_unsigned(), 2u) << mode;
    if (mode == "pin") {
      EXPECT_EQ(json::serialize(field(*report, "honored")), R"({"resourcesListChanged":true})");
    }
    // Until start_crawl has its handler the crawl part reports the stub's text.
    if (const auto* stub = report->as_object().find("crawl")) {
      EXPECT_EQ(stub->as_string(), "the `start_crawl` tool is not available yet in this build of quarnel");
    } else {
      EXPECT_EQ(field(*report, "read"), json::Value(true)) << mode;
      EXPECT_GE(field(*report, "list_changed").as_unsigned(), 1u) << mode;
    }
  }
  // Removed so that processes started by later tests do not inherit the token.
  unsetenv("QUARNEL_MCP_TOKEN");
  serve.signal(SIGINT);
  EXPECT_EQ(serve.wait().exit_code, 0);
}

// The Claude Desktop entry goes through the mcp-remote bridge it pins, which
// reads the header from its environment.
TEST(ServeCommand, TheClaudeDesktopEntryReachesTheServerThroughMcpRemote) {
  for (std::string module : {"@modelcontextprotocol/sdk", "mcp-remote"}) {
    QUARNEL_NEEDS_ORACLE(quarnel::testing::npm_module_available(module), module,
                         quarnel::testing::npm_install(module));
  }
  const testing::DataDir data;
  testing::CliProcess serve(data.with({"--json", "serve", "--port", any_port(), "--no-scheduler", "--show-token"}));
  ASSERT_TRUE(eventually([&] { return serve.out().ends_with("}\n"); })) << serve.err();
  auto record = json::parse(serve.out());
  ASSERT_TRUE(record);
  // The entry is taken by its position, so the label is checked before its text is used. A changed
  // order of the snippets then fails with a clear message.
  const auto& entry = field(*record, "client_snippets").as_array().at(2);
  ASSERT_EQ(field(entry, "label").as_string(),
            "Claude (Claude Desktop): config, HTTP in %APPDATA%\\Claude\\claude_desktop_config.json");
  setenv("NODE_PATH", quarnel::testing::npm_global_modules().c_str(), 1);
  // The script gets the entry's text just as a user would copy it, plus a folder below the test's
  // data directory.
  const auto out = quarnel::testing::oracle_output(
      {"node", std::string(QUARNEL_SOURCE_DIR) + "/mcp/testdata/mcp_remote_check.cjs",
       field(entry, "text").as_string(), (data.dir.path() / "mcp-remote").string()});
  // The whole output is compared, so the number of tools has to be kept up to date here too.
  EXPECT_EQ(out, "{\"server\":{\"name\":\"quarnel\",\"version\":\"1.0.2\"},\"tools\":44}\n");
  serve.signal(SIGINT);
  EXPECT_EQ(serve.wait().exit_code, 0);
}

// The inspector's CLI (under its own Node 22) in both protocol eras, over
// HTTP with the bearer and over stdio through `quarnel-cli mcp`.
TEST(ServeCommand, TheInspectorCliListsToolsAndPromptsInBothErasAndTransports) {
  const char* configured = std::getenv("QUARNEL_INSPECTOR_DIR");
  // An unset and an empty variable both fall back to the default folder.
  const std::filesystem::path folder = configured && *configured ? configured : "/opt/quarnel-node22";
  const auto node = folder / "node_modules" / "node" / "bin" / "node";
  const auto inspector = folder / "node_modules" / "@modelcontextprotocol" / "inspector" / "clients" / "launcher" /
                         "build" / "index.js";
  QUARNEL_NEEDS_ORACLE(std::filesystem::exists(node) && std::filesystem::exists(inspector),
                       "the MCP inspector 2.12.0 with node 22.23.3 in " + folder.string(),
                       "npm install --prefix " + folder.string() + " node@22.23.3 @modelcontextprotocol/inspector@2.12.0");
  const testing::DataDir data;
  testing::CliProcess serve(data.with({"--json", "serve", "--port", any_port(), "--no-scheduler", "--show-token"}));
  ASSERT_TRUE(eventually([&] { return serve.out().ends_with("}\n"); })) << serve.err();
  auto record = json::parse(serve.out());
  ASSERT_TRUE(record);
  const std::string url = field(*record, "mcp_url").as_string();
  const std::string bearer = "Authorization: Bearer " + field(*record, "mcp_token").as_string();
  // The inspector keeps its catalog under HOME (a folder of the test's own)
  // and starts its parts with the `node` it finds first on PATH.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // Copied into strings before the setenv calls, because changing a variable may invalidate the
  // pointer getenv returned for it.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("HOME", data.dir.path().c_str(), 1);
  // The chosen node goes in front and the old PATH stays behind it, so other programs are still
  // found.
  setenv("PATH", (node.parent_path().string() + ":" + path).c_str(), 1);
  // Two eras, two methods and two transports give eight runs of the inspector.
  for (std::string era : {"legacy", "modern"}) {
    for (std::string method : {"tools/list", "prompts/list"}) {
      std::vector<std::string> http_call = {node.string(), inspector.string(), "--cli", url, "--protocol-era", era,
                                            "--header", bearer, "--method", method, "--format", "json"};
      // Here the inspector starts `quarnel-cli mcp` itself, on the same data directory that the
      // running server uses. No bearer is passed, since there is no HTTP request to carry it.
      std::vector<std::string> stdio_call = {node.string(), inspector.string(), "--cli", QUARNEL_CLI_PATH,
                                             "--data-dir", data.dir.path().string(), "mcp", "--protocol-era", era,
                                             "--method", method, "--format", "json"};
      for (const auto& argv : {http_call, stdio_call}) {
        // The fourth argument is the target, either the URL or the program. The name is used only
        // in failure messages.
        const std::string transport = argv[3] == url ? "http" : "stdio";
        const auto out = quarnel::testing::oracle_output(argv);
        // One JSON line; a note on the schemas may follow on standard error.
        auto answer = json::parse(out.substr(0, out.find('\n')));
        ASSERT_TRUE(answer) << era << " " << method << " " << transport << ": " << out;
        const auto& result = field(*answer, "result");
        const auto& list = field(result, method == "tools/list" ? "tools" : "prompts").as_array();
        // The counts do not depend on the era or the transport.
        EXPECT_EQ(list.size(), method == "tools/list" ? 44u : 6u) << era << " " << method << " " << transport;
      }
    }
  }
  // Put back because the environment belongs to the whole test process, and later tests would
  // otherwise see this data directory as their HOME.
  setenv("HOME", home.c_str(), 1);
  setenv("PATH", path.c_str(), 1);
  serve.signal(SIGINT);
  EXPECT_EQ(serve.wait().exit_code, 0);
}

}  // namespace
}  // namespace quarnel::cli

#include "cli/commands/crawl_command.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "cli/commands/crawl_command_testing.h"
#include "cli/commands/main_flow.h"
#include "cli/testing/cli_run.h"
#include "cli/testing/site_fixture.h"
#include "core/json/json.h"
#include "core/records/page_data.h"
#include "mcp/server/crawl_answers.h"
#include "parse/extraction_budget.h"
#include "render/test_support.h"
#include "service/crawls/crawl_secrets.h"
#include "service/runtime/block_on.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::cli {
namespace {

// The rounds of sorting that keep a crawl-end hook busy for seconds: the
// interpreter runs many times slower under ThreadSanitizer, and the hook
// must still end within its time limit there.
#if defined(__SANITIZE_THREAD__)
constexpr int kSortRounds = 600;
#else
constexpr int kSortRounds = 3000;
#endif

using testing::CliProcess;
using testing::DataDir;
using testing::ServedSite;
namespace fs = std::filesystem;

quarnel::testing::SiteSpec small_site() {
  quarnel::testing::SiteSpec spec;
  spec.pages = 20;
  spec.links_per_page = 4;
  spec.images_per_page = 1;
  spec.redirects = 2;
  spec.missing = 2;
  spec.private_pages = 1;
  return spec;
}

std::vector<fs::path> crawl_files(const DataDir& data) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(data.dir / "crawls", ignored)) {
    if (e.path().extension() == ".quarnel") files.push_back(e.path());
  }
  return files;
}

std::string sqlite(const fs::path& file, const std::string& sql) {
  auto run = quarnel::testing::run_program({"sqlite3", file.string(), sql});
  return run ? run->output : "sqlite3: " + run.error();
}

TEST(CrawlCommand, RefusesWithNothingToCrawl) {
  const DataDir data;
  const auto bare = data.run({"crawl"});
  EXPECT_EQ(bare.exit_code, 1);
  EXPECT_EQ(bare.err, "error: give at least one URL, --list FILE, or a --config / --profile that has start URLs\n");
  const auto config = data.dir.write("c.json", R"({"threads": 2})");
  const auto no_start = data.run({"crawl", "--config", config.string()});
  EXPECT_EQ(no_start.err, "error: no start URL: pass one on the command line or in the configuration\n");
  const auto threads = data.run({"crawl", "https://example.invalid/", "--threads", "0"});
  EXPECT_EQ(threads.err, "error: --threads must be at least 1\n");
  // A start URL without a scheme is read with https:// in front (a host name
  // is a start URL), one with a scheme other than http(s), or one not
  // followed by "://", is none: refused as typed, as every front end does.
  const struct {
    std::vector<std::string> urls;
    std::string err;
  } unusable[] = {
      {{"not a url"}, "error: no valid start URL: invalid url: https://not a url: "},
      {{"ftp://x"}, "error: 'ftp://x' is not an http(s) URL\n"},
      {{"https://a.test/", "mailto:a@b.test"}, "error: 'mailto:a@b.test' is not an http(s) URL\n"},
      {{"http:a.test:8080/"}, "error: 'http:a.test:8080/' is not an http(s) URL\n"},
  };
  for (const auto& c : unusable) {
    std::vector<std::string> args = {"crawl"};
    args.insert(args.end(), c.urls.begin(), c.urls.end());
    const auto run = data.run(args);
    EXPECT_EQ(run.exit_code, 1) << c.urls[0];
    if (c.err.ends_with("\n")) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    }
  }
  // Refused as invalid input, as the same refusal over MCP and by the mirror.
  const auto json_refusal = data.run({"--json", "crawl", "ftp://x"});
  EXPECT_EQ(json_refusal.exit_code, 1);
  EXPECT_NE(json_refusal.out.find("\"kind\": \"InvalidInput\""), std::string::npos) << json_refusal.out;
  // A list of many bad URLs is answered with its first ten, each cut short.
  const fs::path list = data.dir.write("bad.txt", [] {
    std::string lines = "http://" + std::string(300, 'a') + ":99999/\n";
    for (int i = 1; i < 12; ++i) lines += "http://x" + std::to_string(i) + ":99999/\n";
    return lines;
  }());
  const auto many = data.run({"crawl", "--list", list.string()});
  EXPECT_EQ(many.exit_code, 1);
  EXPECT_LT(many.err.size(), 1200u) << many.err;
  EXPECT_NE(many.err.find("...; "), std::string::npos) << many.err;
  EXPECT_TRUE(many.err.ends_with("; and 2 more\n")) << many.err;
  EXPECT_TRUE(crawl_files(data).empty());
}

TEST(CrawlCommand, CrawlsTheSiteIntoACrawlFile) {
  ServedSite site(small_site());
  const DataDir data;
  const fs::path copy = data.dir / "saved/copy.quarnel";
  const auto run = data.run({"crawl", site.url(), "--save", copy.string(), "--threads", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  EXPECT_TRUE(run.out.starts_with("crawl      ")) << run.out;
  EXPECT_NE(run.out.find("\nstate      Finished\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nfindings   "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nsaved      " + copy.string() + "\n"), std::string::npos) << run.out;
  // Standard error is a file: whole progress lines, no control sequences.
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[crawling] "), std::string::npos) << run.err;

  const auto files = crawl_files(data);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().ends_with("-127.0.0.1.quarnel")) << files[0];
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  // The copy is complete on its own: no side file, and moved alone it is
  // the finished crawl. (Checked before sqlite3 opens the copy, which would
  // fold a side file into it.)
  EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
  const fs::path alone = data.dir / "alone.quarnel";
  fs::copy_file(copy, alone);
  EXPECT_EQ(sqlite(alone, "SELECT value FROM meta WHERE key = 'state';"), "finished\n");
  EXPECT_EQ(sqlite(alone, "SELECT count(*) FROM pages;"), std::to_string(site.all_urls()) + "\n");
  EXPECT_EQ(fs::status(copy).permissions(), fs::status(files[0]).permissions());
  // So is the copy of its plug-in data store: the example plug-ins'
  // definitions and column values, written while the crawl's store was
  // open, are in it without its -wal file.
  const fs::path side_alone = data.dir / "alone.quarnel-plugins.db";
  fs::copy_file(copy.string() + "-plugins.db", side_alone);
  const fs::path side = files[0].string() + "-plugins.db";
  for (const char* sql : {"SELECT count(*) FROM issue_defs;", "SELECT count(*) FROM columns;"}) {
    EXPECT_NE(sqlite(side, sql), "0\n") << sql;
    EXPECT_EQ(sqlite(side_alone, sql), sqlite(side, sql)) << sql;
  }
  for (const fs::path& file : {files[0], copy}) {
    EXPECT_EQ(sqlite(file, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(sqlite(file, "SELECT count(*) FROM pages;"), std::to_string(site.all_urls()) + "\n");
    EXPECT_EQ(sqlite(file, "SELECT count(*) FROM pages WHERE resource_type = 0 AND status = 200;"),
              std::to_string(site.manifest.pages.size()) + "\n");
    EXPECT_NE(sqlite(file, "SELECT count(*) > 0 FROM issues;"), "0\n");
  }
}

// A port on which nothing listens: bound without listening for as long as
// it lives, so connections are refused and no other test's server can take
// the port meanwhile.
struct ClosedPort {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port = 0;
  ClosedPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  ~ClosedPort() { ::close(fd); }
};

// A copy saved over an earlier one takes the place of its credentials:
// they go, unless another crawl file still names them.
TEST(CrawlCommand, SavingOverACopyLetsGoOfTheCredentialsOnlyItNamed) {
  quarnel::testing::TempDir dir("quarnel-save");
  const service::Service service = service::testing::open_or_die(service::testing::small_options(dir / "data"));
  core::CrawlConfig config;
  config.start_urls = {"https://a.test/"};
  const fs::path crawl = dir / "data" / "crawls" / "a.quarnel";
  {
    auto file = store::CrawlFile::create(crawl, config).value();
    ASSERT_TRUE(file->set_secrets_ref(service::save_crawl_secrets(service.data_dir(), config).value()));
    ASSERT_TRUE(file->close());
  }
  const fs::path secrets = service::crawl_secrets_dir(service.data_dir());
  const auto kept = [&] {
    std::set<std::string> refs;
    for (const auto& e : fs::directory_iterator(secrets)) refs.insert(e.path().stem().string());
    return refs;
  };
  const auto named = [](const fs::path& path) { return store::peek_crawl_file(path).value().secrets_ref.value(); };
  const fs::path target = dir / "saved" / "latest.quarnel";
  ASSERT_TRUE(save_crawl_copy(crawl, target, service));
  ASSERT_TRUE(save_crawl_copy(crawl, target, service));
  EXPECT_EQ(kept(), (std::set<std::string>{named(crawl), named(target)}));
  // A copy of the saved one (cp) into the crawls folder names its
  // credentials too: they stay.
  const fs::path other = dir / "data" / "crawls" / "cp.quarnel";
  fs::copy_file(target, other);
  ASSERT_TRUE(save_crawl_copy(crawl, target, service));
  EXPECT_EQ(kept(), (std::set<std::string>{named(crawl), named(target), named(other)}));
  EXPECT_NE(named(target), named(other));
}

TEST(CrawlCommand, VerbosityShowsWhatTheCrawlDoesAndWhyAUrlFailed) {
  quarnel::testing::FixtureServer server;
  const ClosedPort closed;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port) + "/gone";
  server.serve("/", quarnel::testing::Response::html("<a href=\"/a\">a</a> <a href=\"" + refused + "\">x</a>"));
  server.serve("/a", quarnel::testing::Response::html("<title>a</title>"));
  const DataDir data;
  const std::string failed = " quarnel::fetch: " + refused + " failed: ";
  const std::string fetched = "debug quarnel::fetch: " + server.url("/a") + " 200 OK in ";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool failures, fetches, states;
  } cases[] = {
      {{"crawl"}, {}, false, false, false},
      {{"-v", "crawl"}, {}, true, false, true},
      {{"-vv", "crawl"}, {}, true, true, true},
      {{"-vvv", "--quiet", "crawl"}, {}, false, false, false},
      {{"crawl"}, {"SPDLOG_LEVEL=quarnel::fetch=debug"}, true, true, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(server.url("/"));
    const auto run = testing::run_cli(data.with(args), c.env);
    const std::string what = args.front() + (c.env.empty() ? "" : " " + c.env.front());
    ASSERT_EQ(run.exit_code, 0) << what << run.err;
    EXPECT_EQ(run.err.find(failed) != std::string::npos, c.failures) << what << run.err;
    if (c.failures) {
      EXPECT_NE(run.err.find("(connection_refused)"), std::string::npos) << what << run.err;
    }
    EXPECT_EQ(run.err.find(fetched) != std::string::npos, c.fetches) << what << run.err;
    EXPECT_EQ(run.err.find("info quarnel::service: crawl ") != std::string::npos, c.states) << what << run.err;
  }
}

// The member `key` of `value`; null when `value` is null, no object or
// without it, so a missing part fails its expectation instead of the run.
const core::json::Value* member(const core::json::Value* value, std::string_view key) {
  return value && value->is_object() ? value->as_object().find(key) : nullptr;
}

// A crawl that reached no page says why, in its summary and beside its
// state in the crawl list, with the option that lifts a robots.txt refusal,
// and exits with a code of its own: a scheduled crawl of a site that is
// down does not pass for one that went well.
TEST(CrawlCommand, ACrawlThatReachedNoPageSaysWhyAndFails) {
  quarnel::testing::FixtureServer server;
  server.serve("/robots.txt", quarnel::testing::Response::text(200, "User-agent: *\nDisallow: /\n"));
  server.serve("/", quarnel::testing::Response::html("<title>Shop</title>"));
  server.serve("/gone", quarnel::testing::Response::html("<title>Gone</title>", 410));
  quarnel::testing::FixtureServer open;
  auto slow = quarnel::testing::Response::html("<title>Slow</title>");
  slow.header_delay = std::chrono::seconds(8);
  open.serve("/slow", slow);
  open.serve("/", quarnel::testing::Response::html("<title>Shop</title>"));
  const ClosedPort closed;
  struct Case {
    std::string address;
    std::string reason;
    std::string kind;
    std::vector<std::string> options;
  };
  // The host and port of the start URL, as the reasons name them.
  std::string served_at = server.url("/").substr(std::string("http://").size());
  served_at.pop_back();
  const Case cases[] = {
      {"http://no-such-shop.invalid/", "Could not resolve host no-such-shop.invalid", "dns", {}},
      {"http://127.0.0.1:" + std::to_string(closed.port) + "/",
       "Connection refused by 127.0.0.1:" + std::to_string(closed.port), "refused", {}},
      {open.url("/slow"), "The start URL did not answer in time", "timeout", {"--config", "timeout.json"}},
      {"https://" + open.host() + "/", "The TLS connection to " + open.host() + " failed", "tls", {}},
      {server.url("/"),
       "robots.txt of " + served_at +
           " disallows the start URL. To crawl it anyway, pass --robots ignore (\"robots\": \"ignore\" in a "
           "configuration file).",
       "robots",
       {}},
      {open.url("/missing"), "The start URL answered with status 404", "status", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const DataDir data;
    data.dir.write("timeout.json", R"({"timeout_secs": 1})");
    std::vector<std::string> args = {"crawl", c.address, "--threads", "1"};
    for (const std::string& option : c.options) {
      args.push_back(option == "timeout.json" ? (data.dir.path() / option).string() : option);
    }
    const auto run = data.run(args);
    EXPECT_EQ(run.exit_code, kExitReachedNoPage) << run.err;
    EXPECT_NE(run.out.find("\nstate      Failed\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nreason     " + c.reason), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("error: the crawl reached no page: " + c.reason), std::string::npos) << run.err;
    const auto list = data.run({"crawls", "list"});
    EXPECT_NE(list.out.find("Failed: " + c.reason.substr(0, 30)), std::string::npos) << list.out;
    auto listed = core::json::parse(data.run({"--json", "crawls", "list"}).out);
    const bool one = listed && listed->is_array() && listed->as_array().size() == 1u;
    EXPECT_TRUE(one);
    const auto* kind = one ? member(member(&listed->as_array()[0], "start_problem"), "kind") : nullptr;
    EXPECT_TRUE(kind && kind->is_string()) << "no start problem kind";
    if (kind && kind->is_string()) {
      EXPECT_EQ(kind->as_string(), c.kind);
    }
  }
  // The start URL's status in the JSON summary; a crawl that reached a page
  // says nothing and passes.
  const DataDir data;
  auto gone = data.run({"--json", "crawl", server.url("/gone"), "--robots", "ignore"});
  EXPECT_EQ(gone.exit_code, kExitReachedNoPage);
  auto summary = core::json::parse(gone.out);
  ASSERT_TRUE(summary && summary->is_object()) << gone.out;
  const auto* problem = member(member(&*summary, "issues"), "start_problem");
  const auto* status = member(problem, "status");
  EXPECT_TRUE(status && status->is_number()) << "no start problem status: " << gone.out;
  if (status && status->is_number()) {
    EXPECT_EQ(status->as_unsigned(), 410u);
  }
  // The reason the text summary prints, for readers of the JSON alone.
  const auto* message = member(problem, "message");
  EXPECT_TRUE(message && message->is_string() && message->as_string() == "The start URL answered with status 410")
      << gone.out;
  const auto* error = member(&*summary, "error");
  EXPECT_TRUE(error && error->is_string() &&
              error->as_string() == "the crawl reached no page: The start URL answered with status 410")
      << gone.out;
  const auto fine = data.run({"crawl", server.url("/"), "--robots", "ignore"});
  EXPECT_EQ(fine.exit_code, 0) << fine.err;
  EXPECT_EQ(fine.out.find("\nreason"), std::string::npos) << fine.out;
}

// A start URL that redirects is judged by where it leads: a redirect to an
// error, to a dead host or out of the crawl's scope reached no page either,
// and the reason names the redirect and what came of it.
TEST(CrawlCommand, AStartThatRedirectsToNoPageSaysWhereItLed) {
  quarnel::testing::FixtureServer server;
  server.redirect("/shop/", 301, "/shop/missing.html");
  server.redirect("/dead/", 301, "http://no-such-shop.invalid/");
  server.redirect("/left/", 301, "/elsewhere/page.html");
  server.serve("/elsewhere/page.html", quarnel::testing::Response::html("<title>Elsewhere</title>"));
  server.redirect("/fine/", 301, "/fine/page.html");
  server.serve("/fine/page.html", quarnel::testing::Response::html("<title>Fine</title>"));
  struct Case {
    std::string path;
    int exit_code;
    std::string reason;  // empty: none
    std::string kind;
  };
  const Case cases[] = {
      {"/shop/", kExitReachedNoPage,
       "The start URL redirects to " + server.url("/shop/missing.html") + ", which answered with status 404", "status"},
      {"/dead/", kExitReachedNoPage,
       "The start URL redirects to http://no-such-shop.invalid/: Could not resolve host no-such-shop.invalid", "dns"},
      {"/left/", kExitReachedNoPage,
       "The start URL redirects to " + server.url("/elsewhere/page.html") + ", which is outside the crawl's scope",
       "outside_scope"},
      {"/fine/", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const DataDir data;
    const auto run = data.run({"crawl", server.url(c.path), "--threads", "1"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.reason.empty()) {
      EXPECT_EQ(run.out.find("\nreason"), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find("reached no page"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.out.find("\nreason     " + c.reason + "\n"), std::string::npos) << run.out;
      EXPECT_NE(run.err.find("error: the crawl reached no page: " + c.reason + "\n"), std::string::npos) << run.err;
    }

    const auto json = data.run({"--json", "crawl", server.url(c.path), "--threads", "1"});
    EXPECT_EQ(json.exit_code, c.exit_code) << json.err;
    auto summary = core::json::parse(json.out);
    ASSERT_TRUE(summary && summary->is_object()) << json.out;
    const auto* problem = member(member(&*summary, "issues"), "start_problem");
    const auto* error = member(&*summary, "error");
    if (c.reason.empty()) {
      EXPECT_EQ(problem, nullptr) << json.out;
      EXPECT_TRUE(error && error->is_null()) << json.out;
      continue;
    }
    const auto text_of = [](const core::json::Value* value) {
      return value && value->is_string() ? value->as_string() : std::string("(none)");
    };
    EXPECT_EQ(text_of(member(problem, "kind")), c.kind) << json.out;
    EXPECT_EQ(text_of(member(problem, "message")), c.reason) << json.out;
    EXPECT_EQ(text_of(error), "the crawl reached no page: " + c.reason) << json.out;
  }
}

// A crawl that reached no page fails for that, whatever the error limit
// says, and an interrupted or failed crawl for what ended it.
TEST(CrawlCommand, TheExitCodeNamesTheFirstReasonToFail) {
  // The crawl as the service tells it: finished, with what its file says.
  const auto told = [](std::optional<core::StartProblem> problem, std::optional<core::RenderTally> render) {
    service::ToldFacts facts;
    facts.state = crawler::CrawlState::finished;
    facts.analysis_done = true;
    facts.pages = 2;
    facts.start_problem = std::move(problem);
    facts.render = std::move(render);
    return service::told_state(facts);
  };
  CrawlSummary failed_start;
  failed_start.id = "c1";
  failed_start.state = crawler::CrawlState::finished;
  core::StartProblem problem;
  problem.kind = core::StartProblemKind::status;
  problem.status = 404;
  failed_start.issues = IssueTotals{2, 5, 0, 0, std::nullopt, problem};
  failed_start.told = told(problem, std::nullopt);
  CrawlSummary too_many = failed_start;
  too_many.issues->start_problem.reset();
  too_many.told = told(std::nullopt, std::nullopt);
  CrawlSummary interrupted = failed_start;
  interrupted.interrupted = true;
  // Its file moved away under it: a resume there cannot work.
  CrawlSummary lost = too_many;
  lost.interrupted = true;
  lost.file_lost = true;
  {
    service::ToldFacts facts;
    facts.state = crawler::CrawlState::failed;
    facts.pages = 2;
    facts.error = "crawl file /d/c1.quarnel is no longer there";
    lost.told = service::told_state(facts);
  }
  // A run that stored no page at all (its start URL outside its own scope).
  CrawlSummary empty = too_many;
  {
    service::ToldFacts facts;
    facts.state = crawler::CrawlState::finished;
    facts.analysis_done = true;
    empty.told = service::told_state(facts);
  }
  CrawlSummary none_rendered = too_many;
  none_rendered.render = core::RenderTally{0, 3, "network: net::ERR_UNSAFE_PORT"};
  none_rendered.told = told(std::nullopt, none_rendered.render);
  // One page tried and failed is as bad as many.
  CrawlSummary one_failed = too_many;
  one_failed.render = core::RenderTally{0, 1, "network: net::ERR_UNSAFE_PORT"};
  one_failed.told = told(std::nullopt, one_failed.render);
  CrawlSummary some_rendered = too_many;
  some_rendered.render = core::RenderTally{1, 2, "network: net::ERR_UNSAFE_PORT"};
  some_rendered.told = told(std::nullopt, some_rendered.render);
  CrawlSummary nothing_to_render = too_many;
  nothing_to_render.render = core::RenderTally{};
  nothing_to_render.told = told(std::nullopt, nothing_to_render.render);
  const struct {
    const char* name;
    const CrawlSummary& summary;
    std::optional<std::uint64_t> fail_on_errors;
    int code;
    std::string line;
  } cases[] = {
      {"no page rendered beats the error limit", none_rendered, 0, 1,
       "error: the crawl rendered no page: network: net::ERR_UNSAFE_PORT"},
      {"the one page tried failed", one_failed, std::nullopt, 1,
       "error: the crawl rendered no page: network: net::ERR_UNSAFE_PORT"},
      {"one page rendered", some_rendered, 5, 0, ""},
      {"nothing to render", nothing_to_render, 5, 0, ""},
      {"no page beats the error limit", failed_start, 0, kExitReachedNoPage,
       "error: the crawl reached no page: The start URL answered with status 404"},
      {"no page without a limit", failed_start, std::nullopt, kExitReachedNoPage,
       "error: the crawl reached no page: The start URL answered with status 404"},
      {"above the limit", too_many, 4, 3, "5 error(s) found, more than the allowed 4"},
      {"at the limit", too_many, 5, 0, ""},
      {"an interrupt first", interrupted, 0, 130, "crawl stopped; continue it with `quarnel-cli crawl --resume --crawl c1`"},
      {"an interrupt after the file left its name", lost, std::nullopt, 130,
       "crawl stopped; it cannot be resumed: crawl file /d/c1.quarnel is no longer there"},
      {"no page stored", empty, std::nullopt, 1, "error: the crawl ended Failed: the crawl stored no page"},
  };
  for (const auto& c : cases) {
    const CrawlExit exit = crawl_exit(c.summary, c.fail_on_errors);
    EXPECT_EQ(exit.code, c.code) << c.name;
    EXPECT_EQ(exit.line, c.line) << c.name;
    // The JSON summary's error is the line's reason.
    EXPECT_EQ(exit.reason.has_value(), c.code == 1 || c.code == kExitReachedNoPage) << c.name;
  }
}

TEST(CrawlCommand, JsonQuietAndTheErrorLimit) {
  ServedSite site(small_site());
  const DataDir data;
  const auto run = data.run({"--json", "--quiet", "crawl", site.url()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  auto summary = core::json::parse(run.out);
  ASSERT_TRUE(summary.ok() && summary->is_object()) << run.out;
  const auto& s = summary->as_object();
  EXPECT_EQ(s.find("state")->as_string(), "finished");
  EXPECT_FALSE(s.find("interrupted")->as_bool());
  EXPECT_TRUE(s.find("error")->is_null());
  const std::uint64_t errors = s.find("issues")->as_object().find("errors")->as_unsigned();
  ASSERT_GT(errors, 0u);

  const auto equal = data.run({"-q", "crawl", site.url(), "--fail-on-errors", std::to_string(errors)});
  EXPECT_EQ(equal.exit_code, 0) << equal.err;
  const auto above = data.run({"-q", "crawl", site.url(), "--fail-on-errors", std::to_string(errors - 1)});
  EXPECT_EQ(above.exit_code, 3);
  EXPECT_EQ(above.err, std::to_string(errors) + " error(s) found, more than the allowed " +
                           std::to_string(errors - 1) + "\n");
}

TEST(CrawlCommand, ResumeNeedsAnInterruptedCrawl) {
  ServedSite site(small_site());
  const DataDir data;
  EXPECT_EQ(data.run({"crawl", "--resume"}).err,
            "error: no interrupted crawl to resume (see `quarnel-cli crawls list`)\n");
  ASSERT_EQ(data.run({"-q", "crawl", site.url()}).exit_code, 0);
  EXPECT_EQ(data.run({"crawl", "--resume", "shop.example/"}).err,
            "error: no interrupted crawl to resume for https://shop.example (see `quarnel-cli crawls list`)\n");
  const auto finished = data.run({"crawl", "--resume", "--crawl", "latest"});
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_EQ(finished.err, "error: the crawl is complete: nothing to resume\n");
}

TEST(CrawlCommand, AnAnalysisLeftUnfinishedRunsAgain) {
  ServedSite site(small_site());
  const DataDir data;
  ASSERT_EQ(data.run({"-q", "crawl", site.url()}).exit_code, 0);
  const auto files = crawl_files(data);
  ASSERT_EQ(files.size(), 1u);
  {  // as the file stays when the program ends during the analysis
    auto file = store::CrawlFile::open(files[0]);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->write_state_meta(crawler::CrawlState::analysing));
    ASSERT_TRUE((*file)->close());
  }
  service::Service svc = service::testing::open_or_die(service::testing::small_options(data.dir.path()));
  const auto id = service::block_on(svc, svc.open_crawl(files[0]));
  ASSERT_TRUE(id);
  ASSERT_TRUE(service::block_on(svc, svc.crawl_status(*id))->needs_analysis);

  std::string shown;
  StatusLine line(false, false);
  line.set_sink([&](std::string_view text) { shown += text; });
  const auto analysed = service::block_on(svc, rerun_analysis(svc, *id, line));
  ASSERT_TRUE(analysed) << analysed.error().text();
  EXPECT_EQ(analysed->state, crawler::CrawlState::finished);
  EXPECT_FALSE(analysed->needs_analysis);
  EXPECT_NE(shown.find("running the post-crawl analysis\n"), std::string::npos) << shown;
  EXPECT_FALSE(service::block_on(svc, svc.issue_counts(*id))->issues.empty());
}

TEST(CrawlCommand, RendersJavaScriptInChromium) {
  const auto chromium = render::testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  // The title and the only link to /late.html exist once the script has run.
  quarnel::testing::FixtureServer server;
  server.serve("/", quarnel::testing::Response::html(
                        "<html><head><title>Served title</title></head><body><h1>Home</h1><script>"
                        "document.title = 'Rendered title';"
                        "document.body.insertAdjacentHTML('beforeend', '<a href=\"/late.html\">late</a>');"
                        "</script></body></html>"));
  server.serve("/late.html", quarnel::testing::Response::html(
                                 "<html><head><title>Late page</title></head><body>late</body></html>"));
  const DataDir data;
  // The managed build cannot be downloaded here: the system browser stands in.
  const auto run = testing::run_cli(data.with({"--json", "crawl", server.url("/"), "--render", "js", "--threads", "1"}),
                                    {"QUARNEL_CHROME=" + chromium->string()});
  ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
  auto summary = core::json::parse(run.out);
  ASSERT_TRUE(summary.ok() && summary->is_object()) << run.out;
  EXPECT_EQ(summary->as_object().find("state")->as_string(), "finished");

  auto urls = core::json::parse(data.run({"--json", "urls", "latest", "--sort", "address"}).out);
  ASSERT_TRUE(urls.ok() && urls->is_object());
  std::map<std::string, std::string> titles;
  for (const auto& row : urls->as_object().find("rows")->as_array()) {
    titles[row.as_object().find("url")->as_string()] = row.as_object().find("title")->as_string();
  }
  EXPECT_EQ(titles[server.url("/")], "Rendered title") << ::testing::PrintToString(titles);
  EXPECT_EQ(titles[server.url("/late.html")], "Late page") << ::testing::PrintToString(titles);
}

// Pages the fetcher reads and the browser cannot load: the crawl goes on
// with them unrendered, says how many the browser rendered and failed with
// the first error, and fails when it rendered none.
TEST(CrawlCommand, ARenderedCrawlWhoseRendersAllFailedSaysSoAndFails) {
  const auto chromium = render::testing::chromium_wrapper();
  QUARNEL_NEEDS_ORACLE(chromium, "chromium", quarnel::testing::apt_install("chromium"));
  quarnel::testing::FixtureServer server;
  server.on("/", render::testing::refused_by_the_browser(quarnel::testing::Response::html(
                     "<html><head><title>Home</title></head><body><a href=\"/b.html\">b</a></body></html>")));
  server.on("/b.html", render::testing::refused_by_the_browser(quarnel::testing::Response::html(
                           "<html><head><title>B</title></head><body>b</body></html>")));
  const DataDir data;
  const std::vector<std::string> env = {"QUARNEL_CHROME=" + chromium->string()};

  const auto run = testing::run_cli(data.with({"crawl", server.url("/"), "--render", "js", "--threads", "1"}), env);
  EXPECT_EQ(run.exit_code, 1) << run.err << run.out;
  const std::size_t line = run.out.find("\nrender     0 pages rendered, 2 failed (first: ");
  ASSERT_NE(line, std::string::npos) << run.out;
  const std::size_t from = line + std::string_view("\nrender     0 pages rendered, 2 failed (first: ").size();
  const std::string reason = run.out.substr(from, run.out.find(")\n", from) - from);
  EXPECT_NE(reason.find("net::ERR_"), std::string::npos) << reason;
  EXPECT_NE(run.err.find("error: the crawl rendered no page: " + reason + "\n"), std::string::npos) << run.err;

  const auto json = testing::run_cli(
      data.with({"--json", "crawl", server.url("/"), "--render", "js", "--threads", "1"}), env);
  EXPECT_EQ(json.exit_code, 1) << json.err;
  auto summary = core::json::parse(json.out);
  ASSERT_TRUE(summary && summary->is_object()) << json.out;
  const auto* render = member(&*summary, "render");
  ASSERT_TRUE(render && render->is_object()) << json.out;
  EXPECT_EQ(member(render, "rendered")->as_unsigned(), 0u);
  EXPECT_EQ(member(render, "failed")->as_unsigned(), 2u);
  EXPECT_EQ(member(render, "first_failure")->as_string(), reason);
  EXPECT_EQ(member(&*summary, "error")->as_string(), "the crawl rendered no page: " + reason);

  // The same site read as fetched has nothing to render, and no render figures.
  const auto text = data.run({"--json", "crawl", server.url("/"), "--threads", "1"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out.find("\"render\""), std::string::npos) << text.out;
}

TEST(CrawlCommand, ResumeUrlsAreNormalised) {
  EXPECT_EQ(wanted_resume_urls({" shop.example/// ", "http://a.example/x/", "https://b.example"}),
            (std::vector<std::string>{"https://shop.example", "http://a.example/x", "https://b.example"}));
}

// A site that answers slowly, so that a crawl is still running when the
// test interrupts it: 40 pages in a chain, each linking to the next three
// (".html" names: a start URL without one stands for a folder).
struct SlowSite {
  explicit SlowSite(std::chrono::milliseconds delay = std::chrono::milliseconds(150)) {
    server.set_fallback([delay](const quarnel::testing::Request& r) {
      if (!r.path.starts_with("/p")) return quarnel::testing::Response::empty(404);
      const std::size_t n = std::stoul(r.path.substr(2));
      std::string body = "<html><head><title>Page " + std::to_string(n) + "</title></head><body>";
      for (std::size_t k = n + 1; k <= n + 3 && k < 40; ++k) {
        body += "<a href=\"/p" + std::to_string(k) + ".html\">next " + std::to_string(k) + "</a> ";
      }
      auto response = quarnel::testing::Response::html(body + "</body></html>");
      response.header_delay = delay;
      return response;
    });
  }
  quarnel::testing::FixtureServer server;
};

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(CrawlCommand, CtrlCStopsGracefullyAndResumeFinishes) {
  SlowSite site;
  const DataDir data;
  CliProcess crawl(data.with({"crawl", site.server.url("/p0.html"), "--threads", "1"}));
  ASSERT_TRUE(wait_for([&] { return site.server.request_count() >= 4; }));
  crawl.signal(SIGINT);
  const auto stopped = crawl.wait();
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("interrupt received: finishing in-flight pages (press Ctrl-C again to exit at once)\n"),
            std::string::npos)
      << stopped.err;
  // Named for what happened, in the summary and in the list, as the window names it.
  EXPECT_NE(stopped.out.find("\nstate      Stopped\n"), std::string::npos) << stopped.out;
  EXPECT_NE(stopped.err.find("crawl stopped; continue it with `quarnel-cli crawl --resume --crawl "),
            std::string::npos)
      << stopped.err;
  const auto listed = data.run({"crawls", "list"});
  EXPECT_NE(listed.out.find("  Stopped  "), std::string::npos) << listed.out;

  const auto resumed = data.run({"crawl", "--resume", site.server.url("/p0.html")});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("resuming crawl "), std::string::npos) << resumed.err;
  EXPECT_NE(resumed.out.find("\nstate      Finished\n"), std::string::npos) << resumed.out;
  const auto files = crawl_files(data);
  ASSERT_EQ(files.size(), 1u);
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  EXPECT_EQ(sqlite(files[0], "SELECT count(*) FROM pages WHERE status = 200;"), "40\n");
}

// A crawl whose file is deleted, moved away or replaced by another file
// (renamed into place, as a restore or a sync tool does) while it runs does
// not pass for a finished one: it fails with the reason and a non-zero
// exit. Nothing of the crawl's own stays under its name; a moved one is
// whole where it went, and says it failed; a replacement is listed as
// itself by another process while the crawl runs, and reads whole after.
TEST(CrawlCommand, ACrawlWhoseFileLeavesItsNameFailsWithTheReason) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  enum class Fate { deleted, moved, replaced };
  for (const Fate fate : {Fate::deleted, Fate::moved, Fate::replaced}) {
    SCOPED_TRACE(fate == Fate::deleted ? "deleted" : fate == Fate::moved ? "moved" : "replaced");
    SlowSite site(std::chrono::milliseconds(100));
    const DataDir data;
    const fs::path restored = data.dir / "restored.quarnel";
    {
      core::CrawlConfig other;
      other.start_urls = {"https://restored.example/"};
      auto made = store::CrawlFile::create(restored, other);
      ASSERT_TRUE(made);
      ASSERT_TRUE((*made)->close());
    }
    CliProcess crawl(data.with({"crawl", site.server.url("/p0.html"), "--threads", "2"}));
    // Some pages stored: the crawl is under way.
    ASSERT_TRUE(wait_for([&] {
      const auto files = crawl_files(data);
      if (files.size() != 1) return false;
      const std::string count = sqlite(files[0], "SELECT count(*) FROM pages WHERE status = 200;");
      return !count.empty() && std::isdigit(static_cast<unsigned char>(count[0])) && count != "0\n";
    }));
    const fs::path file = crawl_files(data).front();
    const fs::path moved = data.dir / "moved.quarnel";
    std::string reason;
    switch (fate) {
      case Fate::deleted:
        ASSERT_TRUE(fs::remove(file));
        reason = " was deleted during the crawl";
        break;
      case Fate::moved:
        fs::rename(file, moved);
        reason = " was moved to " + fs::canonical(moved).string() + " during the crawl";
        break;
      case Fate::replaced: {
        fs::rename(restored, file);
        reason = " was replaced by another file during the crawl";
        const auto listed = data.run({"--json", "crawls", "list"});
        EXPECT_EQ(listed.err.find("malformed"), std::string::npos) << listed.err;
        EXPECT_NE(listed.out.find("https://restored.example/"), std::string::npos) << listed.out;
        EXPECT_EQ(listed.out.find(site.server.url("/p0.html")), std::string::npos) << listed.out;
        break;
      }
    }
    const auto ended = crawl.wait();
    EXPECT_EQ(ended.exit_code, 1) << ended.err;
    EXPECT_NE(ended.err.find("error: crawl file "), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find("/" + file.filename().string() + reason + "\n"), std::string::npos) << ended.err;
    // Said once, as it happened, not again at the end.
    const std::size_t said = ended.err.find("error: crawl file ");
    EXPECT_EQ(ended.err.find("error: crawl file ", said + 1), std::string::npos) << ended.err;
    EXPECT_EQ(ended.out.find("Finished"), std::string::npos) << ended.out;
    for (const char* side : {"-wal", "-shm", "-lock"}) {
      EXPECT_FALSE(fs::exists(file.string() + side)) << side;
    }
    switch (fate) {
      case Fate::deleted:
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(file.string() + "-plugins.db"));
        break;
      case Fate::moved:
        EXPECT_EQ(sqlite(moved, "SELECT value FROM meta WHERE key = 'state';"), "failed\n");
        EXPECT_NE(sqlite(moved, "SELECT count(*) FROM pages WHERE status = 200;"), "0\n");
        break;
      case Fate::replaced:
        EXPECT_FALSE(fs::exists(file.string() + "-plugins.db"));
        EXPECT_EQ(sqlite(file, "PRAGMA integrity_check;"), "ok\n");
        EXPECT_EQ(sqlite(file, "SELECT count(*) FROM pages;"), "0\n");
        EXPECT_EQ(sqlite(file, "SELECT value FROM meta WHERE key = 'state';"), "idle\n");
        break;
    }
  }
}

// While one process runs a crawl, another neither resumes, pauses, stops,
// renames nor deletes it, and shows it as running there rather than as
// paused (the console here; the MCP server and the desktop program through
// the service below), even with the lock file beside the crawl deleted; the
// first run goes on untouched. A run killed
// outright leaves no lock behind: the next process resumes the crawl.
// Four programs crawling at once on one data directory, each crawl given a
// persistent cookie of its own: every cookie is in the jar afterwards, and
// no temporary file of the jar is left beside it.
TEST(CrawlCommand, FourProgramsCrawlingAtOnceKeepEveryPersistentCookie) {
  quarnel::testing::FixtureServer site;
  site.on_prefix("/", [](const quarnel::testing::Request& request) {
    return quarnel::testing::Response::html("<html><head><title>One page of the cookie site</title></head></html>")
        .header("Set-Cookie", "c_" + request.path.substr(1) + "=1; Max-Age=86400; Path=/");
  });
  const DataDir data;
  data.dir.write("cookies-kept.json", R"({"cookies": "persistent", "threads": 1})");
  constexpr int kPrograms = 4;
  constexpr int kCrawls = 5;
  std::atomic<int> failed{0};
  std::vector<std::thread> programs;
  for (int p = 0; p < kPrograms; ++p) {
    programs.emplace_back([&, p] {
      for (int c = 0; c < kCrawls; ++c) {
        const std::string path = "/p" + std::to_string(p) + "c" + std::to_string(c);
        const auto run =
            data.run({"-q", "crawl", site.url(path), "--config", (data.dir / "cookies-kept.json").string()});
        if (run.exit_code != 0) ++failed;
      }
    });
  }
  for (std::thread& program : programs) program.join();
  EXPECT_EQ(failed.load(), 0);
  auto jar = core::json::parse(testing::read_whole(data.dir / "cookies.json"));
  ASSERT_TRUE(jar && jar->is_array());
  std::set<std::string> names;
  for (const auto& record : jar->as_array()) {
    const std::string& raw = record.as_object().find("raw_cookie")->as_string();
    names.insert(raw.substr(0, raw.find('=')));
  }
  for (int p = 0; p < kPrograms; ++p) {
    for (int c = 0; c < kCrawls; ++c) {
      const std::string name = "c_p" + std::to_string(p) + "c" + std::to_string(c);
      EXPECT_EQ(names.count(name), 1u) << name << " was lost";
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(data.dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

TEST(CrawlCommand, ACrawlRunsInOneProcessAtATime) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  SlowSite site(std::chrono::milliseconds(400));
  const DataDir data;
  CliProcess first(data.with({"crawl", site.server.url("/p0.html"), "--threads", "1"}));
  ASSERT_TRUE(wait_for([&] { return site.server.request_count() >= 8 && crawl_files(data).size() == 1; }));
  const fs::path file = crawl_files(data).front();
  const std::string reason = "is running in another process (pid " + std::to_string(first.pid()) + ")";

  const auto resumed = data.run({"crawl", "--resume", "--crawl", file.string()});
  EXPECT_EQ(resumed.exit_code, 1);
  EXPECT_NE(resumed.err.find(reason), std::string::npos) << resumed.err;
  // Deleting the lock file beside the crawl lifts nothing: all below holds
  // without it.
  ASSERT_TRUE(fs::remove(fs::path(file.string() + "-lock")));
  const auto resumed_again = data.run({"crawl", "--resume", "--crawl", file.string()});
  EXPECT_EQ(resumed_again.exit_code, 1);
  EXPECT_NE(resumed_again.err.find(reason), std::string::npos) << resumed_again.err;
  const auto deleted = data.run({"crawls", "delete", file.string(), "--yes"});
  EXPECT_NE(deleted.exit_code, 0);
  EXPECT_NE(deleted.err.find(reason), std::string::npos) << deleted.err;
  const auto renamed = data.run({"crawls", "rename", file.string(), "elsewhere"});
  EXPECT_NE(renamed.exit_code, 0);
  EXPECT_NE(renamed.err.find(reason), std::string::npos) << renamed.err;
  EXPECT_TRUE(fs::exists(file));
  const auto listed = data.run({"crawls", "list"});
  EXPECT_NE(listed.out.find("Running"), std::string::npos) << listed.out;
  {
    service::Service svc = service::testing::open_or_die(service::testing::small_options(data.dir.path()));
    auto all = service::block_on(svc, svc.list_crawls());
    ASSERT_TRUE(all && all->size() == 1u);
    EXPECT_EQ(all->front().state, crawler::CrawlState::running);
    const auto id = service::block_on(svc, svc.open_crawl(file));
    ASSERT_TRUE(id) << id.error().message;
    auto status = service::block_on(svc, svc.crawl_status(*id));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->running_elsewhere);
    EXPECT_EQ(status->state, crawler::CrawlState::running);
    EXPECT_FALSE(status->interrupted);
    EXPECT_FALSE(status->resumable);
    // The figures follow the other process's writes.
    const std::uint64_t crawled = status->progress.crawled;
    EXPECT_TRUE(wait_for([&] {
      auto later = service::block_on(svc, svc.crawl_status(*id));
      return later && later->progress.crawled > crawled;
    }));
    const std::string refusal = "crawl '" + *id + "' " + reason;
    auto paused = service::block_on(svc, svc.pause_crawl(*id));
    ASSERT_FALSE(paused);
    EXPECT_EQ(paused.error().message, refusal);
    auto stopped = service::block_on(svc, svc.stop_crawl(*id));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, refusal);
    auto again = service::block_on(svc, svc.resume_crawl(*id));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, refusal);
    auto gone = service::block_on(svc, svc.delete_crawl(service::CrawlId{*id}));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, refusal);
  }
  const auto ended = first.wait();
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
  EXPECT_EQ(sqlite(file, "SELECT count(*) FROM pages WHERE status = 200;"), "40\n");
  EXPECT_EQ(sqlite(file, "SELECT value FROM meta WHERE key = 'state';"), "finished\n");

  const DataDir other;
  CliProcess killed(other.with({"crawl", site.server.url("/p0.html"), "--threads", "1"}));
  const std::size_t before = site.server.request_count();
  ASSERT_TRUE(wait_for([&] { return site.server.request_count() >= before + 6 && crawl_files(other).size() == 1; }));
  killed.signal(SIGKILL);
  (void)killed.wait();
  const fs::path left = crawl_files(other).front();
  const auto taken_over = other.run({"crawl", "--resume", "--crawl", left.string()});
  EXPECT_EQ(taken_over.exit_code, 0) << taken_over.err;
  EXPECT_EQ(sqlite(left, "SELECT count(*) FROM pages WHERE status = 200;"), "40\n");
}

// A crawl another process runs tells the error pages its file holds, as
// `crawls list` does, on the paths of this process too: its status (which
// MCP crawl_status, open_crawl and list_crawls answer with) and the list.
TEST(CrawlCommand, ACrawlRunningElsewhereTellsTheErrorPagesOfItsFile) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  quarnel::testing::FixtureServer server;
  // Two missing pages first, then slow ones: the crawl runs on well after
  // its error pages are in its file.
  server.set_fallback([](const quarnel::testing::Request& r) {
    if (r.path.starts_with("/gone")) return quarnel::testing::Response::empty(404);
    const std::size_t n = r.path.starts_with("/p") ? std::stoul(r.path.substr(2)) : 0;
    std::string body = "<html><head><title>Page " + std::to_string(n) + "</title></head><body>";
    if (n == 0) body += R"(<a href="/gone-1.html">a</a> <a href="/gone-2.html">b</a> )";
    if (n < 12) body += "<a href=\"/p" + std::to_string(n + 1) + ".html\">next</a>";
    auto response = quarnel::testing::Response::html(body + "</body></html>");
    if (n > 0) response.header_delay = std::chrono::milliseconds(400);
    return response;
  });
  const DataDir data;
  CliProcess first(data.with({"crawl", server.url("/p0.html"), "--threads", "1"}));
  ASSERT_TRUE(wait_for([&] {
    return crawl_files(data).size() == 1 &&
           sqlite(crawl_files(data).front(), "SELECT count(*) FROM pages WHERE status >= 400;") == "2\n";
  }));
  const fs::path file = crawl_files(data).front();
  {
    service::Service svc = service::testing::open_or_die(service::testing::small_options(data.dir.path()));
    const auto id = service::block_on(svc, svc.open_crawl(file));
    ASSERT_TRUE(id) << id.error().message;
    auto status = service::block_on(svc, svc.crawl_status(*id));
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->running_elsewhere) << "the crawl ended before it was read";
    EXPECT_EQ(status->told.errors, 2u);
    EXPECT_EQ(mcp::crawl_status_answer(*status).as_object().find("errors")->as_unsigned(), 2u);
    auto listed = service::block_on(svc, svc.list_crawls());
    ASSERT_TRUE(listed && listed->size() == 1u);
    EXPECT_EQ(listed->front().told.errors, 2u);
  }
  const auto rows = core::json::parse(data.run({"--json", "crawls", "list"}).out);
  ASSERT_TRUE(rows.ok() && rows->is_array() && rows->as_array().size() == 1u);
  EXPECT_EQ(rows->as_array().front().as_object().find("errors")->as_unsigned(), 2u);
  const auto ended = first.wait();
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
}

// Every stored HTML page of a crawl has the example plug-ins' column values in
// the crawl's plug-in store: a page whose rows were lost is skipped by a
// resume, so its hooks would never run again.
std::string html_pages_without_plugin_rows(const fs::path& crawl_file) {
  // Rows may run ahead of the pages (they are written first), never behind.
  const fs::path side = crawl_file.string() + "-plugins.db";
  return sqlite(crawl_file, "ATTACH '" + side.string() + "' AS side; SELECT group_concat(url, ' ') FROM pages "
                            "WHERE status = 200 AND url NOT IN (SELECT url FROM side.columns WHERE plugin_id = 'eeat' "
                            "UNION SELECT url FROM side.columns_pending WHERE plugin_id = 'eeat');");
}

TEST(CrawlCommand, PluginRowsOutliveEveryWayACrawlEnds) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  const struct {
    int signal;
    std::size_t after_requests;
  } cases[] = {{SIGTERM, 6}, {SIGINT, 12}, {SIGKILL, 6}, {SIGKILL, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + " after " + std::to_string(c.after_requests));
    SlowSite site;
    const DataDir data;
    CliProcess crawl(data.with({"crawl", site.server.url("/p0.html"), "--threads", "2"}));
    ASSERT_TRUE(wait_for([&] { return site.server.request_count() >= c.after_requests; }));
    // Some pages stored, so that the signal lands mid-crawl with rows to lose.
    ASSERT_TRUE(wait_for([&] {
      const auto files = crawl_files(data);
      return files.size() == 1 && sqlite(files[0], "SELECT count(*) FROM pages WHERE status = 200;") != "0\n";
    }));
    crawl.signal(c.signal);
    (void)crawl.wait();
    const auto files = crawl_files(data);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(html_pages_without_plugin_rows(files[0]), "\n") << "after the stop";

    const auto resumed = data.run({"crawl", "--resume", site.server.url("/p0.html")});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_EQ(sqlite(files[0], "SELECT count(*) FROM pages WHERE status = 200;"), "40\n");
    EXPECT_EQ(html_pages_without_plugin_rows(files[0]), "\n") << "after the resume";
  }
}

// A disk that fills up as the crawl file is made: the start fails and leaves
// no empty crawl file for `crawls list` to warn about.
TEST(CrawlCommand, AStartOnAFullDiskLeavesNoCrawlFile) {
  const DataDir data;
  fs::create_directories(data.dir / "crawls");
  // 1 KiB per file: less than the crawl file's first page.
  const auto run = testing::run_cli({"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" --data-dir \"$1\" crawl http://127.0.0.1:9/",
                                     QUARNEL_CLI_PATH, data.dir.path().string()},
                                    {}, "/bin/bash");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(crawl_files(data).empty());
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(data.dir / "crawls", ignored)) ADD_FAILURE() << "left " << e.path();
}

// Extractors that match every one of 400 nested elements, and a pattern
// that matches the empty string everywhere: the page's values stay within
// its budget, its record reads back, and the page is in the exports.
TEST(CrawlCommand, GreedyExtractorsOnADeeplyNestedPageKeepItsRecordReadableAndExported) {
  quarnel::testing::FixtureServer server;
  std::string page = "<html><head><title>Deep</title></head><body>";
  for (int i = 0; i < 400; ++i) page += "<div>" + std::string(5000, 'w') + " ";
  for (int i = 0; i < 400; ++i) page += "</div>";
  server.serve("/", quarnel::testing::Response::html(page + "</body></html>"));
  const DataDir data;
  const auto config = data.dir.write("c.json", R"({"custom_extractors": [
      {"name": "divs", "kind": {"kind": "css_path"}, "expr": "div", "attribute": null},
      {"name": "path", "kind": {"kind": "x_path"}, "expr": "//div", "attribute": null},
      {"name": "empty", "kind": {"kind": "regex"}, "expr": "z*", "attribute": null}]})");
  const fs::path out = data.dir / "out";
  const auto run = data.run({"-q", "crawl", server.url("/"), "--config", config.string(), "--export",
                             "internal,custom_extraction", "--out", out.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("did not read"), std::string::npos) << run.err;

  const auto files = crawl_files(data);
  ASSERT_EQ(files.size(), 1u);
  auto file = store::CrawlFile::open(files[0]);
  ASSERT_TRUE(file);
  auto record = (*file)->page_record(server.url("/"));
  ASSERT_TRUE(record) << record.error().to_string();
  ASSERT_TRUE(*record && (*record)->data);
  const auto& extracted = (*record)->data->custom_extraction;
  ASSERT_EQ(extracted.size(), 3u);
  // The first matches' values are kept, each cut to its share.
  EXPECT_GT(extracted.find("divs")->size(), 2u);
  EXPECT_EQ(extracted.find("divs")->front().size(), parse::kMaxExtractedValueBytes + core::kExtractionCutMark.size());
  std::size_t bytes = 0, values = 0;
  for (const auto& [name, list] : extracted) {
    ASSERT_FALSE(list.empty()) << name;
    EXPECT_EQ(list.back(), core::kExtractionCutMark) << name;  // more matches than room
    values += list.size();
    for (const std::string& v : list) bytes += v.size();
  }
  // The whole page's values: about one page budget, not 400 copies of the text.
  EXPECT_LE(bytes, parse::kMaxExtractedPageBytes + values * core::kExtractionCutMark.size());
  EXPECT_LE(values, parse::kMaxExtractedValues + extracted.size());
  (void)(*file)->close();

  std::size_t exports = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    ++exports;
    EXPECT_NE(testing::read_whole(entry.path()).find(server.url("/")), std::string::npos) << entry.path();
  }
  EXPECT_EQ(exports, 2u);
}

// SIGTERM while the after-crawl steps run (a crawl-end hook that takes a
// while) ends them within moments rather than at their end: the crawl is
// left as one whose analysis did not finish, and a resume runs the
// analysis again, the hook to its end this time.
TEST(CrawlCommand, SigtermDuringTheAfterCrawlStepsEndsThemAndAResumeRunsThemAgain) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  ServedSite site(small_site());
  const DataDir data;
  // Few operations, each a sort of a long array: many seconds of hook.
  data.dir.write("plugins/slow_end.rhai", R"(//! id = "slow_end"
//! name = "Slow end"
fn on_crawl_complete(ctx) {
  let url = ctx.site.urls(1)[0];
  let a = [];
  for i in 0..50000 { a.push((i * 7919) % 50021); }
  for round in 0..)" + std::to_string(kSortRounds) + R"( { a.reverse(); a.sort(); }
  [#{ id: "done", kind: "notice", description: "The hook ran to its end.", url: url }]
}
)");
  CliProcess crawl(data.with({"crawl", site.url()}));
  ASSERT_TRUE(wait_for([&] { return crawl.err().find("plugins 95%") != std::string::npos; }, std::chrono::seconds(120)))
      << crawl.err();
  crawl.signal(SIGTERM);
  const auto stopped = crawl.wait();
  EXPECT_EQ(stopped.exit_code, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("crawl stopped; continue it with `quarnel-cli crawl --resume --crawl "), std::string::npos)
      << stopped.err;
  const auto files = crawl_files(data);
  ASSERT_EQ(files.size(), 1u);
  const std::string hook_findings = "SELECT count(*) FROM issues WHERE issue_id = 'plugin.slow_end.done';";
  EXPECT_EQ(sqlite(files[0], hook_findings), "0\n");
  {
    service::Service svc = service::testing::open_or_die(service::testing::small_options(data.dir.path()));
    const auto id = service::block_on(svc, svc.open_crawl(files[0]));
    ASSERT_TRUE(id);
    const auto status = service::block_on(svc, svc.crawl_status(*id));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->needs_analysis) << store::state_text(status->state);
  }

  const auto resumed = data.run({"crawl", "--resume", "--crawl", "latest"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("\nstate      Finished\n"), std::string::npos) << resumed.out;
  EXPECT_EQ(sqlite(files[0], hook_findings), "1\n");
}

// SIGTERM once the crawl file reads finished, while the steps after it run
// (here the import of a file of many rows), is handled: those steps are the
// crawl's end and run to it, the health score is already in the file, and
// the program ends by itself. A resume of the complete crawl with exports
// asked for writes them.
TEST(CrawlCommand, SigtermAtTheLastStepsIsHandledAndAResumeCompletesThem) {
  ServedSite site(small_site());
  const DataDir data;
  std::string table = "URL,clicks\n";
  for (int i = 0; i < 150000; ++i) table += "https://elsewhere.test/p" + std::to_string(i) + "," + std::to_string(i) + "\n";
  const fs::path csv = data.dir.write("clicks.csv", table);
  const fs::path out = data.dir.path() / "out";
  CliProcess crawl(data.with({"crawl", site.url(), "--import-data", csv.string(), "--sitemap", "--out", out.string()}));
  ASSERT_TRUE(wait_for([&] { return crawl.err().find("importing " + csv.string()) != std::string::npos; },
                       std::chrono::seconds(120)))
      << crawl.err();
  crawl.signal(SIGTERM);
  const auto ended = crawl.wait();
  EXPECT_NE(ended.err.find("finishing the crawl's last steps"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
  EXPECT_TRUE(fs::exists(out / "sitemap.xml")) << ended.err;
  const auto listed = data.run({"--json", "crawls", "list"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  auto rows = core::json::parse(listed.out);
  ASSERT_TRUE(rows && rows->is_array() && rows->as_array().size() == 1u) << listed.out;
  EXPECT_TRUE(rows->as_array()[0].as_object().find("health")->is_number()) << listed.out;

  const fs::path again = data.dir.path() / "again";
  const auto resumed = data.run({"crawl", "--resume", "--crawl", "latest", "--sitemap", "--out", again.string()});
  EXPECT_EQ(resumed.exit_code, 0) << resumed.err;
  EXPECT_TRUE(fs::exists(again / "sitemap.xml")) << resumed.err;
  // Without anything asked of it, a complete crawl still has nothing to resume.
  const auto nothing = data.run({"crawl", "--resume", "--crawl", "latest"});
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_NE(nothing.err.find("the crawl is complete: nothing to resume"), std::string::npos) << nothing.err;
}

// An interrupt that lands once the crawl has ended complete, before the
// command hears of the end, stopped nothing: the crawl's last steps run
// (here its exports) and it exits as a finished crawl, not as one to resume.
TEST(CrawlCommand, AnInterruptAfterTheCrawlEndedCompleteIsNoStop) {
  ServedSite site(small_site());
  const DataDir data;
  const fs::path out = data.dir.path() / "out";
  set_interrupt_at_job_end_for_testing(true);
  const int code = cli_main({"quarnel-cli", "--data-dir", data.dir.path().string(), "--quiet", "crawl", site.url(),
                             "--sitemap", "--out", out.string()});
  set_interrupt_at_job_end_for_testing(false);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(out / "sitemap.xml"));
  const auto listed = data.run({"--json", "crawls", "list"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  auto rows = core::json::parse(listed.out);
  ASSERT_TRUE(rows && rows->is_array() && rows->as_array().size() == 1u) << listed.out;
  EXPECT_TRUE(rows->as_array()[0].as_object().find("health")->is_number()) << listed.out;
}

// SIGTERM, like a first Ctrl-C, ends a crawl within seconds whatever it is
// doing: here its start-up waits for a robots.txt that takes ten minutes.
TEST(CrawlCommand, SigtermEndsACrawlStillStartingUp) {
  quarnel::testing::FixtureServer server;
  auto held = quarnel::testing::Response::text(200, "User-agent: *\nAllow: /\n");
  held.header_delay = std::chrono::seconds(600);
  server.serve("/robots.txt", held);
  server.serve("/", quarnel::testing::Response::html("<html><body>home</body></html>"));
  const DataDir data;
  CliProcess crawl(data.with({"crawl", server.url("/")}));
  ASSERT_TRUE(wait_for([&] { return server.request_count() >= 1; }));
  ASSERT_TRUE(wait_for([&] { return crawl.err().find("[crawling]") != std::string::npos; }));
  crawl.signal(SIGTERM);
  ASSERT_TRUE(wait_for([&] { return crawl.err().find("crawl stopped;") != std::string::npos; }, std::chrono::seconds(60)))
      << crawl.err();
  const auto ended = crawl.wait();
  EXPECT_EQ(ended.exit_code, 130) << ended.err;
  EXPECT_NE(ended.err.find("interrupt received: finishing in-flight pages"), std::string::npos) << ended.err;
}

// SIGTERM while the URL list is still being read (here from a pipe that the
// test holds open) ends the run as it would later: exit 130, the crawl left
// to be continued.
TEST(CrawlCommand, ASigtermWhileTheListIsReadIsHonoured) {
  const DataDir data;
  const fs::path fifo = data.dir.path() / "urls.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CliProcess crawl(data.with({"crawl", "--list", fifo.string(), "--threads", "1"}));
  int fd = -1;
  // The open succeeds once the crawl reads the list.
  ASSERT_TRUE(wait_for([&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  crawl.signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string lines = "http://127.0.0.1:9/a.html\nhttp://127.0.0.1:9/b.html\n";
  ::signal(SIGPIPE, SIG_IGN);  // a crawl that died leaves no reader
  EXPECT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ::close(fd);
  const auto ended = crawl.wait();
  EXPECT_EQ(ended.exit_code, 130) << ended.err;
  EXPECT_NE(ended.err.find("interrupt received: finishing in-flight pages"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("crawl stopped; continue it with `quarnel-cli crawl --resume --crawl "), std::string::npos)
      << ended.err;
}

// A URL list of a million lines starts within seconds; a program built
// with a sanitizer reads it many times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr auto kMillionLineStart = std::chrono::seconds(480);
#else
constexpr auto kMillionLineStart = std::chrono::seconds(120);
#endif

TEST(CrawlCommand, AMillionLineListStarts) {
  quarnel::testing::FixtureServer server;
  server.set_fallback([](const quarnel::testing::Request&) {
    auto page = quarnel::testing::Response::html("<html><head><title>p</title></head><body>p</body></html>");
    page.header_delay = std::chrono::milliseconds(200);
    return page;
  });
  const DataDir data;
  std::string list;
  const std::string base = server.url("/p");
  list.reserve(1'000'000 * (base.size() + 12));
  for (int i = 0; i < 1'000'000; ++i) list += base + std::to_string(i) + ".html\n";
  const fs::path path = data.dir.write("urls.txt", list);
  list = std::string();
  CliProcess crawl(data.with({"crawl", "--list", path.string(), "--threads", "1"}));
  ASSERT_TRUE(wait_for([&] { return server.request_count() > 0; }, kMillionLineStart))
      << "no page fetched; " << crawl.err();
  crawl.signal(SIGTERM);
  const auto ended = crawl.wait();
  EXPECT_EQ(ended.exit_code, 130) << ended.err;
}

TEST(CrawlCommand, ASecondCtrlCExitsAtOnce) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  // Another program holds the crawl file's write lock, so the stopped run
  // cannot store its last pages yet: the first interrupt is still being
  // carried out when the second one comes.
  SlowSite site;
  const DataDir data;
  CliProcess crawl(data.with({"crawl", site.server.url("/p0.html"), "--threads", "1"}));
  ASSERT_TRUE(wait_for([&] { return crawl.err().find("[crawling]") != std::string::npos; }));
  ASSERT_TRUE(wait_for([&] { return crawl_files(data).size() == 1; }));
  CliProcess locker({"-c", "(printf '.timeout 20000\\nBEGIN IMMEDIATE;\\nSELECT 42;\\n'; sleep 120) | sqlite3 \"$0\"",
                     crawl_files(data).front().string()},
                    {}, "/bin/sh");
  ASSERT_TRUE(wait_for([&] { return locker.out().find("42") != std::string::npos; })) << locker.err();
  crawl.signal(SIGINT);
  ASSERT_TRUE(wait_for([&] { return crawl.err().find("interrupt received") != std::string::npos; }));
  crawl.signal(SIGINT);
  const auto ended = crawl.wait();
  EXPECT_EQ(ended.exit_code, 130);
  EXPECT_NE(ended.err.find("second interrupt: exiting now (the crawl can be continued with --resume)\n"),
            std::string::npos)
      << ended.err;
  EXPECT_EQ(ended.out, "");
}

}  // namespace
}  // namespace quarnel::cli

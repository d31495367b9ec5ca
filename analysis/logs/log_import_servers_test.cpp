// Access logs written by real servers on loopback, read by the import and by
// goaccess: request totals, status classes and hits per path agree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "analysis/logs/log_import.h"
#include "analysis/site/oracle_support.h"
#include "core/json/json.h"
#include "testing/external_server.h"
#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis {
namespace {

namespace fs = std::filesystem;

// Every known bot and a browser, over files, queries, a redirect-free 404
// and the index page; several requests per path.
const std::vector<std::pair<std::string, std::string>>& requests() {
  static const auto list = [] {
    std::vector<std::pair<std::string, std::string>> out;
    const std::vector<std::string> agents = {
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
        "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2)",
        "Mozilla/5.0 (compatible; ClaudeBot/1.0; +claudebot@anthropic.com)",
        "CCBot/2.0 (https://commoncrawl.org/faq/)",
        "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0",
    };
    const std::vector<std::string> paths = {"/", "/a.txt", "/a.txt?v=2", "/style.css",
                                            "/missing", "/dir/page.html"};
    for (std::size_t i = 0; i < 48; ++i) out.emplace_back(paths[i % paths.size()], agents[i % agents.size()]);
    return out;
  }();
  return list;
}

fs::path make_docroot(const quarnel::testing::TempDir& dir) {
  dir.write("root/index.html", "<html><body>home</body></html>");
  dir.write("root/a.txt", "plain text");
  dir.write("root/style.css", "body{}");
  dir.write("root/dir/page.html", "<html><body>page</body></html>");
  return dir / "root";
}

void send_requests(const quarnel::testing::ExternalServer& server) {
  quarnel::testing::TempDir dir("quarnel-requests");
  std::string config;
  for (const auto& [path, agent] : requests()) {
    if (!config.empty()) config += "next\n";
    config += "url = \"" + server.url(path) + "\"\noutput = \"/dev/null\"\nuser-agent = \"" +
              agent + "\"\n";
  }
  const auto list = dir.write("requests.conf", config);
  auto run = quarnel::testing::run_program(
      {"curl", "--silent", "--noproxy", "*", "--config", list.string()});
  ASSERT_TRUE(run) << run.error();
  ASSERT_EQ(run->exit_code, 0) << run->output;
}

struct Figures {
  std::uint64_t total = 0, valid = 0, failed = 0;
  std::map<std::string, std::uint64_t> status_classes;  // "2xx" -> hits
  std::map<std::string, std::uint64_t> hits_by_path;
};

Figures goaccess_figures(const fs::path& log) {
  quarnel::testing::TempDir dir("quarnel-goaccess");
  const fs::path out = dir / "report.json";
  auto run = quarnel::testing::run_program({"goaccess", log.string(), "--log-format=COMBINED",
                                            "--no-global-config", "-o", out.string()});
  EXPECT_TRUE(run) << (run ? "" : run.error());
  EXPECT_EQ(run->exit_code, 0) << run->output;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  auto report = core::json::parse(text.str());
  EXPECT_TRUE(report) << (report ? "" : report.error().message);
  Figures f;
  if (!report) return f;
  const auto& root = report->as_object();
  const auto& general = root.find("general")->as_object();
  f.total = general.find("total_requests")->as_unsigned();
  f.valid = general.find("valid_requests")->as_unsigned();
  f.failed = general.find("failed_requests")->as_unsigned();
  for (const char* panel : {"requests", "static_requests", "not_found"}) {
    for (const auto& item : root.find(panel)->as_object().find("data")->as_array()) {
      const auto& o = item.as_object();
      f.hits_by_path[o.find("data")->as_string()] +=
          o.find("hits")->as_object().find("count")->as_unsigned();
    }
  }
  for (const auto& item : root.find("status_codes")->as_object().find("data")->as_array()) {
    const auto& o = item.as_object();
    f.status_classes[o.find("data")->as_string().substr(0, 3)] +=
        o.find("hits")->as_object().find("count")->as_unsigned();
  }
  return f;
}

// Our reading of the same log. Only known bots are aggregated, so the
// browser's requests are added from the count of the requests sent.
Figures our_figures(const fs::path& log, const quarnel::testing::ExternalServer& server) {
  auto r = parse_access_logs({log}, server.base_url() + "/", std::nullopt, LogFormat::automatic,
                             {}, nullptr, nullptr);
  EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  Figures f;
  if (!r) return f;
  f.total = r->lines_read;
  f.valid = r->lines_parsed;
  f.failed = r->lines_unreadable;
  const std::string origin = server.base_url();
  for (const BotHitRow& row : r->hits) {
    f.hits_by_path[row.url.substr(origin.size())] += row.hits;
    f.status_classes["2xx"] += row.s2xx;
    f.status_classes["3xx"] += row.s3xx;
    f.status_classes["4xx"] += row.s4xx;
    f.status_classes["5xx"] += row.s5xx;
  }
  std::erase_if(f.status_classes, [](const auto& kv) { return kv.second == 0; });
  EXPECT_EQ(r->bot_lines, 40u);  // five of every six requests are a known bot's
  return f;
}

void expect_agreement(const fs::path& log, const quarnel::testing::ExternalServer& server) {
  const Figures theirs = goaccess_figures(log);
  const Figures ours = our_figures(log, server);
  EXPECT_EQ(ours.total, theirs.total);
  EXPECT_EQ(ours.valid, theirs.valid);
  EXPECT_EQ(ours.failed, theirs.failed);
  EXPECT_EQ(theirs.total, requests().size());
  // The browser's share: every sixth request, on each path once per round.
  std::map<std::string, std::uint64_t> bot_hits_expected = theirs.hits_by_path;
  for (std::size_t i = 5; i < requests().size(); i += 6) --bot_hits_expected[requests()[i].first];
  std::erase_if(bot_hits_expected, [](const auto& kv) { return kv.second == 0; });
  EXPECT_EQ(ours.hits_by_path, bot_hits_expected);
  std::uint64_t their_hits = 0, our_hits = 0;
  for (const auto& [k, v] : theirs.status_classes) their_hits += v;
  for (const auto& [k, v] : ours.status_classes) our_hits += v;
  EXPECT_EQ(their_hits, theirs.valid);
  EXPECT_EQ(our_hits + requests().size() / 6, their_hits);
}

class ServerLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_REQUIRE_ORACLE(testing::program_available("goaccess"), "goaccess", "goaccess");
  }
  quarnel::testing::TempDir dir_{"quarnel-server-logs"};
};

TEST_F(ServerLogs, NginxAgreesWithGoaccess) {
  auto server = quarnel::testing::start_nginx({.docroot = make_docroot(dir_), .access_log = true});
  QUARNEL_NEEDS_SERVER(server, "nginx", "nginx-light");
  send_requests(**server);
  (*server)->stop();
  expect_agreement((*server)->dir() / "access.log", **server);
}

TEST_F(ServerLogs, LighttpdAgreesWithGoaccess) {
  quarnel::testing::LighttpdOptions options;
  options.docroot = make_docroot(dir_);
  options.protected_prefix = "/private/";
  options.access_log = true;
  auto server = quarnel::testing::start_lighttpd(options);
  QUARNEL_NEEDS_SERVER(server, "lighttpd", "lighttpd");
  send_requests(**server);
  (*server)->stop();
  expect_agreement((*server)->dir() / "access.log", **server);
}

}  // namespace
}  // namespace quarnel::analysis

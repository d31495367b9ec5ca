// Test support: access logs written by real servers on loopback while curl
// requests a small site with the agents of known bots and a browser, and
// goaccess's reading of such a log. Shared by the access-log reader's tests
// and the service's log-import tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json.h"
#include "testing/external_server.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis::testing {

inline constexpr const char* kGooglebotAgent =
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";
inline constexpr const char* kBingbotAgent =
    "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)";
inline constexpr const char* kGptbotAgent =
    "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2)";
// Also the key by which bot_hits_by_path finds the requests to subtract, so the list below has to
// use this very string.
inline constexpr const char* kBrowserAgent =
    "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0";

// Every sixth request is the browser's; the other five are known bots', over
// files, queries, a 404 and the index page, several requests per path.
inline const std::vector<std::pair<std::string, std::string>>& server_log_requests() {
  // Built once, on the first call; senders and counters then share the same list, which keeps the
  // expected totals in step with the requests sent.
  static const auto list = [] {
    std::vector<std::pair<std::string, std::string>> out;
    const std::vector<std::string> agents = {
        kGooglebotAgent,
        kBingbotAgent,
        kGptbotAgent,
        "Mozilla/5.0 (compatible; ClaudeBot/1.0; +claudebot@anthropic.com)",
        "CCBot/2.0 (https://commoncrawl.org/faq/)",
        kBrowserAgent,
    };
    // Each path stands at the index of the agent that asks for it. The two /a.txt entries differ
    // only by their query and are counted as separate paths.
    const std::vector<std::string> paths = {"/",          "/a.txt",   "/a.txt?v=2",
                                            "/style.css", "/missing", "/dir/page.html"};
    // Both lists have six entries, so the two indices are equal and an agent keeps to one path: i
    // = 10 gives index 4, CCBot asking for /missing. The 48 requests are 8 rounds, 40 by bots and
    // 8 by the browser, whose only path is /dir/page.html. A list of another length would change
    // these pairs and the totals the tests expect.
    for (std::size_t i = 0; i < 48; ++i)
      out.emplace_back(paths[i % paths.size()], agents[i % agents.size()]);
    return out;
  }();
  return list;
}

inline std::size_t server_log_requests_by(const std::string& agent) {
  // Counts whole-string matches, adding 1 for each: kGooglebotAgent gives 8, while a bare product
  // name gives 0.
  std::size_t n = 0;
  for (const auto& [path, a] : server_log_requests()) n += a == agent;
  return n;
}

// Writes a file for each requested path except /missing, which is left out to draw the 404;
// index.html is there to answer the request for the root. The returned folder lies inside the
// caller's dir.
inline std::filesystem::path make_server_log_docroot(const quarnel::testing::TempDir& dir) {
  dir.write("root/index.html", "<html><body>home</body></html>");
  dir.write("root/a.txt", "plain text");
  dir.write("root/style.css", "body{}");
  dir.write("root/dir/page.html", "<html><body>page</body></html>");
  return dir / "root";
}

// One curl run over every request of server_log_requests(), in order.
inline void send_server_log_requests(const quarnel::testing::ExternalServer& server) {
  quarnel::testing::TempDir dir("quarnel-requests");
  std::string config;
  for (const auto& [path, agent] : server_log_requests()) {
    // In a curl config, "next" starts a new request and resets per-request options, so output and
    // user-agent are written again for each URL. It goes between requests, hence not before the
    // first.
    if (!config.empty()) config += "next\n";
    config += "url = \"" + server.url(path) + "\"\noutput = \"/dev/null\"\nuser-agent = \"" +
              agent + "\"\n";
  }
  const auto list = dir.write("requests.conf", config);
  auto run = quarnel::testing::run_program(
      {"curl", "--silent", "--noproxy", "*", "--config", list.string()});
  ASSERT_TRUE(run) << run.error();
  // curl exits with 0 on the 404 too, as --fail is not given; another code means that a transfer
  // itself failed.
  ASSERT_EQ(run->exit_code, 0) << run->output;
}

// Common shape for both readings, so that they compare field by field; the import's side leaves
// crawlers empty.
struct GoaccessFigures {
  std::uint64_t total = 0, valid = 0, failed = 0;
  std::map<std::string, std::uint64_t> status_classes;  // "2xx" -> hits
  std::map<std::string, std::uint64_t> hits_by_path;
  std::map<std::string, std::uint64_t>
      crawlers;  // "Googlebot/2.1" -> hits, from the browsers panel
};

inline GoaccessFigures goaccess_figures(const std::filesystem::path& log) {
  quarnel::testing::TempDir dir("quarnel-goaccess");
  const std::filesystem::path out = dir / "report.json";
  // The format is named and the global configuration ignored, so the machine's own goaccess
  // settings do not sway the figures. The .json ending of the output file selects the JSON report.
  auto run = quarnel::testing::run_program({"goaccess", log.string(), "--log-format=COMBINED",
                                            "--no-global-config", "-o", out.string()});
  EXPECT_TRUE(run) << (run ? "" : run.error());
  if (run) {
    EXPECT_EQ(run->exit_code, 0) << run->output;
  }
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  auto report = core::json::parse(text.str());
  EXPECT_TRUE(report) << (report ? "" : report.error().message);
  GoaccessFigures f;
  // Without a parsed report the figures stay zero, and the lookups below, which dereference each
  // find directly, are not reached.
  if (!report) return f;
  const auto& root = report->as_object();
  const auto& general = root.find("general")->as_object();
  f.total = general.find("total_requests")->as_unsigned();
  f.valid = general.find("valid_requests")->as_unsigned();
  f.failed = general.find("failed_requests")->as_unsigned();
  // goaccess spreads requests over these panels, a 404 going to not_found, so the hits per path
  // are complete only when all three are added.
  for (const char* panel : {"requests", "static_requests", "not_found"}) {
    for (const auto& item : root.find(panel)->as_object().find("data")->as_array()) {
      const auto& o = item.as_object();
      f.hits_by_path[o.find("data")->as_string()] +=
          o.find("hits")->as_object().find("count")->as_unsigned();
    }
  }
  for (const auto& item : root.find("status_codes")->as_object().find("data")->as_array()) {
    const auto& o = item.as_object();
    // The first three characters of a label such as "2xx Success" are the class, matching the keys
    // of the import's figures.
    f.status_classes[o.find("data")->as_string().substr(0, 3)] +=
        o.find("hits")->as_object().find("count")->as_unsigned();
  }
  for (const auto& item : root.find("browsers")->as_object().find("data")->as_array()) {
    const auto& o = item.as_object();
    // Only the crawler group is of use here; its items hold the single bots, and a group without
    // items adds nothing.
    if (o.find("data")->as_string() != "Crawlers") continue;
    const auto* items = o.find("items");
    if (items == nullptr) continue;
    for (const auto& crawler : items->as_array()) {
      const auto& c = crawler.as_object();
      f.crawlers[c.find("data")->as_string()] +=
          c.find("hits")->as_object().find("count")->as_unsigned();
    }
  }
  return f;
}

// goaccess's hits per path less the browser's requests: what the known bots
// asked for.
inline std::map<std::string, std::uint64_t> bot_hits_by_path(const GoaccessFigures& theirs) {
  // A copy, so the caller's figures keep the browser's hits. The log must hold the whole request
  // list: a browser path absent from it would be inserted as 0 and wrap around when decremented.
  std::map<std::string, std::uint64_t> expected = theirs.hits_by_path;
  for (const auto& [path, agent] : server_log_requests()) {
    if (agent == kBrowserAgent) --expected[path];
  }
  // /dir/page.html goes from 8 to 0 and is removed, because the import's map has no entry for a
  // path that no bot requested.
  std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
  return expected;
}

}  // namespace quarnel::analysis::testing

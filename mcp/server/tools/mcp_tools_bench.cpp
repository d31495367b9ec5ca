// Times the URL and issue tools through the tool call path (arguments read,
// handler run, answer written as the result's text) on a crawl of 1,000,000
// URLs, beside `sqlite3 -json` answering the same queries on the same file in
// the same run: query_urls at three offsets with the default columns,
// list_issues and get_issue_urls. The last line's ratio is the worst of our
// times over sqlite3's.
//
// IN: the crawl file (default store_read.quarnel beside this program, the
// file bench_store_read writes; when it is missing, bench_store_read is run
// to write it, and removed again at the end). REPS (default 3; the least
// time counts).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mcp/server/mcp_server.h"
#include "service/runtime/block_on.h"
#include "store/filter_vocabulary.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/sqlite3_peer.h"
#include "testing/temp_dir.h"

namespace json = quarnel::core::json;
namespace qs = quarnel::service;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_mcp_tools: %s\n", what.c_str());
  std::exit(1);
}

std::filesystem::path beside_this_program(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

void sqlite3_json(const std::string& path, const std::string& sql) {
  std::string quoted = "'";
  for (char c : sql) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "sqlite3 -readonly -json '" + path + "' " + quoted + " > /dev/null";
  if (std::system(command.c_str()) != 0) quarnel::testing::peer_unavailable("mcp-tools", "sqlite3 failed: " + sql);
}

const std::string kNotExcluded = " AND u.url NOT LIKE '%/wp-admin/%' AND u.url NOT LIKE '%/wp-login.php%'";

struct Figure {
  std::string name;
  double ours;
  double peer;
};

}  // namespace

int main() {
  if (std::system("command -v sqlite3 > /dev/null") != 0) {
    quarnel::testing::peer_unavailable("mcp-tools", "sqlite3 is not installed (scripts/install-deps installs it)");
  }
  const char* in_env = std::getenv("IN");
  const std::string path = in_env && *in_env ? in_env : beside_this_program("store_read.quarnel").string();
  const char* reps_env = std::getenv("REPS");
  const std::uint64_t reps = std::max<std::uint64_t>(1, std::strtoull(reps_env ? reps_env : "3", nullptr, 10));
  const bool generated = !std::filesystem::exists(path);
  if (generated) {
    const auto writer = beside_this_program("bench_store_read");
    std::printf("%s does not exist: writing it with %s\n", path.c_str(), writer.c_str());
    const std::string command = "IN='" + path + "' ONLY=counts REPS=1 '" + writer.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) die("could not write " + path);
  }

  quarnel::testing::TempDir data("quarnel-bench-mcp-tools");
  qs::ServiceOptions options;
  options.data_dir = data.path();
  options.blocking_threads = 4;
  auto opened = qs::Service::open(options, std::make_shared<qs::SystemClock>());
  if (!opened) die("open service: " + opened.error().message);
  qs::Service service = *opened;
  quarnel::mcp::McpServer server(service);
  auto id = qs::block_on(service, service.open_crawl(path));
  if (!id) die("open crawl: " + id.error().message);

  auto tool = [&](const char* name, json::Object arguments) {
    json::Value args(std::move(arguments));
    auto result = qs::block_on(service, server.call_tool(name, &args));
    if (!result || result->as_object().find("isError")->as_bool()) {
      die(std::string(name) + " failed: " + (result ? json::serialize(*result) : result.error().message));
    }
  };
  auto timed = [&](const char* name, const json::Object& arguments) {
    tool(name, arguments);  // warm: the first call fills the crawl's caches
    return quarnel::testing::best_seconds(reps, [&] { tool(name, arguments); });
  };
  auto peer = [&](const std::string& sql) {
    return quarnel::testing::best_seconds(reps, [&] { sqlite3_json(path, sql); });
  };

  std::vector<Figure> figures;
  for (std::uint64_t offset : {0ull, 500000ull, 999800ull}) {
    figures.push_back({"query_urls@" + std::to_string(offset),
                       timed("query_urls", {{"crawl_id", *id}, {"offset", offset}, {"limit", 200}}),
                       peer("SELECT COUNT(*) FROM pages WHERE is_internal=1; SELECT url, status, indexability, title, "
                            "depth, inlinks FROM pages WHERE is_internal=1 ORDER BY id LIMIT 200 OFFSET " +
                            std::to_string(offset))});
  }
  figures.push_back(
      {"list_issues", timed("list_issues", {{"crawl_id", *id}}),
       peer(quarnel::store::filter_counts_sql() +
            "; SELECT issue_id, COUNT(DISTINCT url_id) FROM issues GROUP BY issue_id ORDER BY issue_id")});
  figures.push_back(
      {"get_issue_urls", timed("get_issue_urls", {{"crawl_id", *id}, {"issue_id", "bench.rule_1"}}),
       // The crawl's issue exclusion patterns (the defaults) hold for both sides.
       peer("SELECT COUNT(DISTINCT i.url_id) FROM issues i JOIN urls u ON u.id=i.url_id WHERE "
            "i.issue_id='bench.rule_1'" + kNotExcluded + "; SELECT u.url, i.detail FROM issues i JOIN urls u ON "
            "u.id=i.url_id WHERE i.issue_id='bench.rule_1'" + kNotExcluded + " ORDER BY i.url_id, i.detail LIMIT 51")});

  double worst = 0;
  std::string line;
  for (const Figure& f : figures) {
    const double ratio = quarnel::testing::measured_ratio("mcp-tools", "sqlite3", f.ours, f.peer);
    worst = std::max(worst, ratio);
    std::printf("%-22s ours %9.2f ms  sqlite3 %9.2f ms  ratio %.2f\n", f.name.c_str(), f.ours * 1e3, f.peer * 1e3,
                ratio);
    char part[160];
    std::snprintf(part, sizeof part, "%s%s %.1f", line.empty() ? "" : ", ", f.name.c_str(), f.ours * 1e3);
    line += part;
  }
  (void)qs::block_on(service, service.close_crawl(*id));
  if (generated) {
    for (const char* suffix : {"", "-wal", "-shm", "-plugins.db", "-plugins.db-wal", "-plugins.db-shm"}) {
      std::error_code ec;
      std::filesystem::remove(path + suffix, ec);
    }
  }
  std::printf("mcp-tools: %s ms per call each, ratio %.2f vs sqlite3\n", line.c_str(), worst);
  return 0;
}

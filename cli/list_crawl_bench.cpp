// A list crawl's rate whatever the list's length: `quarnel-cli crawl --list`
// of the first URLS pages of a generated site served by nginx, once from a
// list of exactly those URLs and once from a list of LINES lines that starts
// with them (the rest are never reached: --max-urls stops at URLS), with the
// per-page rules and the example plug-ins, beside wget2 fetching the short
// list. The rates are the crawls' own: from the first page stored to the
// last (the crawl file's times), so that neither reading and seeding the
// list nor the analysis after counts; the start-up is given apart. A
// per-page cost that grows with the list shows as the long list's rate
// falling behind the short one's.
//
//   URLS     pages crawled from each list (default 10000)
//   LINES    lines of the long list (default 1000000)
//   THREADS  our crawl threads and wget2's --max-threads (default 8)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "store/sqlite/sqlite.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/program_run.h"
#include "testing/site_generator.h"
#include "testing/site_server.h"
#include "testing/temp_dir.h"
#include "testing/wget2_peer.h"

using namespace quarnel;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Run {
  bool ok = false;
  std::string error;
  std::size_t pages = 0;
  double seconds = 0;          // from the first page to the last
  double startup_seconds = 0;  // ours: the crawl's time before its first page
  double rate() const { return seconds > 0 ? static_cast<double>(pages) / seconds : 0; }
};

// Pages and the span of their crawl times, from the crawl file.
bool read_span(const fs::path& crawls, Run& run) {
  for (const auto& entry : fs::directory_iterator(crawls)) {
    if (entry.path().extension() != ".quarnel") continue;
    auto c = store::sqlite::Connection::open(entry.path().string(), store::sqlite::OpenMode::read_only, 5000);
    if (!c) return false;
    auto q = (*c)->prepare("SELECT count(*), min(crawled_at), max(crawled_at) FROM pages WHERE crawled_at > 0");
    if (!q) return false;
    auto row = (*q)->step();
    if (!row || !*row) return false;
    run.pages = static_cast<std::size_t>((*q)->column_int64(0));
    run.seconds = static_cast<double>((*q)->column_int64(2) - (*q)->column_int64(1)) / 1e3;
    return run.pages > 1;
  }
  return false;
}

Run crawl_ours(const fs::path& list, std::size_t urls, std::size_t threads, std::chrono::seconds limit) {
  Run run;
  testing::TempDir data("quarnel-bench-list-data");
  data.write("settings.json", R"({"cli": {"enabled": true}})");
  const fs::path log = data / "run.log";
  const fs::path summary = data / "summary.json";
  const std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "exec \"$0\" --data-dir \"$1\" --json --quiet crawl --list \"$2\" --threads \"$3\" --max-urls \"$4\" > \"$5\"",
      QUARNEL_CLI_PATH, data.path().string(), list.string(), std::to_string(threads), std::to_string(urls),
      summary.string()};
  const testing::BoundedRun ran = testing::run_bounded(argv, log.string(), limit);
  if (!ran.exit_code) {
    run.error = ran.error;
    return run;
  }
  if (*ran.exit_code != 0) {
    run.error = "quarnel-cli exited with " + std::to_string(*ran.exit_code) + ": " + slurp(log);
    return run;
  }
  auto parsed = core::json::parse(slurp(summary));
  const core::json::Value* stats = parsed && parsed->is_object() ? parsed->as_object().find("stats") : nullptr;
  if (!stats || !stats->is_object()) {
    run.error = "no summary from quarnel-cli";
    return run;
  }
  double elapsed = 0;
  if (const auto* e = stats->as_object().find("elapsed_secs"); e && e->is_number()) elapsed = e->to_float();
  if (!read_span(data / "crawls", run)) {
    run.error = "the crawl file gives no crawl times";
    return run;
  }
  run.startup_seconds = std::max(0.0, elapsed - run.seconds);
  run.ok = run.seconds > 0;
  return run;
}

Run fetch_wget2(const fs::path& wget2, const fs::path& list, std::size_t threads, std::chrono::seconds limit) {
  Run run;
  testing::TempDir dir("quarnel-bench-list-wget2");
  const fs::path log = dir / "wget2.log";
  const std::vector<std::string> argv = {wget2.string(),
                                         "--no-config",
                                         "--input-file=" + list.string(),
                                         "--max-threads=" + std::to_string(threads),
                                         "--tries=1",
                                         "--no-hsts",
                                         "--no-hpkp",
                                         "--directory-prefix=" + (dir / "out").string()};
  const testing::BoundedRun ran = testing::run_bounded(argv, log.string(), limit);
  run.seconds = ran.seconds;
  if (!ran.exit_code) {
    run.error = ran.error;
    return run;
  }
  if (!testing::wget2_crawl_succeeded(*ran.exit_code)) {
    run.error = "wget2 exited with " + std::to_string(*ran.exit_code);
    return run;
  }
  run.pages = testing::wget2_fetched(log).urls;
  run.ok = true;
  return run;
}

}  // namespace

int main() {
  const std::size_t urls = testing::env_number("URLS", 10000, 10, 1'000'000);
  const std::size_t lines = testing::env_number("LINES", 1'000'000, urls, 6'000'000);
  const std::size_t threads = testing::env_number("THREADS", 8, 1, 256);
  const auto limit = std::chrono::seconds(300 + urls / 10);

  auto wget2 = testing::find_program("wget2");
  if (!wget2) {
    std::fprintf(stderr, "list-crawl: wget2 is not installed (scripts/install-deps installs it)\n");
    return 1;
  }
  testing::TempDir root("quarnel-bench-list-site");
  testing::SiteSpec spec;
  spec.pages = urls;
  spec.slow = 0;
  auto site = testing::generate_site(root / "site", spec);
  if (!site) {
    std::fprintf(stderr, "list-crawl: %s\n", site.error().c_str());
    return 1;
  }
  auto served = testing::start_site_server(*site);
  if (!served) {
    std::fprintf(stderr, "list-crawl: no site server: %s\n", served.error().c_str());
    return 1;
  }
  // Both lists start with the same pages; the long one goes on with URLs of
  // the same site that the crawl never reaches.
  const fs::path short_list = root / "short.txt";
  const fs::path long_list = root / "long.txt";
  {
    std::ofstream short_out(short_list);
    std::ofstream long_out(long_list);
    std::size_t written = 0;
    for (const std::string& page : site->pages) {
      if (written == urls) break;
      const std::string url = served->server->url(page);
      short_out << url << '\n';
      long_out << url << '\n';
      ++written;
    }
    for (std::size_t n = written; n < lines; ++n) long_out << served->server->url("/listed/" + std::to_string(n)) << '\n';
  }
  std::printf("site: %zu pages at %s; lists of %zu and %zu lines, %zu threads\n", site->pages.size(),
              served->server->url("/").c_str(), std::min(urls, site->pages.size()), lines, threads);
  std::fflush(stdout);

  const Run short_run = crawl_ours(short_list, urls, threads, limit);
  if (!short_run.ok) {
    std::fprintf(stderr, "list-crawl: %s\n", short_run.error.c_str());
    return 1;
  }
  std::printf("quarnel-cli, short list: %zu URLs in %.2f s (%.0f URLs/s), %.2f s before the first\n",
              short_run.pages, short_run.seconds, short_run.rate(), short_run.startup_seconds);
  std::fflush(stdout);
  const Run long_run = crawl_ours(long_list, urls, threads, limit);
  if (!long_run.ok) {
    std::fprintf(stderr, "list-crawl: %s\n", long_run.error.c_str());
    return 1;
  }
  std::printf("quarnel-cli, long list: %zu URLs in %.2f s (%.0f URLs/s), %.2f s before the first\n",
              long_run.pages, long_run.seconds, long_run.rate(), long_run.startup_seconds);
  std::fflush(stdout);
  const Run peer = fetch_wget2(*wget2, short_list, threads, limit);
  if (!peer.ok) {
    std::fprintf(stderr, "list-crawl: %s\n", peer.error.c_str());
    return 1;
  }
  std::printf("wget2, short list: %zu URLs in %.2f s (%.0f URLs/s)\n", peer.pages, peer.seconds, peer.rate());
  std::printf("list-crawl: %zu URLs of a %zu-line list at %.0f URLs/s (start-up %.1f s), of a %zu-line list at "
              "%.0f URLs/s (%.2f of it), wget2 %.0f URLs/s, ratio %.2f vs wget2\n",
              long_run.pages, lines, long_run.rate(), long_run.startup_seconds, std::min(urls, site->pages.size()),
              short_run.rate(), short_run.rate() > 0 ? long_run.rate() / short_run.rate() : 0.0, peer.rate(),
              testing::measured_ratio("list-crawl", "wget2", long_run.rate(), peer.rate()));
  return 0;
}

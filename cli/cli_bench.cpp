// The console program end to end: `quarnel-cli crawl` of a generated site
// served by nginx on loopback, with the per-page rules and the post-crawl
// analyses, into a fresh data directory, beside wget2's recursive download
// of the same site with the same number of connections and robots.txt
// obeyed. Each side runs REPS times; the best run counts. The last line
// gives our crawl's own seconds and the rest (the analysis, mostly), and
// the bytes the console program wrote (crawl file and plug-in data store
// together) against the crawl file it left, and the cores each side kept
// busy (CPU seconds over wall seconds).
//
//   PAGES    pages of the generated site (default 20000)
//   THREADS  our crawl threads and wget2's --max-threads (default 8)
//   REPS     runs of each side (default 1)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/external_server.h"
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
  double seconds = 0;
  double crawl_seconds = 0;  // ours: the crawl itself; the rest is start-up, analysis and summary
  std::uint64_t written = 0;     // bytes the process wrote to storage
  std::uint64_t file_bytes = 0;  // ours: the crawl file at the end; wget2: the pages it saved
  std::uint64_t plugin_bytes = 0;  // ours: the plug-in data store beside the crawl file
  double cpu_seconds = 0;
  double cores() const { return seconds > 0 ? cpu_seconds / seconds : 0; }
  double rate() const { return seconds > 0 ? static_cast<double>(pages) / seconds : 0; }
};

// The sizes of the files under `dir` whose names end in one of `endings`
// (every file when none is given).
std::uint64_t bytes_under(const fs::path& dir, const std::vector<std::string>& endings = {}) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    bool wanted = endings.empty();
    for (const std::string& ending : endings) wanted = wanted || name.ends_with(ending);
    if (wanted) total += entry.file_size(ec);
  }
  return total;
}

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

Run crawl_ours(const std::string& start_url, std::size_t threads, std::chrono::seconds limit) {
  Run run;
  testing::TempDir data("quarnel-bench-cli-data");
  data.write("settings.json", R"({"cli": {"enabled": true}})");
  const fs::path log = data / "run.log";
  // --json: the summary's figures; --quiet: no progress lines in the log.
  const fs::path summary = data / "summary.json";
  const std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "exec \"$0\" --data-dir \"$1\" --json --quiet crawl \"$2\" --threads \"$3\" > \"$4\"", QUARNEL_CLI_PATH,
      data.path().string(), start_url, std::to_string(threads), summary.string()};
  const testing::BoundedRun ran = testing::run_bounded(argv, log.string(), limit);
  run.seconds = ran.seconds;
  run.written = ran.write_bytes.value_or(0);
  run.cpu_seconds = ran.cpu_seconds;
  if (!ran.exit_code) {
    run.error = ran.error;
    return run;
  }
  if (*ran.exit_code != 0) {
    run.error = "quarnel-cli exited with " + std::to_string(*ran.exit_code) + ": " + slurp(log);
    return run;
  }
  run.file_bytes = bytes_under(data / "crawls", {".quarnel", ".quarnel-wal"});
  run.plugin_bytes = bytes_under(data / "crawls", {"-plugins.db", "-plugins.db-wal"});
  auto parsed = core::json::parse(slurp(summary));
  if (!parsed || !parsed->is_object()) {
    run.error = "no summary from quarnel-cli";
    return run;
  }
  const auto* stats = parsed->as_object().find("stats");
  run.pages = stats ? stats->as_object().find("crawled")->as_unsigned() : 0;
  // The crawl's running time; the analysis runs after it, in the same process.
  if (const auto* elapsed = stats ? stats->as_object().find("elapsed_secs") : nullptr) {
    if (elapsed->is_number()) run.crawl_seconds = elapsed->to_float();
  }
  run.ok = true;
  return run;
}

Run crawl_wget2(const fs::path& wget2, const std::string& start_url, std::size_t threads,
                std::chrono::seconds limit) {
  Run run;
  testing::TempDir dir("quarnel-bench-cli-wget2");
  const fs::path log = dir / "wget2.log";
  const testing::BoundedRun ran =
      testing::run_bounded(testing::wget2_crawl_argv(wget2, start_url, threads, dir / "out"), log.string(), limit);
  run.seconds = ran.seconds;
  run.written = ran.write_bytes.value_or(0);
  run.cpu_seconds = ran.cpu_seconds;
  run.file_bytes = bytes_under(dir / "out");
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
  const std::size_t pages = testing::env_number("PAGES", 20000, 1, 10'000'000);
  const std::size_t threads = testing::env_number("THREADS", 8, 1, 256);
  const std::size_t reps = testing::env_number("REPS", 1, 1, 100);
  const auto limit = std::chrono::seconds(120 + pages / 10);

  auto wget2 = testing::find_program("wget2");
  if (!wget2) {
    std::fprintf(stderr, "cli: wget2 is not installed (scripts/install-deps installs it)\n");
    return 1;
  }
  testing::TempDir root("quarnel-bench-cli-site");
  testing::SiteSpec spec;
  spec.pages = pages;
  auto site = testing::generate_site(root / "site", spec);
  if (!site) {
    std::fprintf(stderr, "cli: %s\n", site.error().c_str());
    return 1;
  }
  auto served = testing::start_site_server(*site);
  if (!served) {
    std::fprintf(stderr, "cli: no site server: %s\n", served.error().c_str());
    return 1;
  }
  const std::string start_url = served->server->url("/");
  std::printf("site: %zu pages, %zu assets, %.1f MB at %s; %zu threads, best of %zu\n", site->pages.size(),
              site->assets.size(), static_cast<double>(site->total_bytes) / 1e6, start_url.c_str(), threads,
              reps);
  std::fflush(stdout);

  Run best_ours;
  Run best_wget2;
  for (std::size_t i = 0; i < reps; ++i) {
    Run ours = crawl_ours(start_url, threads, limit);
    if (!ours.ok) {
      std::fprintf(stderr, "cli: %s\n", ours.error.c_str());
      return 1;
    }
    std::printf("quarnel-cli: %zu pages in %.2f s (crawl %.2f s, analysis and the rest %.2f s), %.1f MB written for "
                "a %.1f MB crawl file (plug-in data store %.1f MB beside it), %.1f CPU s (%.1f cores)\n",
                ours.pages, ours.seconds, ours.crawl_seconds, ours.seconds - ours.crawl_seconds, mb(ours.written),
                mb(ours.file_bytes), mb(ours.plugin_bytes), ours.cpu_seconds, ours.cores());
    if (!best_ours.ok || ours.rate() > best_ours.rate()) best_ours = ours;
    Run peer = crawl_wget2(*wget2, start_url, threads, limit);
    if (!peer.ok) {
      std::fprintf(stderr, "cli: %s\n", peer.error.c_str());
      return 1;
    }
    std::printf("wget2: %zu pages in %.2f s, %.1f MB written for %.1f MB of files, %.1f CPU s (%.1f cores)\n",
                peer.pages, peer.seconds, mb(peer.written), mb(peer.file_bytes), peer.cpu_seconds, peer.cores());
    if (!best_wget2.ok || peer.rate() > best_wget2.rate()) best_wget2 = peer;
    std::fflush(stdout);
  }
  const double amplification =
      best_ours.file_bytes > 0 ? static_cast<double>(best_ours.written) / static_cast<double>(best_ours.file_bytes) : 0;
  std::printf("cli: quarnel-cli crawl %zu pages in %.2f s (%.0f pages/s, rules and analysis included), wget2 "
              "%zu pages in %.2f s (%.0f pages/s), written %.1f MB for a %.1f MB crawl file (%.2fx), "
              "crawl %.2f s, analysis %.2f s, %.1f cores (wget2 %.1f), ratio %.2f vs wget2\n",
              best_ours.pages, best_ours.seconds, best_ours.rate(), best_wget2.pages, best_wget2.seconds,
              best_wget2.rate(), mb(best_ours.written), mb(best_ours.file_bytes), amplification,
              best_ours.crawl_seconds, best_ours.seconds - best_ours.crawl_seconds, best_ours.cores(),
              best_wget2.cores(), testing::measured_ratio("cli", "wget2", best_ours.rate(), best_wget2.rate()));
  return 0;
}

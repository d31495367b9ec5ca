// The console program end to end: `quarnel-cli crawl` of a generated site
// served by nginx on loopback, with the per-page rules and the post-crawl
// analyses, into a fresh data directory, beside wget2's recursive download
// of the same site with the same number of connections and robots.txt
// obeyed. Each side runs REPS times; the best run counts.
//
//   PAGES    pages of the generated site (default 20000)
//   THREADS  our crawl threads and wget2's --max-threads (default 8)
//   REPS     runs of each side (default 1)
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json/json.h"
#include "testing/bench_peer.h"
#include "testing/external_server.h"
#include "testing/program_run.h"
#include "testing/site_generator.h"
#include "testing/site_server.h"
#include "testing/temp_dir.h"

using namespace quarnel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::size_t env_number(const char* name, std::size_t fallback, std::size_t low, std::size_t high) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || value < low || value > high) {
    std::fprintf(stderr, "%s must be a whole number from %zu to %zu, not \"%s\"\n", name, low, high, text);
    std::exit(2);
  }
  return static_cast<std::size_t>(value);
}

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
  double rate() const { return seconds > 0 ? static_cast<double>(pages) / seconds : 0; }
};

// Runs argv with output to `log`, killing its process group past `limit`.
std::optional<int> run_bounded(const std::vector<std::string>& argv, const fs::path& log,
                               std::chrono::seconds limit, double* seconds, std::string* error) {
  const auto start = Clock::now();
  auto spawned = testing::spawn_logged(argv, log.string(), true);
  if (!spawned) {
    *error = "cannot start " + argv[0] + ": " + std::strerror(spawned.error());
    return std::nullopt;
  }
  const pid_t pid = *spawned;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - start > limit) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      *error = argv[0] + " did not finish within " + std::to_string(limit.count()) + " s";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  *seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status)) {
    *error = argv[0] + " ended by a signal";
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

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
  auto code = run_bounded(argv, log, limit, &run.seconds, &run.error);
  if (!code) return run;
  if (*code != 0) {
    run.error = "quarnel-cli exited with " + std::to_string(*code) + ": " + slurp(log);
    return run;
  }
  auto parsed = core::json::parse(slurp(summary));
  if (!parsed || !parsed->is_object()) {
    run.error = "no summary from quarnel-cli";
    return run;
  }
  const auto* stats = parsed->as_object().find("stats");
  run.pages = stats ? stats->as_object().find("crawled")->as_unsigned() : 0;
  run.ok = true;
  return run;
}

// The URLs wget2 fetched, from its log: one "HTTP response" line per answer.
std::size_t wget2_fetched(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  std::set<std::string> urls;
  while (std::getline(in, line)) {
    if (line.rfind("HTTP response ", 0) != 0 && line.rfind("HTTP ERROR response ", 0) != 0) continue;
    const auto open = line.rfind('[');
    const auto close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string url = line.substr(open + 1, close - open - 1);
    if (!url.ends_with("/robots.txt")) urls.insert(url);
  }
  return urls.size();
}

Run crawl_wget2(const fs::path& wget2, const std::string& start_url, std::size_t threads,
                std::chrono::seconds limit) {
  Run run;
  testing::TempDir dir("quarnel-bench-cli-wget2");
  const fs::path log = dir / "wget2.log";
  const std::vector<std::string> argv = {wget2.string(), "--no-config", "--recursive", "--level=inf",
                                         "--no-parent", "--robots=on",
                                         "--max-threads=" + std::to_string(threads), "--tries=1", "--no-hsts",
                                         "--no-hpkp", "--directory-prefix=" + (dir / "out").string(),
                                         start_url};
  auto code = run_bounded(argv, log, limit, &run.seconds, &run.error);
  if (!code) return run;
  // wget2 answers 8 when some URL gave an error: the site's missing pages.
  if (*code != 0 && *code != 8) {
    run.error = "wget2 exited with " + std::to_string(*code);
    return run;
  }
  run.pages = wget2_fetched(log);
  run.ok = true;
  return run;
}

}  // namespace

int main() {
  const std::size_t pages = env_number("PAGES", 20000, 1, 10'000'000);
  const std::size_t threads = env_number("THREADS", 8, 1, 256);
  const std::size_t reps = env_number("REPS", 1, 1, 100);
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
    std::printf("quarnel-cli: %zu pages in %.2f s\n", ours.pages, ours.seconds);
    if (!best_ours.ok || ours.rate() > best_ours.rate()) best_ours = ours;
    Run peer = crawl_wget2(*wget2, start_url, threads, limit);
    if (!peer.ok) {
      std::fprintf(stderr, "cli: %s\n", peer.error.c_str());
      return 1;
    }
    std::printf("wget2: %zu pages in %.2f s\n", peer.pages, peer.seconds);
    if (!best_wget2.ok || peer.rate() > best_wget2.rate()) best_wget2 = peer;
    std::fflush(stdout);
  }
  std::printf("cli: quarnel-cli crawl %zu pages in %.2f s (%.0f pages/s, rules and analysis included), wget2 "
              "%zu pages in %.2f s (%.0f pages/s), ratio %.2f vs wget2\n",
              best_ours.pages, best_ours.seconds, best_ours.rate(), best_wget2.pages, best_wget2.seconds,
              best_wget2.rate(), testing::measured_ratio("cli", "wget2", best_ours.rate(), best_wget2.rate()));
  return 0;
}

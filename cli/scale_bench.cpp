// A large site end to end: `quarnel-cli crawl` of a generated site served by
// nginx on loopback, into a fresh data directory with the example plug-ins
// on as they ship, and what the program does after the crawl against the
// crawl itself. The program logs each after-crawl step as it ends (at -v);
// the resident memory of the process is sampled from /proc all along, so
// each step gets its time and its peak. The peer is the crawl phase: the
// ratio is the after-crawl time over the crawl's.
//
//   PAGES    pages of the generated site (default 1000000)
//   LINKS    internal links of each page (default 31)
//   THREADS  crawl threads (default 8)
//   CLI      the console program measured (default: this build's)
//   KEEP     a folder (new) to move the data directory to, for a look at
//            the crawl afterwards (default: it is removed)
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "testing/bench_settings.h"
#include "testing/program_run.h"
#include "testing/site_generator.h"
#include "testing/site_server.h"
#include "testing/temp_dir.h"

using namespace quarnel;
namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;

namespace {

struct Sample {
  SystemClock::time_point at;
  std::uint64_t rss_bytes = 0;
};

// The resident set of `pid` from /proc/<pid>/statm; none once it is gone.
std::optional<std::uint64_t> resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  if (!(statm >> size >> resident)) return std::nullopt;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// "2024-05-01T10:20:30.123456Z ..." at the start of a log line.
std::optional<SystemClock::time_point> line_time(const std::string& line) {
  std::tm tm{};
  unsigned micros = 0;
  if (std::sscanf(line.c_str(), "%d-%d-%dT%d:%d:%d.%6uZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &micros) != 7) {
    return std::nullopt;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  const std::time_t seconds = timegm(&tm);
  return SystemClock::from_time_t(seconds) + std::chrono::microseconds(micros);
}

// A step as the log names it, with the moment it ended.
struct Step {
  std::string name;
  double seconds = 0;
  SystemClock::time_point ended;
  std::uint64_t peak = 0;
};

struct Timeline {
  std::optional<SystemClock::time_point> crawl_ended;  // the after-crawl steps began
  std::vector<Step> steps;
};

Timeline read_timeline(const fs::path& log) {
  Timeline timeline;
  std::ifstream in(log);
  const std::string begin_text = "after-crawl: steps begin";
  const std::string step_text = "after-crawl step ";
  for (std::string line; std::getline(in, line);) {
    const auto at = line_time(line);
    if (!at) continue;
    if (line.find(begin_text) != std::string::npos) {
      timeline.crawl_ended = *at;
      continue;
    }
    const auto step = line.find(step_text);
    if (step == std::string::npos) continue;
    const std::string rest = line.substr(step + step_text.size());
    const auto colon = rest.find(": ");
    if (colon == std::string::npos) continue;
    timeline.steps.push_back({rest.substr(0, colon), std::atof(rest.c_str() + colon + 2), *at, 0});
  }
  return timeline;
}

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

double seconds_between(SystemClock::time_point a, SystemClock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// As peer_unavailable, but returned from main, so that the generated site
// and the data directory are removed.
int no_ratio(const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "scale: no ratio: %s\n", why.c_str());
  return 2;
}

std::string slurp_tail(const fs::path& path, std::size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace

int main() {
  const std::size_t pages = testing::env_number("PAGES", 1'000'000, 1, 10'000'000);
  const std::size_t links = testing::env_number("LINKS", 31, 1, 1000);
  const std::size_t threads = testing::env_number("THREADS", 8, 1, 256);
  const auto limit = std::chrono::seconds(600 + pages / 500);

  testing::TempDir root("quarnel-bench-scale-site");
  testing::SiteSpec spec;
  spec.pages = pages;
  spec.links_per_page = links;
  auto site = testing::generate_site(root / "site", spec);
  if (!site) return no_ratio(site.error());
  auto served = testing::start_site_server(*site);
  if (!served) return no_ratio("no site server: " + served.error());
  const std::string start_url = served->server->url("/");
  std::printf("site: %zu pages, %zu links each, %.1f MB at %s; %zu threads\n", site->pages.size(), links,
              mb(site->total_bytes), start_url.c_str(), threads);
  std::fflush(stdout);

  const char* cli = std::getenv("CLI");
  const std::string program = cli && *cli ? cli : QUARNEL_CLI_PATH;
  testing::TempDir data("quarnel-bench-scale-data");
  data.write("settings.json", R"({"cli": {"enabled": true}})");
  const fs::path log = data / "run.log";
  // -v: the after-crawl steps' lines; the summary goes to /dev/null.
  const std::vector<std::string> argv = {
      "/bin/sh", "-c", "exec \"$0\" -v --data-dir \"$1\" --json crawl \"$2\" --threads \"$3\" > /dev/null",
      program, data.path().string(), start_url, std::to_string(threads)};
  std::vector<Sample> samples;
  const auto began = SystemClock::now();
  auto next_sample = began;
  const testing::BoundedRun ran = testing::run_bounded(argv, log.string(), limit, [&](pid_t pid) {
    const auto now = SystemClock::now();
    if (now < next_sample) return;
    next_sample = now + std::chrono::milliseconds(20);
    if (auto rss = resident_bytes(pid)) samples.push_back({now, *rss});
  });
  const auto ended = SystemClock::now();
  if (!ran.exit_code || *ran.exit_code != 0) {
    return no_ratio((ran.exit_code ? "quarnel-cli exited with " + std::to_string(*ran.exit_code) : ran.error) + ": " +
                    slurp_tail(log, 4000));
  }
  Timeline timeline = read_timeline(log);
  if (const char* keep = std::getenv("KEEP"); keep && *keep) {
    std::error_code ec;
    fs::rename(data.path(), keep, ec);
    if (ec) std::fprintf(stderr, "scale: the data directory was not kept in %s: %s\n", keep, ec.message().c_str());
  }
  if (!timeline.crawl_ended || timeline.steps.empty()) {
    return no_ratio("the log names no after-crawl step: " + slurp_tail(log, 4000));
  }
  const SystemClock::time_point crawl_end = *timeline.crawl_ended;
  std::uint64_t crawl_peak = 0;
  std::uint64_t after_peak = 0;
  for (const Sample& s : samples) {
    if (s.at < crawl_end) {
      crawl_peak = std::max(crawl_peak, s.rss_bytes);
      continue;
    }
    after_peak = std::max(after_peak, s.rss_bytes);
    // The step that was running: the first that ended after the sample.
    auto step = std::find_if(timeline.steps.begin(), timeline.steps.end(), [&](const Step& st) { return s.at <= st.ended; });
    if (step != timeline.steps.end()) step->peak = std::max(step->peak, s.rss_bytes);
  }
  const double crawl_seconds = seconds_between(began, crawl_end);
  const double after_seconds = seconds_between(crawl_end, ended);
  double steps_seconds = 0;
  for (const Step& step : timeline.steps) {
    steps_seconds += step.seconds;
    std::printf("  %-14s %8.2f s, peak %7.1f MB\n", step.name.c_str(), step.seconds, mb(step.peak));
  }
  std::printf("  %-14s %8.2f s (summary and exit)\n", "rest", std::max(0.0, after_seconds - steps_seconds));
  // The system's account of the whole run catches a peak between samples.
  const std::uint64_t peak = std::max({crawl_peak, after_peak, ran.peak_rss_kb * 1024});
  std::printf("crawl: %.2f s (%.0f pages/s), peak %.1f MB; %.1f CPU s in all\n", crawl_seconds,
              crawl_seconds > 0 ? static_cast<double>(site->pages.size()) / crawl_seconds : 0.0, mb(crawl_peak),
              ran.cpu_seconds);
  if (!(crawl_seconds > 0 && after_seconds > 0)) return no_ratio("no crawl or after-crawl time was measured");
  const double ratio = after_seconds / crawl_seconds;
  std::printf("scale: %zu pages, crawl %.1f s, after-crawl %.1f s (%.2f of the crawl), peak %.0f MB (crawl %.0f, "
              "after-crawl %.0f), ratio %.2f vs crawl\n",
              site->pages.size(), crawl_seconds, after_seconds, ratio, mb(peak), mb(crawl_peak), mb(after_peak), ratio);
  return 0;
}

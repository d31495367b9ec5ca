// Whole-site crawl speed: a generated site served by nginx on loopback,
// crawled by our engine into a fresh crawl file and by wget2's recursive
// spider, each with the same number of connections and robots.txt obeyed,
// side by side at each thread count. Each side runs REPS times; the best run
// counts. Also printed: our rate near page 5,000 and near the end of the
// crawl (a page's cost must not grow with the crawl), and the resident memory
// our crawl adds per URL.
//
//   PAGES    pages of the generated site (default 20000)
//   THREADS  comma-separated thread counts, ours and wget2's --max-threads
//            (default 8,16)
//   LINKS    internal links per page (default 8)
//   REPS     runs of each side at each thread count (default 2)
//   IO_THREADS  threads of our asynchronous runtime (default 2); the
//            blocking pool has one thread per crawl thread or per core,
//            whichever is more, as pages are processed apart from the
//            connections on as many threads as there are cores
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config/crawl_config.h"
#include "crawler/crawl_file_store.h"
#include "crawler/crawler_shared.h"
#include "crawler/engine.h"
#include "crawler/no_page_hooks.h"
#include "crawler/page_pipeline.h"
#include "crawler/parser_seam.h"
#include "crawler/runtime.h"
#include "crawler/url_seam.h"
#include "fetch/fetcher.h"
#include "store/crawl_file.h"
#include "store/finding.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/external_server.h"
#include "testing/free_port.h"
#include "testing/program_run.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"
#include "testing/wget2_peer.h"

extern char** environ;

using namespace quarnel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// nginx with the site's own configuration (its redirects included), plus an
// access log so that both crawlers' requests can be counted on the server.
struct SiteServer {
  std::unique_ptr<testing::ExternalServer> server;
  fs::path access_log;
};

core::Result<SiteServer, std::string> start_site_server(const testing::SiteManifest& site) {
  auto nginx = testing::find_program("nginx");
  if (!nginx) return core::fail(std::string("nginx is not installed"));
  std::string last_error;
  // nginx binds the port itself and can lose a race for it: retry on a fresh one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto dir = std::make_unique<testing::TempDir>("quarnel-bench-nginx");
    const uint16_t port = testing::free_port();
    const fs::path scratch = dir->path();
    const fs::path log = scratch / "access.log";
    std::string config = testing::nginx_config(site, port, scratch);
    const std::string off = "access_log off;";
    if (auto at = config.find(off); at != std::string::npos) {
      config.replace(at, off.size(), "access_log " + log.string() + ";");
    }
    // As root, workers would run as nobody and could not read the private temp folder.
    if (geteuid() == 0) config = "user root;\n" + config;
    dir->write("nginx.conf", config);
    std::vector<std::string> argv = {nginx->string(),
                                     "-p", scratch.string(),
                                     "-c", (scratch / "nginx.conf").string(),
                                     "-e", (scratch / "error.log").string()};
    auto started = testing::ExternalServer::launch(std::move(dir), std::move(argv), port);
    if (started) return SiteServer{std::move(*started), log};
    last_error = started.error();
  }
  return core::fail(last_error);
}

// What the server answered since the log was last cleared.
struct ServerCount {
  std::size_t requests = 0;
  std::size_t distinct = 0;     // distinct method and path
  std::size_t heads = 0;
  std::size_t repeated = 0;     // requests for a method and path already seen
};

ServerCount count_requests(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  std::map<std::string, int> seen;
  ServerCount count;
  while (std::getline(in, line)) {
    const auto open = line.find('"');
    if (open == std::string::npos) continue;
    const auto close = line.find('"', open + 1);
    std::istringstream request(line.substr(open + 1, close - open - 1));
    std::string method, path;
    request >> method >> path;
    ++count.requests;
    if (method == "HEAD") ++count.heads;
    if (seen[method + " " + path]++ > 0) ++count.repeated;
  }
  count.distinct = seen.size();
  return count;
}

void clear_log(const fs::path& log) {
  std::error_code ignored;
  // nginx appends, so its next line lands at the start of the emptied file.
  fs::resize_file(log, 0, ignored);
}

struct Run {
  bool ok = false;
  std::string error;
  double seconds = 0;
  std::uint64_t pages = 0;
  // Ours only: (seconds since the start, pages stored, processor seconds
  // used) every 20 ms, and the resident memory before the crawl and at its
  // peak.
  struct Sample {
    double seconds;
    std::uint64_t pages;
    double cpu_seconds;
  };
  std::vector<Sample> progress;
  std::uint64_t rss_before = 0;
  std::uint64_t rss_peak = 0;
  // Processor time per page; ours only: voluntary context switches (a
  // thread waiting for another) per page.
  double cpu_ms_per_page = 0;
  double switches_per_page = 0;
};

double process_cpu_seconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(ru.ru_utime) + s(ru.ru_stime);
}

// Pages per second, and processor milliseconds per page, while the crawl
// went from `from` to `to` stored pages; none when it did not get that far.
struct Window {
  double pages_per_sec;
  double cpu_ms_per_page;
};
std::optional<Window> window_between(const Run& run, std::uint64_t from, std::uint64_t to) {
  const Run::Sample* a = nullptr;
  const Run::Sample* b = nullptr;
  for (const auto& sample : run.progress) {
    if (!a && sample.pages >= from) a = &sample;
    if (!b && sample.pages >= to) b = &sample;
  }
  if (!a || !b || b->seconds <= a->seconds || b->pages <= a->pages) return std::nullopt;
  const double pages = static_cast<double>(b->pages - a->pages);
  return Window{pages / (b->seconds - a->seconds), 1e3 * (b->cpu_seconds - a->cpu_seconds) / pages};
}

// One crawl into a fresh crawl file; the time runs from creating the file to
// closing it, so the last flush counts.
Run crawl_ours(const std::string& start_url, std::size_t threads, std::size_t io_threads,
               std::chrono::seconds limit) {
  Run run;
  testing::TempDir dir("quarnel-bench-crawl");
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {start_url};
  config.threads = threads;
  config.robots = core::RobotsMode::respect;
  config.crawl_sitemaps = false;
  auto runtime = crawler::Runtime::start(io_threads, std::max(threads, crawler::processing_width(0)));

  // Only this process: wget2 and nginx are children and not counted.
  struct rusage ru0;
  getrusage(RUSAGE_SELF, &ru0);
  run.rss_before = crawler::resident_memory_bytes();
  run.rss_peak = run.rss_before;
  const auto start = Clock::now();
  auto file = store::CrawlFile::create(dir / "bench.quarnel", config);
  if (!file) {
    run.error = "crawl file: " + file.error().to_string();
    return run;
  }
  auto fetcher = fetch::Fetcher::create(config, runtime->executor());
  if (!fetcher) {
    run.error = "fetcher: " + fetcher.error().to_string();
    (void)(*file)->close();
    return run;
  }
  crawler::EngineSeams seams{*fetcher, std::make_shared<crawler::HtmlParserSeam>(),
                             std::make_shared<crawler::NoPageHooks>(), std::make_shared<crawler::CoreUrlSeam>(),
                             std::make_shared<crawler::NoRenderer>()};
  crawler::Crawler crawl =
      crawler::Crawler::create(std::make_shared<crawler::CrawlFileStore>(*file), config, seams);
  crawl.with_runtime(runtime);
  if (auto started = crawl.start(); !started) {
    run.error = "start: " + started.error().to_string();
    (void)(*file)->close();
    return run;
  }
  const auto deadline = start + limit;
  auto settled = [&] {
    const crawler::CrawlState s = crawl.state();
    return s == crawler::CrawlState::finished || s == crawler::CrawlState::failed;
  };
  auto next_sample = Clock::now();
  while (!settled() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (Clock::now() < next_sample) continue;
    next_sample += std::chrono::milliseconds(20);
    run.progress.push_back({seconds_since(start), crawl.shared()->crawled.load(),
                            process_cpu_seconds()});
    run.rss_peak = std::max(run.rss_peak, crawler::resident_memory_bytes());
  }
  if (!settled()) {
    run.error = "not finished after " + std::to_string(limit.count()) + " s";
    crawl.stop();
    const auto grace = Clock::now() + std::chrono::seconds(10);
    while (!settled() && Clock::now() < grace) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } else if (crawl.state() == crawler::CrawlState::failed) {
    run.error = "the crawl failed";
  }
  run.pages = (*file)->page_count();
  run.rss_peak = std::max(run.rss_peak, crawler::resident_memory_bytes());
  if (auto closed = (*file)->close(); !closed && run.error.empty()) {
    run.error = "close: " + closed.error().to_string();
  }
  run.seconds = seconds_since(start);
  run.progress.push_back({run.seconds, run.pages, process_cpu_seconds()});
  struct rusage ru1;
  getrusage(RUSAGE_SELF, &ru1);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  const double pages_done = static_cast<double>(std::max<std::uint64_t>(run.pages, 1));
  run.cpu_ms_per_page =
      (ms(ru1.ru_utime) - ms(ru0.ru_utime) + ms(ru1.ru_stime) - ms(ru0.ru_stime)) / pages_done;
  run.switches_per_page = static_cast<double>(ru1.ru_nvcsw - ru0.ru_nvcsw) / pages_done;
  runtime->shutdown();
  run.ok = run.error.empty();
  return run;
}

// One wget2 spider run over the whole site.
Run crawl_wget2(const fs::path& wget2, const std::string& start_url, std::size_t threads,
                std::chrono::seconds limit, std::size_t* robots_fetches) {
  Run run;
  testing::TempDir dir("quarnel-bench-wget2");
  const fs::path log = dir / "wget2.log";
  // wget2's processor time reaches RUSAGE_CHILDREN once it is waited for
  // (nginx, the other child, is still running and not counted).
  struct rusage ru0;
  getrusage(RUSAGE_CHILDREN, &ru0);
  const testing::BoundedRun ran =
      testing::run_bounded(testing::wget2_crawl_argv(wget2, start_url, threads, dir / "out"), log.string(), limit);
  run.seconds = ran.seconds;
  struct rusage ru1;
  getrusage(RUSAGE_CHILDREN, &ru1);
  const testing::Wget2Fetched fetched = testing::wget2_fetched(log);
  run.pages = fetched.urls;
  *robots_fetches = fetched.robots;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  run.cpu_ms_per_page = (ms(ru1.ru_utime) - ms(ru0.ru_utime) + ms(ru1.ru_stime) - ms(ru0.ru_stime)) /
                        static_cast<double>(std::max<std::uint64_t>(run.pages, 1));
  if (!ran.exit_code) {
    run.error = ran.error;
  } else if (!testing::wget2_crawl_succeeded(*ran.exit_code)) {
    run.error = "wget2 exited with " + std::to_string(*ran.exit_code);
  }
  run.ok = run.error.empty();
  if (!run.ok) {
    std::ifstream in(log);
    std::string line, tail;
    while (std::getline(in, line)) tail = line;
    run.error += " (last log line: " + tail + ")";
  }
  return run;
}

// "8,16" as a list of thread counts, each from 1 to 64.
std::vector<std::size_t> thread_counts() {
  const char* text = std::getenv("THREADS");
  std::string list = text && *text ? text : "8,16";
  std::vector<std::size_t> out;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, comma - at);
    char* end = nullptr;
    const unsigned long value = std::strtoul(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || value < 1 || value > 64) {
      std::fprintf(stderr, "THREADS must be thread counts from 1 to 64 separated by commas, not \"%s\"\n",
                   list.c_str());
      std::exit(2);
    }
    out.push_back(value);
    at = comma + 1;
  }
  return out;
}

struct Side {
  std::size_t threads = 0;
  Run ours, wget2;
  double ratio() const {
    return testing::measured_ratio("crawl", "wget2", ours.pages / ours.seconds,
                                   wget2.pages / wget2.seconds);
  }
};

}  // namespace

int main() {
  const std::size_t pages = testing::env_number("PAGES", 20000, 1, 10'000'000);
  const std::vector<std::size_t> counts = thread_counts();
  const std::size_t links = testing::env_number("LINKS", 8, 1, 1000);
  const std::size_t reps = testing::env_number("REPS", 2, 1, 1000);
  const std::size_t io_threads = testing::env_number("IO_THREADS", 2, 1, 64);
  // Generous: a healthy run of either side takes a small part of this.
  const auto limit = std::chrono::seconds(60 + pages / 20);

  // Without the peer there is nothing to compare: a ratio is never made up.
  auto wget2 = testing::find_program("wget2");
  if (!wget2) testing::peer_unavailable("crawl", "wget2 is not installed (scripts/install-deps installs it)");
  testing::TempDir root("quarnel-bench-crawl-site");
  testing::SiteSpec spec;
  spec.pages = pages;
  spec.links_per_page = links;
  auto site = testing::generate_site(root / "site", spec);
  if (!site) {
    std::fprintf(stderr, "site: %s\n", site.error().c_str());
    return 1;
  }
  auto server = start_site_server(*site);
  if (!server) testing::peer_unavailable("crawl", "no site server: " + server.error());
  const std::string start_url = server->server->url("/");
  std::printf("site: %zu pages, %zu links each, %zu assets, %zu redirects, %zu missing, %zu private, "
              "%.1f MB at %s\n",
              site->pages.size(), links, site->assets.size(), site->redirects.size(),
              site->missing.size(), site->private_pages.size(),
              static_cast<double>(site->total_bytes) / 1e6, start_url.c_str());
  std::printf("best of %zu runs at each thread count\n", reps);
  std::fflush(stdout);

  struct Memory {
    std::uint64_t before, peak, pages;
  };
  std::optional<Memory> memory;
  std::vector<Side> sides;
  for (const std::size_t threads : counts) {
    Side side;
    side.threads = threads;
    side.ours.seconds = side.wget2.seconds = 1e18;
    for (std::size_t rep = 1; rep <= reps; ++rep) {
      clear_log(server->access_log);
      Run ours = crawl_ours(start_url, threads, io_threads, limit);
      const ServerCount ours_seen = count_requests(server->access_log);
      if (!ours.ok) {
        std::fprintf(stderr, "ours: %s\n", ours.error.c_str());
        return 1;
      }
      clear_log(server->access_log);
      std::size_t robots = 0;
      Run peer = crawl_wget2(*wget2, start_url, threads, limit, &robots);
      const ServerCount peer_seen = count_requests(server->access_log);
      if (!peer.ok) testing::peer_unavailable("crawl", "wget2: " + peer.error);
      std::printf(
          "threads %zu run %zu: ours %llu pages in %.3f s (%.0f pages/s, %.2f ms of processor and "
          "%.1f waits a page; server: %zu requests, %zu repeated, %zu HEAD), wget2 %llu pages in "
          "%.3f s (%.0f pages/s, %.2f ms of processor a page; server: %zu requests, %zu repeated, "
          "%zu HEAD)\n",
          threads, rep, static_cast<unsigned long long>(ours.pages), ours.seconds,
          ours.pages / ours.seconds, ours.cpu_ms_per_page, ours.switches_per_page,
          ours_seen.requests, ours_seen.repeated, ours_seen.heads,
          static_cast<unsigned long long>(peer.pages), peer.seconds, peer.pages / peer.seconds,
          peer.cpu_ms_per_page, peer_seen.requests, peer_seen.repeated, peer_seen.heads);
      std::fflush(stdout);
      // The first run measures memory: later runs reuse what the allocator
      // kept from it.
      if (!memory) memory = Memory{ours.rss_before, ours.rss_peak, ours.pages};
      if (ours.seconds < side.ours.seconds) side.ours = std::move(ours);
      if (peer.seconds < side.wget2.seconds) side.wget2 = std::move(peer);
    }
    sides.push_back(std::move(side));
  }

  const Side& first = sides.front();
  // The rate near page 5,000 and near the end, each over 5,000 pages, with
  // the processor time a page took there (what the machine's other load
  // does not change).
  const auto early = window_between(first.ours, 2500, 7500);
  const std::uint64_t end = first.ours.pages;
  const auto late = end >= 15000 ? window_between(first.ours, end - 7500, end - 2500) : std::nullopt;
  if (early && late) {
    std::printf("crawl rate (%zu threads): %.0f pages/s near page 5000, %.0f pages/s near page %llu "
                "(%.2f of the early rate); %.2f and %.2f ms of processor a page\n",
                first.threads, early->pages_per_sec, late->pages_per_sec,
                static_cast<unsigned long long>(end - 5000),
                late->pages_per_sec / early->pages_per_sec, early->cpu_ms_per_page,
                late->cpu_ms_per_page);
  } else {
    std::printf("crawl rate: not measured (a site of at least 15000 pages is needed)\n");
  }
  const double growth_kb =
      static_cast<double>(memory->peak > memory->before ? memory->peak - memory->before : 0) / 1024.0;
  std::printf("crawl memory: %.1f KB per URL at %llu pages\n",
              growth_kb / static_cast<double>(memory->pages),
              static_cast<unsigned long long>(memory->pages));

  std::string line = "crawl:";
  double worst = 1e300;
  for (const Side& side : sides) {
    char part[256];
    std::snprintf(part, sizeof part, "%s %zu threads %.0f pages/s (wget2 %.0f pages/s)",
                  line.size() > 6 ? "," : "", side.threads, side.ours.pages / side.ours.seconds,
                  side.wget2.pages / side.wget2.seconds);
    line += part;
    worst = std::min(worst, side.ratio());
  }
  std::printf("%s, %llu pages, ratio %.2f vs wget2\n", line.c_str(),
              static_cast<unsigned long long>(first.ours.pages), worst);
  return 0;
}

// Fetch throughput: 20,000 small pages from nginx on loopback, 64 requests in
// flight, our fetcher beside `curl --parallel --parallel-max 64` on the same
// URL list; then the same count of gzip-encoded pages (nginx's precompressed
// files), beside `curl --compressed`, so the body decoding is measured too.
// Each side runs several times; the best run counts.
#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fetch/fetcher.h"
#include "testing/bench_peer.h"
#include "testing/compression.h"
#include "testing/external_server.h"
#include "testing/temp_dir.h"

namespace asio = boost::asio;
using namespace quarnel;

namespace {

// Both the number of files written per kind and the divisor of the rates, so a URL list must hold
// exactly this many entries.
constexpr int kPages = 20000;
// Shared by our workers and curl's --parallel-max, which keeps the two sides at the same load.
constexpr int kInFlight = 64;
constexpr int kRuns = 3;

// The steady clock cannot jump when the system time is adjusted.
double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// This process's CPU time (user and system) so far: the peers run in
// processes of their own, so it is ours alone, and less at the mercy of a
// busy machine than the wall clock.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Joins the two parts of a timeval: 2 s and 500000 us give 2.5.
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One crawl-like run: kInFlight workers take the next URL until none is left.
double run_ours(const std::vector<std::string>& urls, int* failures, double* cpu) {
  // Declared first so that it is destroyed last, after the fetcher that holds its executor. One
  // thread runs it, so the workers can share plain counters.
  asio::io_context ctx(1);
  core::CrawlConfig config;
  config.threads = kInFlight;
  // curl's run neither retries nor reads robots.txt, so ours is configured to do neither.
  config.retries_5xx = 0;
  config.robots = core::RobotsMode::ignore;
  auto fetcher = fetch::Fetcher::create(config, ctx.get_executor());
  if (!fetcher) {
    std::fprintf(stderr, "fetcher: %s\n", fetcher.error().to_string().c_str());
    std::exit(1);
  }
  std::shared_ptr<fetch::Fetcher> f = *fetcher;
  std::atomic<size_t> next{0};
  int bad = 0;
  // The coroutines reach their captures through this closure, so it has to be a named local that
  // lives until run() has returned.
  auto worker = [&]() -> asio::awaitable<void> {
    while (true) {
      // The index is taken before the first suspension, so no two workers get the same URL. Each
      // worker ends on an index past the end: with 20,000 URLs and 64 workers, `next` finishes at
      // 20,064.
      size_t i = next++;
      if (i >= urls.size()) co_return;
      core::FetchResult r = co_await f->fetch_url(urls[i]);
      if (r.status != 200 || r.error) {
        // Every failure is counted, but only the first three are printed.
        if (++bad <= 3) {
          std::fprintf(stderr, "failed: %s: %d %s\n", urls[i].c_str(), r.status,
                       r.error ? r.error->second.c_str() : "");
        }
      }
    }
  };
  // Both clocks start after the fetcher is created, which keeps its setup out of the figures.
  auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  int done = 0;
  for (int w = 0; w < kInFlight; ++w) {
    asio::co_spawn(ctx, worker(), [&](std::exception_ptr) {
      // The last worker to finish stops the context; otherwise run() would go on for as long as
      // the fetcher had work pending on it.
      if (++done == kInFlight) ctx.stop();
    });
  }
  ctx.run();
  double s = seconds_since(start);
  *cpu = cpu_seconds() - cpu_start;
  *failures = bad;
  return s;
}

// Fetches the URLs listed in `config` with one curl process and returns the wall time, which
// includes starting the shell and curl and reading the list. With --fail an HTTP error status
// counts as a failed transfer, so it shows in the exit status.
double run_curl(const std::filesystem::path& config, bool compressed) {
  std::string command = "curl --parallel --parallel-max " + std::to_string(kInFlight) +
                        (compressed ? " --compressed" : "") + " --no-progress-meter --fail -K " +
                        config.string();
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  double s = seconds_since(start);
  if (rc != 0) testing::peer_unavailable("fetch", "curl exited with " + std::to_string(rc));
  return s;
}

// A page of varied text, so that inflating it is real work.
std::string wordy_page(int i) {
  static constexpr const char* kWords[] = {"crawl", "index", "anchor", "canonical", "sitemap",
                                           "redirect", "heading", "meta", "robots", "snippet",
                                           "schema", "latency", "hreflang", "pagination"};
  std::string page = "<!doctype html><title>Page " + std::to_string(i) + "</title>\n";
  // The seed depends on the page number alone, so each run of the benchmark serves the same pages.
  // It must not be zero, a state that xorshift never leaves; adding at most 19,999 neither reaches
  // zero nor wraps 32 bits.
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(i);
  for (int p = 0; p < 40; ++p) {
    page += "<p>";
    for (int w = 0; w < 20; ++w) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      page += kWords[x % std::size(kWords)];
      page += ' ';
    }
    // The remainder keeps the link within the pages that exist, 0 to 19,999.
    page += "<a href=\"/gz/p" + std::to_string(x % kPages) + ".html\">next</a></p>\n";
  }
  return page;
}

struct Figures {
  double ours_rps = 0, curl_rps = 0;
  double ours_cpu_us = 0;  // a page, the least of the runs
};

// `urls` and `curl_config` must name the same pages, or the two rates do not compare. Our run and
// curl's alternate, so a slow spell of the machine is likelier to touch both.
Figures measure(const char* name, const std::vector<std::string>& urls,
                const std::filesystem::path& curl_config, bool compressed) {
  // Start values in seconds, far above what a run takes, so the first run replaces them.
  double best_ours = 1e9, best_curl = 1e9, best_cpu = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    int failures = 0;
    double cpu = 0;
    double ours = run_ours(urls, &failures, &cpu);
    double peer = run_curl(curl_config, compressed);
    // Rates come from the time for the whole list: 2 s for 20,000 pages is 10,000 req/s, and 0.5 s
    // of CPU is 25 us a page. Failed pages stay in the count.
    std::printf("%s run %d: ours %.0f req/s (%d failed, %.1f us CPU a page), curl %.0f req/s\n", name,
                run + 1, kPages / ours, failures, cpu * 1e6 / kPages, kPages / peer);
    // Shows each line as its run ends, even when stdout is a pipe or a file and so fully buffered.
    std::fflush(stdout);
    best_ours = std::min(best_ours, ours);
    best_curl = std::min(best_curl, peer);
    // Taken separately from the wall time, so the least CPU time may come from another run than
    // the fastest one.
    best_cpu = std::min(best_cpu, cpu);
  }
  return {kPages / best_ours, kPages / best_curl, best_cpu * 1e6 / kPages};
}

}  // namespace

int main() {
  // Declared before the server, so the folder is removed only after the server object is gone.
  testing::TempDir site("quarnel-bench-fetch");
  std::string page(600, 'x');
  for (int i = 0; i < kPages; ++i) {
    site.write("p" + std::to_string(i) + ".html",
               "<!doctype html><title>Page " + std::to_string(i) + "</title><p>" + page + "</p>\n");
  }
  std::filesystem::create_directories(site / "gz");
  for (int i = 0; i < kPages; ++i) {
    const std::string name = "gz/p" + std::to_string(i) + ".html";
    const std::string page = wordy_page(i);
    site.write(name, page);
    // gzip_static sends this neighbour file to clients that accept gzip, so nginx spends no time
    // compressing during the runs.
    site.write(name + ".gz", testing::gzip_compress(page));
  }
  auto nginx = testing::start_nginx(
      {.docroot = site.path(), .server_extra = "    location /gz/ { gzip_static on; }\n"});
  // Has to come before the URL loop, which dereferences `nginx`.
  if (!nginx) testing::peer_unavailable("fetch", nginx.error());
  if (!testing::find_program("curl")) testing::peer_unavailable("fetch", "curl is not installed (scripts/install-deps installs it)");
  std::vector<std::string> urls, gz_urls;
  urls.reserve(kPages);
  gz_urls.reserve(kPages);
  std::ofstream curl_config(site / "curl.cfg"), gz_config(site / "curl-gz.cfg");
  for (int i = 0; i < kPages; ++i) {
    urls.push_back((*nginx)->url("/p" + std::to_string(i) + ".html"));
    // curl pairs outputs with URLs in order, so each URL needs an output line of its own; without
    // one the body would go to stdout.
    curl_config << "url = \"" << urls.back() << "\"\noutput = \"/dev/null\"\n";
    gz_urls.push_back((*nginx)->url("/gz/p" + std::to_string(i) + ".html"));
    gz_config << "url = \"" << gz_urls.back() << "\"\noutput = \"/dev/null\"\n";
  }
  // Closing flushes the buffered end of each list; curl opens these files by name and would
  // otherwise miss the last entries.
  curl_config.close();
  gz_config.close();

  const Figures plain = measure("plain", urls, site / "curl.cfg", false);
  const Figures gz = measure("gzip", gz_urls, site / "curl-gz.cfg", true);
  std::printf("fetch: %d pages at %d in flight, ours %.0f req/s (%.1f us CPU a page), curl %.0f req/s, ratio %.2f vs curl\n",
              kPages, kInFlight, plain.ours_rps, plain.ours_cpu_us, plain.curl_rps,
              testing::measured_ratio("fetch", "curl", plain.ours_rps, plain.curl_rps));
  std::printf("fetch gzip: %d pages at %d in flight, ours %.0f req/s (%.1f us CPU a page), curl %.0f req/s, ratio %.2f vs curl\n",
              kPages, kInFlight, gz.ours_rps, gz.ours_cpu_us, gz.curl_rps,
              testing::measured_ratio("fetch", "curl", gz.ours_rps, gz.curl_rps));
  return 0;
}

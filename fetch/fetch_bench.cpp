// Fetch throughput: 20,000 small pages from nginx on loopback, 64 requests in
// flight, our fetcher beside `curl --parallel --parallel-max 64` on the same
// URL list. Each side runs several times; the best run counts.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fetch/fetcher.h"
#include "testing/bench_peer.h"
#include "testing/external_server.h"
#include "testing/temp_dir.h"

namespace asio = boost::asio;
using namespace quarnel;

namespace {

constexpr int kPages = 20000;
constexpr int kInFlight = 64;
constexpr int kRuns = 3;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// One crawl-like run: kInFlight workers take the next URL until none is left.
double run_ours(const std::vector<std::string>& urls, int* failures) {
  asio::io_context ctx(1);
  core::CrawlConfig config;
  config.threads = kInFlight;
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
  auto worker = [&]() -> asio::awaitable<void> {
    while (true) {
      size_t i = next++;
      if (i >= urls.size()) co_return;
      core::FetchResult r = co_await f->fetch_url(urls[i]);
      if (r.status != 200 || r.error) {
        if (++bad <= 3) {
          std::fprintf(stderr, "failed: %s: %d %s\n", urls[i].c_str(), r.status,
                       r.error ? r.error->second.c_str() : "");
        }
      }
    }
  };
  auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (int w = 0; w < kInFlight; ++w) {
    asio::co_spawn(ctx, worker(), [&](std::exception_ptr) {
      if (++done == kInFlight) ctx.stop();
    });
  }
  ctx.run();
  double s = seconds_since(start);
  *failures = bad;
  return s;
}

double run_curl(const std::filesystem::path& config) {
  std::string command = "curl --parallel --parallel-max " + std::to_string(kInFlight) +
                        " --no-progress-meter --fail -K " + config.string();
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  double s = seconds_since(start);
  if (rc != 0) testing::peer_unavailable("fetch", "curl exited with " + std::to_string(rc));
  return s;
}

}  // namespace

int main() {
  testing::TempDir site("quarnel-bench-fetch");
  std::string page(600, 'x');
  for (int i = 0; i < kPages; ++i) {
    site.write("p" + std::to_string(i) + ".html",
               "<!doctype html><title>Page " + std::to_string(i) + "</title><p>" + page + "</p>\n");
  }
  auto nginx = testing::start_nginx({.docroot = site.path()});
  if (!nginx) testing::peer_unavailable("fetch", nginx.error());
  if (!testing::find_program("curl")) testing::peer_unavailable("fetch", "curl is not installed (scripts/install-deps installs it)");
  std::vector<std::string> urls;
  urls.reserve(kPages);
  std::ofstream curl_config(site / "curl.cfg");
  for (int i = 0; i < kPages; ++i) {
    urls.push_back((*nginx)->url("/p" + std::to_string(i) + ".html"));
    curl_config << "url = \"" << urls.back() << "\"\noutput = \"/dev/null\"\n";
  }
  curl_config.close();

  double best_ours = 1e9, best_curl = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    int failures = 0;
    double ours = run_ours(urls, &failures);
    double peer = run_curl(site / "curl.cfg");
    std::printf("run %d: ours %.0f req/s (%d failed), curl %.0f req/s\n", run + 1, kPages / ours,
                failures, kPages / peer);
    std::fflush(stdout);
    best_ours = std::min(best_ours, ours);
    best_curl = std::min(best_curl, peer);
  }
  double ours_rps = kPages / best_ours, curl_rps = kPages / best_curl;
  std::printf("fetch: %d pages at %d in flight, ours %.0f req/s, curl %.0f req/s, ratio %.2f vs curl\n",
              kPages, kInFlight, ours_rps, curl_rps, testing::measured_ratio("fetch", "curl", ours_rps, curl_rps));
  return 0;
}

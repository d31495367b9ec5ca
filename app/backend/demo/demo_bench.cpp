// Times the demo backend's URL grid on a demonstration crawl of a million
// pages beside the crawl store's own grid query on a real crawl file of the
// same size, in the same run: a 100-row page of the internal URLs at offsets
// 0, 500,000 and 899,900 (the store's last page; the demo's internal list is
// a little shorter, so its last page stands in where 899,900 lies beyond
// it), and the cold build of the demo's row list beside the store's first
// page of a freshly opened file. The last line's ratio is the worst of the
// three pages.
//
// IN: the crawl file (default store_read.quarnel beside this program, else
// /tmp/store_read.quarnel, the file `make bench-queries` writes; when neither
// exists, bench_store_read beside this program writes one into a temporary
// folder that is removed at the end). PAGES (default 1000000); REPS (default
// 5; the minimum counts).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/backend/demo/demo_backend.h"
#include "store/crawl_file.h"
#include "store/crawl_file_access.h"
#include "store/url_grid.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/sqlite3_peer.h"
#include "testing/temp_dir.h"

namespace {

namespace demo = quarnel::app::demo;
namespace qs = quarnel::store;
using quarnel::testing::best_seconds;
using quarnel::testing::seconds_of;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_demo: %s\n", what.c_str());
  std::exit(1);
}

std::filesystem::path beside_this_program(const char* name) {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(name) : program.parent_path() / name;
}

}  // namespace

int main() {
  const std::uint64_t pages = quarnel::testing::env_number("PAGES", 1000000, 1000, 100'000'000);
  const std::uint64_t reps = quarnel::testing::env_number("REPS", 5, 1, 1000);
  const std::uint64_t offsets[] = {0, pages / 2, pages * 9 / 10 - 100};

  // The store's file: given, found, or written for this run only.
  std::optional<quarnel::testing::TempDir> scratch;
  std::filesystem::path path;
  if (const char* in = std::getenv("IN"); in && *in) {
    path = in;
  } else if (pages == 1000000 && std::filesystem::exists(beside_this_program("store_read.quarnel"))) {
    path = beside_this_program("store_read.quarnel");
  } else if (pages == 1000000 && std::filesystem::exists("/tmp/store_read.quarnel")) {
    path = "/tmp/store_read.quarnel";
  } else {
    scratch.emplace("quarnel-bench-demo");
    path = scratch->path() / "store_read.quarnel";
    const auto writer = beside_this_program("bench_store_read");
    std::printf("writing a crawl file of %llu pages with %s\n", static_cast<unsigned long long>(pages),
                writer.c_str());
    const std::string command = "IN='" + path.string() + "' PAGES=" + std::to_string(pages) + " ONLY=none '" +
                                writer.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
      quarnel::testing::peer_unavailable("demo", "could not write the store's crawl file with " + writer.string());
    }
  }

  // The store: the internal tab in crawl order, as the grid asks for it.
  auto store_page = [&](qs::CrawlFileAccess& crawl, std::uint64_t offset) {
    qs::UrlQuery query;
    query.tab = "internal";
    query.offset = offset;
    query.limit = 100;
    auto result = qs::query_urls(crawl, query);
    if (!result) die("store query: " + result.error().message);
    if (result->rows.size() != 100) die("the store's page at " + std::to_string(offset) + " is not full");
  };
  double store_cold = 0;
  std::vector<double> store_figures;
  {
    auto opened = qs::CrawlFile::open(path.string());
    if (!opened) die("open " + path.string() + ": " + opened.error().message);
    qs::CrawlFileAccess crawl(*opened);
    std::printf("%s: %llu pages\n", path.c_str(), static_cast<unsigned long long>((*opened)->page_count()));
    store_cold = seconds_of([&] { store_page(crawl, 0); });
    for (std::uint64_t offset : offsets) {
      store_figures.push_back(best_seconds(reps, [&] { store_page(crawl, offset); }));
    }
  }

  // The demo: a crawl of as many pages, its internal URLs unsorted.
  demo::DemoBackend backend(std::make_shared<demo::InstantDemoClock>());
  backend.simulate_crawl(pages);
  // Its filter counting runs on eight threads; the timing waits for it.
  while (backend.crawl_state() != quarnel::app::CrawlState::finished) std::this_thread::yield();
  const quarnel::app::GridQuery query{"internal.all", "", std::nullopt};
  std::uint64_t total = 0;
  const double demo_cold = seconds_of([&] { total = backend.query_urls(query, 0, 100).total; });
  std::vector<double> demo_figures;
  std::vector<std::uint64_t> demo_offsets;
  for (std::uint64_t offset : offsets) {
    const std::uint64_t at = std::min(offset, total >= 100 ? total - 100 : 0);
    demo_offsets.push_back(at);
    demo_figures.push_back(best_seconds(reps, [&] {
      if (backend.query_urls(query, at, 100).rows.size() != std::min<std::uint64_t>(100, total)) {
        die("the demo's page at " + std::to_string(at) + " is not full");
      }
    }));
  }

  std::printf("demo internal rows: %llu of %llu pages\n", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(pages));
  std::printf("%-28s %12s %12s %8s\n", "figure", "demo ms", "store ms", "ratio");
  std::printf("%-28s %12.3f %12.3f %8.2f\n", "cold row list / first page", demo_cold * 1e3, store_cold * 1e3,
              demo_cold / store_cold);
  double worst = 0;
  std::string each;
  for (std::size_t i = 0; i < demo_figures.size(); ++i) {
    const double ratio = quarnel::testing::measured_ratio("demo", "store", demo_figures[i], store_figures[i]);
    worst = std::max(worst, ratio);
    const std::string name = "page at " + std::to_string(demo_offsets[i]) + " / " + std::to_string(offsets[i]);
    std::printf("%-28s %12.4f %12.3f %8.4f\n", name.c_str(), demo_figures[i] * 1e3, store_figures[i] * 1e3, ratio);
    char figure[32];
    std::snprintf(figure, sizeof figure, "%s%.4f", each.empty() ? "" : " / ", demo_figures[i] * 1e3);
    each += figure;
  }
  std::printf("demo: %s ms per page each, cold row list %.1f ms, ratio %.4f vs store\n", each.c_str(),
              demo_cold * 1e3, worst);
  return 0;
}

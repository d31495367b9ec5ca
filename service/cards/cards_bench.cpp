// Builds the cards of a crawl of 20,000 JSON-LD product pages and exports
// every AI file from it, beside jq extracting the same 19 product values from
// the same JSON-LD blocks written as NDJSON, in one run. The generated pages
// are parsed into a crawl file (HTML kept, as for Markdown copies); the build
// and the export each run in a child process that opens the service, so each
// peak memory (the child's ru_maxrss) is its own. The times are those of the
// service operations alone, the best of two runs; jq's likewise.
//
// PAGES (default 20000), OUT (default a temporary folder, removed at the end),
// REUSE (set: take the crawl file and NDJSON already in OUT), ONLY (build,
// export or jq: run that step alone, no ratio).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/json/json.h"
#include "export/bench_child.h"
#include "parse/parse_page.h"
#include "service/runtime/block_on.h"
#include "service/service.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/bench_peer.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
namespace qs = quarnel::service;
using quarnel::exporting::bench::ChildRun;
using quarnel::exporting::bench::in_child;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_cards: %s\n", what.c_str());
  std::exit(1);
}

const char* const kOrigin = "https://shop.example";

// jq's reading of the 19 values the card extraction takes from a product.
const char* const kJqProgram =
    "[.name, .description, .image[0], (.image[1:] | join(\"\\n\")), .brand.name, .gtin13, .mpn, .sku,"
    " (.material | if type == \"array\" then join(\", \") else . end), .color, .size, .category,"
    " \"\\(.weight.value) \\(.weight.unitCode)\","
    " \"\\(.width.value) \\(.width.unitCode) x \\(.height.value) \\(.height.unitCode) x \\(.depth.value) "
    "\\(.depth.unitCode)\","
    " \"\\(.offers.price) \\(.offers.priceCurrency)\", .offers.availability, .offers.itemCondition,"
    " .aggregateRating.ratingValue, .aggregateRating.reviewCount]";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The crawl file of the generated site (every page internal, answered 200),
// and the pages' JSON-LD blocks as NDJSON for jq. Runs in a child.
std::uint64_t write_crawl(const quarnel::testing::SiteManifest& site, const fs::path& crawl, const fs::path& ndjson) {
  quarnel::core::CrawlConfig config = quarnel::core::default_crawl_config();
  config.start_urls = {std::string(kOrigin) + "/"};
  config.store_html = true;
  auto file = quarnel::store::CrawlFile::create(crawl, config);
  if (!file) die(file.error().to_string());
  quarnel::store::CrawlFileIo io(*file);
  std::ofstream lines(ndjson, std::ios::binary);
  std::uint64_t written = 0;
  for (const std::string& path : site.pages) {
    const std::string html = read_file(site.document_root / (path == "/" ? "index.html" : path.substr(1)));
    quarnel::core::PageRecord r;
    r.url = kOrigin + path;
    r.is_internal = true;
    r.resource_type = quarnel::core::ResourceType::html;
    r.fetch.url = r.fetch.final_url = r.url;
    r.fetch.status = 200;
    r.fetch.content_type = "text/html; charset=utf-8";
    r.fetch.body.assign(html.begin(), html.end());
    r.data = quarnel::parse::parse_page(r.fetch, config);
    r.link_score = static_cast<double>(written % 100);
    for (const std::string& block : r.data->structured.json_ld) {
      auto value = quarnel::core::json::parse(block);
      if (value) lines << quarnel::core::json::serialize(*value) << '\n';
    }
    if (!io.write_page(r)) die("page not written");
    ++written;
  }
  if (!(*file)->flush_pending() || !(*file)->close()) die("crawl file not closed");
  return written;
}

// One service operation in a fresh service over the crawl file; the
// operation's own time in microseconds.
template <class Operation>
std::uint64_t timed_operation(const fs::path& data, const fs::path& crawl, Operation operation) {
  qs::ServiceOptions options;
  options.data_dir = data;
  options.blocking_threads = 4;
  auto service = qs::Service::open(options, std::make_shared<qs::SystemClock>());
  if (!service) die(service.error().message);
  auto id = qs::block_on(*service, service->open_crawl(crawl));
  if (!id) die(id.error().message);
  const auto start = std::chrono::steady_clock::now();
  operation(*service, *id);
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

struct Figure {
  double seconds = 1e300;
  double peak_mb = 0;
};

// The best of two child runs; the peak of the worse one.
Figure best_of_two(const std::function<std::uint64_t()>& body) {
  Figure f;
  for (int i = 0; i < 2; ++i) {
    const ChildRun run = in_child(body);
    f.seconds = std::min(f.seconds, static_cast<double>(run.rows) / 1e6);
    f.peak_mb = std::max(f.peak_mb, run.peak_mb);
  }
  return f;
}

}  // namespace

int main() {
  const std::size_t pages = std::getenv("PAGES") ? std::strtoull(std::getenv("PAGES"), nullptr, 10) : 20000;
  quarnel::testing::TempDir temp("quarnel-bench-cards");
  const fs::path out = std::getenv("OUT") ? fs::path(std::getenv("OUT")) : temp.path();
  fs::create_directories(out);

  const bool reuse = std::getenv("REUSE") != nullptr;
  const std::string only = std::getenv("ONLY") ? std::getenv("ONLY") : "";
  quarnel::testing::SiteSpec spec;
  spec.pages = pages;
  spec.product_pages = true;
  spec.page_bytes = 4000;
  spec.redirects = spec.missing = spec.slow = spec.private_pages = 0;
  const fs::path crawl = out / "shop.quarnel";
  const fs::path ndjson = out / "jsonld.ndjson";
  ChildRun made;
  if (reuse && fs::exists(crawl) && fs::exists(ndjson)) {
    made.rows = pages;
  } else {
    fs::remove(crawl);
    auto site = quarnel::testing::generate_site(out / "site", spec);
    if (!site) die(site.error());
    made = in_child([&] { return write_crawl(*site, crawl, ndjson); });
  }
  std::printf("crawl file: %llu pages, %.0f MB\n", static_cast<unsigned long long>(made.rows),
              static_cast<double>(fs::file_size(crawl)) / 1e6);
  std::fflush(stdout);  // the children must not write it again

  const Figure none{0, 0};
  const Figure build = !only.empty() && only != "build" ? none : best_of_two([&] {
    return timed_operation(out / "data", crawl, [&](const qs::Service& service, const std::string& id) {
      auto built = qs::block_on(service, service.build_cards(id));
      if (!built || built->cards != made.rows) die("build: " + (built ? std::to_string(built->cards) : built.error().message));
    });
  });
  const Figure exported = !only.empty() && only != "export" ? none : best_of_two([&] {
    fs::remove_all(out / "ai");
    return timed_operation(out / "data", crawl, [&](const qs::Service& service, const std::string& id) {
      quarnel::core::CardsExportOptions options;
      options.markdown = options.llms = options.openai_feed = options.merchant_feed = options.jsonld = true;
      options.seller_name = "Bench shop";
      options.target_countries = {"IT"};
      options.store_country = "IT";
      options.llms_section_limit = 50;
      auto files = qs::block_on(service, service.export_ai_files(id, options, out / "ai"));
      if (!files) die("export: " + files.error().message);
    });
  });

  if (!only.empty() && only != "jq") {
    std::printf("cards: build %.2f s peak %.0f MB, export %.2f s peak %.0f MB, no ratio (ONLY)\n", build.seconds,
                build.peak_mb, exported.seconds, exported.peak_mb);
    return 0;
  }
  if (std::system("command -v jq >/dev/null 2>&1") != 0) quarnel::testing::peer_unavailable("cards", "jq is not installed");
  const Figure jq = best_of_two([&] {
    const auto start = std::chrono::steady_clock::now();
    const ChildRun run = in_child([&]() -> std::uint64_t {
      if (!freopen("/dev/null", "w", stdout)) _exit(1);
      execlp("jq", "jq", "-c", kJqProgram, ndjson.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    });
    (void)run;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  });

  const double n = static_cast<double>(made.rows);
  std::printf("build: %.0f pages in %.2f s, %.0f pages/s, peak %.0f MB\n", n, build.seconds, n / build.seconds,
              build.peak_mb);
  std::printf("export: %.0f pages in %.2f s, %.0f pages/s, peak %.0f MB\n", n, exported.seconds, n / exported.seconds,
              exported.peak_mb);
  const std::string blocks = read_file(ndjson);
  std::printf("jq: %zu blocks in %.2f s\n", static_cast<std::size_t>(std::count(blocks.begin(), blocks.end(), '\n')),
              jq.seconds);
  std::printf("cards: build %.0f pages/s, export %.0f pages/s, ratio %.2f vs jq\n", n / build.seconds,
              n / exported.seconds, quarnel::testing::measured_ratio("cards", "jq", build.seconds, jq.seconds));
  return 0;
}

// The per-page rules against the page parse on the same pages: the parser
// benchmark's corpus is parsed once into page records, then parse_page and
// check_response_rules take turns, each keeping its best of five runs. Then
// a generated site on a loopback fixture server is crawled with no page
// hooks and with the rules, in turns, to show what the rules cost a crawl.
//
//   PAGES  pages of the crawled site (default 400)
//   REPS   crawls of each kind (default 3)
//
// Last line: "rules: <figures>, ratio <x> vs parse_page", x being the rules'
// time over parse_page's time on the same pages.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/page_hooks.h"
#include "analysis/rules/check_response_rules.h"
#include "crawler/crawl_file_store.h"
#include "crawler/engine.h"
#include "crawler/no_page_hooks.h"
#include "crawler/parser_seam.h"
#include "crawler/runtime.h"
#include "crawler/url_seam.h"
#include "fetch/fetcher.h"
#include "parse/bench_corpus.h"
#include "parse/parse_log.h"
#include "parse/parse_page.h"
#include "store/crawl_file.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/fixture_server.h"
#include "testing/site_generator.h"
#include "testing/sqlite3_peer.h"
#include "testing/temp_dir.h"

using namespace quarnel;
using Clock = std::chrono::steady_clock;

namespace {

// A crawled internal page as the engine hands it to the rules.
core::PageRecord record_of(const core::FetchResult& fetch, const core::CrawlConfig& config) {
  core::PageRecord page;
  page.url = fetch.url;
  page.is_internal = true;
  page.resource_type = core::ResourceType::html;
  page.fetch = fetch;
  page.fetch.status = 200;
  page.fetch.size_bytes = fetch.body.size();
  page.fetch.response_ms = 120;
  page.fetch.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Cache-Control", "max-age=600"},
                        {"Strict-Transport-Security", "max-age=31536000"}};
  page.fetch.cookies = {"session=abc; Path=/; HttpOnly"};
  page.data = parse::parse_page(fetch, config);
  return page;
}

// One crawl of the site into a fresh crawl file; its pages per second.
double crawl_pages_per_second(const std::string& start, const std::filesystem::path& file_path,
                              std::shared_ptr<crawler::PageHookSeam> hooks,
                              const std::shared_ptr<crawler::Runtime>& runtime, std::uint64_t& pages) {
  std::filesystem::remove(file_path);
  std::filesystem::remove(file_path.string() + "-wal");
  std::filesystem::remove(file_path.string() + "-shm");
  core::CrawlConfig config;
  config.start_urls = {start};
  config.threads = 8;
  config.crawl_sitemaps = false;
  auto file = store::CrawlFile::create(file_path, config);
  auto fetcher = fetch::Fetcher::create(config, runtime->executor());
  if (!file || !fetcher) {
    std::fprintf(stderr, "could not set up the crawl\n");
    std::exit(1);
  }
  crawler::EngineSeams seams{*fetcher, std::make_shared<crawler::HtmlParserSeam>(), std::move(hooks),
                             std::make_shared<crawler::CoreUrlSeam>(),
                             std::make_shared<crawler::NoRenderer>()};
  auto store = std::make_shared<crawler::CrawlFileStore>(*file);
  crawler::Crawler crawler = crawler::Crawler::create(store, config, seams);
  crawler.with_runtime(runtime);
  const auto begin = Clock::now();
  if (!crawler.start()) std::exit(1);
  while (crawler.state() != crawler::CrawlState::finished && crawler.state() != crawler::CrawlState::failed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double s = std::chrono::duration<double>(Clock::now() - begin).count();
  pages = crawler.progress().crawled;
  (void)(*file)->close();
  return static_cast<double>(pages) / s;
}

// The per-page rules without the post-crawl analysis, so the crawl figures
// tell the rules' own cost from the analysis run when the crawl ends.
class PageRulesOnly final : public crawler::PageHookSeam {
 public:
  std::vector<store::Finding> on_page(const core::PageRecord& record, const core::CrawlConfig& config) override {
    return analysis::check_response_rules(record, config);
  }
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader&, crawler::CrawlStore&,
                                                        const core::CrawlConfig&,
                                                        const crawler::AnalysisProgressFn&, std::stop_token) override {
    return {};
  }
};

}  // namespace

int main() {
  parse::ScopedLogCapture quiet([](parse::LogLevel, std::string_view) {});
  const core::CrawlConfig config;
  std::vector<core::FetchResult> fetches;
  std::vector<core::PageRecord> records;
  std::size_t bytes = 0;
  for (const std::string& html : parse::bench_corpus()) {
    fetches.push_back(parse::bench_fetch_of(html));
    records.push_back(record_of(fetches.back(), config));
    bytes += html.size();
  }
  std::printf("corpus: %zu pages, %.1f MB\n", fetches.size(), static_cast<double>(bytes) / 1e6);

  double parse_s = 1e100;
  double rules_s = 1e100;
  std::size_t findings = 0;
  std::uint64_t sink = 0;
  for (int rep = 0; rep < 5; ++rep) {
    parse_s = std::min(parse_s, testing::seconds_of([&] {
      for (const core::FetchResult& f : fetches) sink += parse::parse_page(f, config).word_count;
    }));
    rules_s = std::min(rules_s, testing::seconds_of([&] {
      findings = 0;
      for (const core::PageRecord& page : records) findings += analysis::check_response_rules(page, config).size();
    }));
  }
  const double n = static_cast<double>(records.size());
  std::printf("parse_page: %.0f pages/s per core\n", n / parse_s);
  std::printf("check_response_rules: %.0f pages/s per core, %.1f findings a page\n", n / rules_s,
              static_cast<double>(findings) / n);

  // The crawl: the same site and runtime for both kinds, in turns.
  const std::size_t site_pages = testing::env_number("PAGES", 400, 1, 1'000'000);
  const std::size_t reps = testing::env_number("REPS", 3, 1, 1000);
  testing::TempDir dir("quarnel-bench-rules");
  testing::FixtureServer server;
  testing::SiteSpec spec;
  spec.pages = site_pages;
  spec.slow = 0;
  spec.base_url = server.base_url();
  auto site = testing::generate_site(dir / "site", spec);
  if (!site) {
    std::fprintf(stderr, "%s\n", site.error().c_str());
    return 1;
  }
  server.serve_directory("/", site->document_root);
  for (const auto& r : site->redirects) server.redirect(r.from, r.status, r.to);
  auto runtime = crawler::Runtime::start(2, 8);
  double bare = 0;
  double with_rules = 0;
  double page_rules = 0;
  std::uint64_t crawled = 0;
  for (std::size_t rep = 0; rep < reps; ++rep) {
    bare = std::max(bare, crawl_pages_per_second(server.url("/"), dir / "bare.quarnel",
                                                 std::make_shared<crawler::NoPageHooks>(), runtime, crawled));
    with_rules = std::max(with_rules, crawl_pages_per_second(server.url("/"), dir / "rules.quarnel",
                                                             std::make_shared<analysis::RulesPageHooks>(),
                                                             runtime, crawled));
    page_rules = std::max(page_rules, crawl_pages_per_second(server.url("/"), dir / "page-rules.quarnel",
                                                             std::make_shared<PageRulesOnly>(), runtime, crawled));
  }
  std::printf("crawl of %llu URLs on loopback: %.0f pages/s without page hooks, %.0f pages/s with the per-page "
              "rules alone, %.0f pages/s with the rules and the post-crawl analysis\n",
              static_cast<unsigned long long>(crawled), bare, page_rules, with_rules);
  std::printf("rules: %.0f pages/s per core (parse_page %.0f), crawl %.0f pages/s with rules and analysis, "
              "%.0f with per-page rules alone, %.0f without, ratio %.2f vs parse_page\n",
              n / rules_s, n / parse_s, with_rules, page_rules, bare,
              testing::measured_ratio("rules", "parse_page", rules_s, parse_s));
  return sink == 42 ? 1 : 0;
}

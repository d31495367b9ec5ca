// Times the change summary of a scheduled crawl: two generated crawls of
// PAGES pages (default 100000) that differ in some URLs, statuses, titles
// and findings, the newer one open in the service, with the process's peak
// memory; and in the same run the sqlite3 command working out the same
// finding pairs (new and resolved), the per-finding URL counts and the URL
// change counts over both files attached.
//
// IN: PAGES; REPS (default 3; the minimum counts). The two files live in a
// temporary folder removed at the end.
#include <fstream>
#include <sstream>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/config/crawl_config.h"
#include "service/runtime/block_on.h"
#include "service/service.h"
#include "store/crawl_file.h"
#include "testing/bench_peer.h"
#include "testing/sqlite3_peer.h"
#include "testing/temp_dir.h"

namespace qs = quarnel::service;
namespace store = quarnel::store;

namespace {

// It doesn't return, so callers can use a result right after checking it.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_scheduler: %s\n", what.c_str());
  std::exit(1);
}

// Unset and empty both give the fallback. Otherwise strtoull reads the leading digits: "12k" gives
// 12, and text without digits gives 0.
std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The same number gives the same URL in both crawls, which is what pairs their pages.
std::string url_of(std::uint64_t i) { return "https://bench.example/p/" + std::to_string(i); }

// The length is repeated as the modulus 5 in generate; change both together.
const char* const kFindings[] = {"h1.missing", "meta_description.missing", "h1.duplicate",
                                 "meta_description.over_chars", "plugin.unknown_kind"};

// `later` shifts the site: every 50th page gone and as many new, every 40th
// page broken, every 20th title changed, and the findings moved along.
void generate(const std::string& path, std::uint64_t pages, bool later) {
  auto created = store::CrawlFile::create(path, quarnel::core::default_crawl_config());
  if (!created) die("create: " + created.error().to_string());
  std::shared_ptr<store::CrawlFile> file = *created;
  constexpr unsigned kThreads = 4;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the threads run; the rest is held by reference
    // and stays valid until the joins below.
    workers.emplace_back([&, t] {
      // Thread t takes t, t + 4, t + 8 and so on, so each index is written once, but the order of
      // the writes varies between runs.
      for (std::uint64_t i = t; i < pages; i += kThreads) {
        // With 100000 pages, index 50 becomes page 100050, a URL the baseline lacks. The page
        // count stays the same while 2000 URLs go and 2000 come.
        const std::uint64_t n = later && i % 50 == 0 ? pages + i : i;
        quarnel::core::PageRecord r;
        r.url = url_of(n);
        r.depth = static_cast<std::uint32_t>(n % 7);
        r.is_internal = true;
        r.resource_type = quarnel::core::ResourceType::html;
        r.fetch.url = r.url;
        r.fetch.final_url = r.url;
        r.fetch.status = later && n % 40 == 1 ? 404 : 200;
        r.fetch.status_text = "OK";
        r.fetch.content_type = "text/html";
        quarnel::core::PageData d;
        // Page 23 becomes "Product 23 (new)". Its description and h1 depend on n alone, so only
        // the title differs.
        d.titles = {"Product " + std::to_string(n) + (later && n % 20 == 3 ? " (new)" : "")};
        d.meta_descriptions = {"About product " + std::to_string(n)};
        d.h1 = {"Product " + std::to_string(n)};
        d.word_count = 300 + n % 400;
        r.data = std::move(d);
        std::vector<store::Finding> findings;
        for (std::uint64_t k = 0; k < 2; ++k) {
          // The later crawl shifts the two kinds by n % 3. Page 3 keeps both; page 4 goes from
          // entries 4 and 0 to 0 and 1, one new and one resolved; page 5 goes from 0 and 1 to 2
          // and 3, both replaced.
          findings.push_back({kFindings[(n + k + (later ? n % 3 : 0)) % 5], r.url, std::nullopt});
        }
        if (auto w = file->write_page(r); !w) die("write_page: " + w.error().to_string());
        if (auto w = file->write_findings(findings); !w) die("write_findings: " + w.error().to_string());
      }
    });
  }
  // The file may be closed only after the last worker has stopped writing.
  for (auto& w : workers) w.join();
  if (auto closed = file->close(); !closed) die("close: " + closed.error().to_string());
}

// The resident peak since the last reset_peak (VmHWM), in MB.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value follows the six characters of the label and is in kB: 204800 gives 200 MB. Without
    // such a line the result is 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

}  // namespace

int main() {
  const std::uint64_t pages = env_number("PAGES", 100000);
  const std::uint64_t reps = env_number("REPS", 3);
  // Tried on an in-memory database before the costly generation of the two crawls.
  if (!quarnel::testing::run_sqlite3_readonly(":memory:", "SELECT 1;")) {
    quarnel::testing::peer_unavailable("scheduler", "sqlite3 does not run");
  }
  quarnel::testing::TempDir dir("quarnel-bench-scheduler");
  const std::string baseline = (dir / "baseline.quarnel").string();
  const std::string current = (dir / "current.quarnel").string();
  generate(baseline, pages, false);
  generate(current, pages, true);

  qs::ServiceOptions options;
  options.data_dir = dir / "data";
  options.blocking_threads = 4;
  options.plugin_host = [](auto&) { return qs::make_inert_plugin_host({}); };
  auto service = qs::Service::open(options, std::make_shared<qs::SystemClock>());
  if (!service) die("service: " + service.error().message);
  // Opened outside the timing. The baseline is passed by path instead, so reading it counts
  // towards the summary.
  auto id = qs::block_on(*service, service->open_crawl(current));
  if (!id) die("open: " + id.error().message);

  // Drops the peak left by generating the crawls; what is still resident now counts.
  reset_peak();
  std::uint64_t new_findings = 0;
  const double ours = quarnel::testing::best_seconds(reps, [&] {
    auto summary = qs::block_on(*service, service->summarize_changes(baseline, *id));
    if (!summary) die("summary: " + summary.error().message);
    new_findings = summary->new_findings.size();
  });
  const double memory = peak_mb();

  // main is the current crawl and b the baseline. DISTINCT reduces each to finding and URL pairs,
  // and EXCEPT in both directions gives the new and the resolved ones. TEMP tables live outside
  // both files, so they can be built while the crawls are only read. A null on either side of <>
  // gives null, which sum skips.
  const std::string sql =
      "ATTACH '" + baseline + "' AS b;"
      "CREATE TEMP TABLE np AS SELECT DISTINCT i.issue_id, u.url FROM main.issues i JOIN main.urls u ON u.id = i.url_id;"
      "CREATE TEMP TABLE bp AS SELECT DISTINCT i.issue_id, u.url FROM b.issues i JOIN b.urls u ON u.id = i.url_id;"
      "SELECT count(*) FROM (SELECT * FROM np EXCEPT SELECT * FROM bp);"
      "SELECT count(*) FROM (SELECT * FROM bp EXCEPT SELECT * FROM np);"
      "SELECT issue_id, count(*) FROM np GROUP BY issue_id;"
      "SELECT issue_id, count(*) FROM bp GROUP BY issue_id;"
      "SELECT count(*) FROM main.pages c WHERE c.url NOT IN (SELECT url FROM b.pages);"
      "SELECT count(*) FROM b.pages a WHERE a.url NOT IN (SELECT url FROM main.pages);"
      "SELECT sum(a.status <> c.status), sum(a.indexability <> c.indexability), sum(a.title <> c.title),"
      " sum(a.meta_desc <> c.meta_desc), sum(a.h1 <> c.h1), sum(a.word_count <> c.word_count),"
      " sum(a.depth <> c.depth), sum(a.inlinks <> c.inlinks), sum(a.outlinks <> c.outlinks)"
      " FROM b.pages a JOIN main.pages c ON c.url = a.url;";
  // Each repetition attaches the baseline and builds the pair tables again.
  const double theirs = quarnel::testing::best_seconds(reps, [&] {
    if (!quarnel::testing::run_sqlite3_readonly(current, sql)) {
      quarnel::testing::peer_unavailable("scheduler", "sqlite3 failed on the summary queries");
    }
  });
  const double ratio = quarnel::testing::measured_ratio("scheduler", "sqlite3", ours, theirs);
  // The casts match %llu, as uint64_t may be unsigned long.
  std::printf("pages %llu, new findings %llu, sqlite3 %.3f s\n", static_cast<unsigned long long>(pages),
              static_cast<unsigned long long>(new_findings), theirs);
  std::printf("scheduler: summary %.3f s, %.0f MB, ratio %.2f vs sqlite3\n", ours, memory, ratio);
  return 0;
}

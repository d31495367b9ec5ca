// Times the service's queries over the store benchmark's large crawl file,
// opened for reading, beside the same SQL run through the sqlite3 command in
// the same run: a URL-grid page of a tab, of a filter and of a finding, the
// filter tree, the overview, the finding summary, one URL's details and a
// page of its inlinks.
//
// IN: the crawl file (default /tmp/store_read.quarnel, the file bench_store_read
// writes; when it does not exist, bench_store_read beside this program is run
// to write it). REPS (default 3; the minimum counts). The first filter tree
// of a freshly opened crawl reads every finding row once; it is timed on
// its own, the crawl reopened for each repetition.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/crawl_overview.h"
#include "service/runtime/block_on.h"
#include "service/service.h"
#include "store/filter_vocabulary.h"
#include "store/url_grid.h"
#include "testing/bench_peer.h"
#include "testing/sqlite3_peer.h"
#include "testing/temp_dir.h"

namespace qs = quarnel::service;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_queries: %s\n", what.c_str());
  std::exit(1);
}

template <class R>
void must(const R& r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().message);
}

using quarnel::testing::best_seconds;
using quarnel::testing::seconds_of;

double best_of(std::uint64_t reps, const std::function<void()>& body) { return best_seconds(reps, body); }
double seconds(const std::function<void()>& body) { return seconds_of(body); }

void sqlite3_cli(const std::string& path, const std::string& sql) {
  if (!quarnel::testing::run_sqlite3_readonly(path, sql)) die("sqlite3 failed: " + sql);
}

struct Figure {
  std::string name;
  double ours;
  double peer;
};

std::string url_of(std::uint64_t i) { return "https://bench.example/p/" + std::to_string(i); }

}  // namespace

int main() {
  const char* in_env = std::getenv("IN");
  const std::string path = in_env && *in_env ? in_env : "/tmp/store_read.quarnel";
  const std::uint64_t reps = std::max<std::uint64_t>(1, std::strtoull(std::getenv("REPS") ? std::getenv("REPS") : "3", nullptr, 10));
  if (!std::filesystem::exists(path)) {
    const auto writer = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_store_read";
    std::printf("%s does not exist: writing it with %s\n", path.c_str(), writer.c_str());
    const std::string command = "IN='" + path + "' ONLY=none '" + writer.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) die("could not write " + path);
  }

  quarnel::testing::TempDir data("quarnel-bench-queries");
  qs::ServiceOptions options;
  options.data_dir = data.path();
  options.blocking_threads = 4;
  auto opened = qs::Service::open(options, std::make_shared<qs::SystemClock>());
  must(opened, "open service");
  qs::Service service = *opened;
  // Opened for reading, as a command that only reads opens it: the close of
  // a writer folds the log into the file under SQLite's exclusive lock, and a
  // reader that comes meanwhile (the peer of a run beside this one, on the
  // same file) is locked out; a reading connection takes no such lock.
  auto id = qs::block_on(service, service.open_crawl_for_reading(path));
  must(id, "open crawl");
  auto run = [&](auto operation, const char* what) {
    auto r = qs::block_on(service, std::move(operation));
    must(r, what);
  };

  const std::string cols = quarnel::store::page_row_columns();
  std::vector<Figure> figures;

  qs::UrlQuery grid;
  grid.tab = quarnel::core::Tab::internal;
  grid.limit = 100;
  run(service.query_urls(*id, grid), "grid");
  figures.push_back({"grid page of a tab", best_of(reps, [&] { run(service.query_urls(*id, grid), "grid"); }),
                     best_of(reps, [&] {
                       sqlite3_cli(path, "SELECT COUNT(*) FROM pages WHERE is_internal=1; SELECT " + cols +
                                             " FROM pages WHERE is_internal=1 ORDER BY id LIMIT 100");
                     })});

  qs::UrlQuery filtered = grid;
  filtered.tab = quarnel::core::Tab::response_codes;
  filtered.filter = "response_codes.client_error_4xx";
  run(service.query_urls(*id, filtered), "filter");
  figures.push_back({"grid page of a filter", best_of(reps, [&] { run(service.query_urls(*id, filtered), "filter"); }),
                     best_of(reps, [&] {
                       sqlite3_cli(path, "SELECT COUNT(*) FROM pages WHERE status BETWEEN 400 AND 499; SELECT " +
                                             cols + " FROM pages WHERE status BETWEEN 400 AND 499 ORDER BY id LIMIT 100");
                     })});

  qs::UrlQuery finding = grid;
  finding.filter = "bench.rule_1";
  run(service.query_urls(*id, finding), "finding");
  const std::string finding_pages =
      " FROM pages WHERE id IN (SELECT url_id FROM issues WHERE issue_id='bench.rule_1')";
  figures.push_back({"grid page of a finding", best_of(reps, [&] { run(service.query_urls(*id, finding), "finding"); }),
                     best_of(reps, [&] {
                       sqlite3_cli(path, "SELECT COUNT(*)" + finding_pages + "; SELECT " + cols + finding_pages +
                                             " ORDER BY id LIMIT 100");
                     })});

  // The finding counts after the exclusion patterns read every finding row
  // once; later trees answer from the crawl's cache.
  const std::string counts_sql =
      quarnel::store::filter_counts_sql() +
      "; SELECT issue_id, COUNT(DISTINCT url_id) FROM issues GROUP BY issue_id ORDER BY issue_id"
      "; SELECT u.url FROM issues i JOIN urls u ON u.id=i.url_id ORDER BY i.issue_id, i.url_id, i.detail";
  // Each repetition reopens the crawl, so its tree starts with empty caches.
  double first_tree = 0;
  for (std::uint64_t rep = 0; rep < reps; ++rep) {
    if (rep > 0) {
      must(qs::block_on(service, service.close_crawl(*id)), "close crawl");
      id = qs::block_on(service, service.open_crawl_for_reading(path));
      must(id, "reopen crawl");
    }
    const double t = seconds([&] { run(service.list_filters(*id), "filters"); });
    first_tree = rep == 0 ? t : std::min(first_tree, t);
  }
  figures.push_back({"first filter tree", first_tree, best_of(reps, [&] { sqlite3_cli(path, counts_sql); })});
  // Later trees: the vocabulary counts and the per-finding counts.
  const std::string tree_sql =
      quarnel::store::filter_counts_sql() +
      "; SELECT issue_id, COUNT(DISTINCT url_id) FROM issues GROUP BY issue_id ORDER BY issue_id";
  figures.push_back({"filter tree", best_of(reps, [&] { run(service.list_filters(*id), "filters"); }),
                     best_of(reps, [&] { sqlite3_cli(path, tree_sql); })});

  // The overview reads the filter counts, then the pages with an error finding
  // of any tab and of each tab.
  std::string error_pages_sql;
  std::string all_ids;
  for (const auto& tab : quarnel::exporting::catalogue_error_tabs()) {
    std::string ids;
    for (const auto& e : tab.ids) ids += (ids.empty() ? "'" : ",'") + e + "'";
    all_ids += (all_ids.empty() ? "" : ",") + ids;
    error_pages_sql += "; SELECT DISTINCT p.url FROM issues i CROSS JOIN pages p ON p.id=i.url_id WHERE " +
                       std::string("p.") + "is_internal=1 AND p.resource_type=0 AND i.issue_id IN (" + ids + ")";
  }
  error_pages_sql = "; SELECT DISTINCT p.url FROM issues i CROSS JOIN pages p ON p.id=i.url_id WHERE "
                    "p.is_internal=1 AND p.resource_type=0 AND i.issue_id IN (" + all_ids + ")" + error_pages_sql;
  figures.push_back({"overview", best_of(reps, [&] { run(service.crawl_overview(*id), "overview"); }),
                     best_of(reps, [&] { sqlite3_cli(path, tree_sql + error_pages_sql); })});

  figures.push_back({"finding summary", best_of(reps, [&] { run(service.issue_counts(*id), "issues"); }),
                     best_of(reps, [&] { sqlite3_cli(path, counts_sql); })});

  const std::string url = url_of(424242);
  const std::string url_id = "(SELECT id FROM urls WHERE url='" + url + "')";
  figures.push_back({"url details", best_of(reps, [&] { run(service.get_url_details(*id, url), "details"); }),
                     best_of(reps, [&] {
                       sqlite3_cli(path, "SELECT data FROM page_blobs WHERE id=" + url_id + "; SELECT " + cols +
                                             " FROM pages WHERE id=" + url_id +
                                             "; SELECT * FROM issues WHERE url_id=" + url_id +
                                             "; SELECT * FROM links WHERE to_id=" + url_id +
                                             " LIMIT 200; SELECT * FROM links WHERE from_id=" + url_id + " LIMIT 200");
                     })});
  figures.push_back({"inlinks page", best_of(reps, [&] { run(service.get_inlinks(*id, url, 0, 100), "inlinks"); }),
                     best_of(reps, [&] {
                       sqlite3_cli(path, "SELECT COUNT(*) FROM links WHERE to_id=" + url_id +
                                             "; SELECT * FROM links WHERE to_id=" + url_id + " LIMIT 100");
                     })});

  double worst = 0;
  std::string line;
  for (const Figure& f : figures) {
    const double ratio = quarnel::testing::measured_ratio("queries", "sqlite3", f.ours, f.peer);
    worst = std::max(worst, ratio);
    std::printf("%-24s ours %8.4f s  sqlite3 %8.4f s  ratio %.2f\n", f.name.c_str(), f.ours, f.peer, ratio);
    char part[200];
    std::snprintf(part, sizeof part, "%s%s %.4f s (sqlite3 %.4f s)", line.empty() ? "" : ", ", f.name.c_str(), f.ours,
                  f.peer);
    line += part;
  }
  (void)qs::block_on(service, service.close_crawl(*id));
  std::printf("queries: %s, ratio %.2f vs sqlite3\n", line.c_str(), worst);
  return 0;
}

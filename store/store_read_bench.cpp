// Times the crawl store's reads on a large crawl file beside peers in the same
// run: filter counts, a URL-grid page sorted by title at a deep offset
// (without and then with the sort index), broken-link counts and the blobs
// read without decoding, each beside the same SQL through the sqlite3
// command; and the full scan of decoded page records beside the same blobs
// inflated by zlib and parsed by Boost.JSON into a value (decoding is what
// that figure measures, which sqlite3's printing of blobs does not do). The
// last line's ratio is the worst of the figures.
//
// IN: the crawl file (default store_read.quarnel beside this program, so
// checkouts side by side never share it); when it does not
// exist, PAGES pages (default 1000000) are first written into it through the
// crawl file's writer. OFFSET (default 900000); REPS (default 3; the minimum
// counts). The sort index made here is dropped at the
// end, so the file is left as it was found. ONLY=none writes the file when
// it does not exist and measures nothing (how other benchmarks get it).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "store/crawl_file.h"
#include "store/crawl_file_access.h"
#include "store/filter_vocabulary.h"
#include "store/links_read.h"
#include "store/query_support.h"
#include "store/schema.h"
#include "store/url_grid.h"
#include "testing/bench_settings.h"
#include "testing/bench_peer.h"
#include "testing/sqlite3_peer.h"
#include "testing/external_server.h"

namespace qs = quarnel::store;
using Clock = std::chrono::steady_clock;

namespace {

// Beside this program, so checkouts side by side never share the file.
std::string beside_this_program(const char* name) {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(name) : (program.parent_path() / name).string();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_store_read: %s\n", what.c_str());
  std::exit(1);
}

std::string message_of(const qs::StoreError& e) {
  return e.to_string();
}
std::string message_of(const qs::sqlite::Error& e) {
  return e.message;
}

template <class R>
void must(const R& r, const char* what) {
  if (!r.ok()) die(std::string(what) + ": " + message_of(r.error()));
}

std::string url_of(std::uint64_t i) {
  return "https://bench.example/p/" + std::to_string(i);
}

// A crawl of `pages` pages written through the crawl file's writer from
// several threads: a few links and one finding per page, some pages answered
// 404, 500 or not at all, titles in an order unrelated to the crawl order.
void generate(const std::string& path, std::uint64_t pages, unsigned threads) {
  auto created = qs::CrawlFile::create(path, quarnel::core::default_crawl_config());
  must(created, "create");
  std::shared_ptr<qs::CrawlFile> file = *created;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::uint64_t i = t; i < pages; i += threads) {
        quarnel::core::PageRecord r;
        r.url = url_of(i);
        r.depth = static_cast<std::uint32_t>(i % 7);
        r.is_internal = i % 10 != 9;
        r.resource_type = quarnel::core::ResourceType::html;
        r.fetch.url = r.url;
        r.fetch.final_url = r.url;
        r.fetch.status = i % 50 == 7 ? 404 : i % 200 == 3 ? 500 : i % 200 == 5 ? 0 : 200;
        r.fetch.status_text = "OK";
        r.fetch.content_type = "text/html";
        r.fetch.size_bytes = 10000 + i % 5000;
        r.fetch.response_ms = 20 + (i * 7919) % 3000;
        quarnel::core::PageData d;
        d.titles = {"Product " + std::to_string((i * 2654435761u) % 1000003) +
                    " of the bench shop"};
        d.meta_descriptions = {"About product " + std::to_string(i)};
        d.h1 = {"Product " + std::to_string(i)};
        d.word_count = 300 + i % 400;
        d.content_hash = std::to_string(i * 40503u);
        r.data = std::move(d);
        must(file->write_page(r), "write_page");
        std::vector<quarnel::core::Link> links;
        for (std::uint64_t k = 0; k < 5; ++k) {
          quarnel::core::Link l;
          l.from = r.url;
          l.to = url_of((i * 31 + k * 977 + 1) % pages);
          l.anchor = "link " + std::to_string(k);
          links.push_back(std::move(l));
        }
        must(file->write_links(links), "write_links");
        const qs::Finding f{"bench.rule_" + std::to_string(i % 5), r.url, std::nullopt};
        must(file->write_findings({&f, 1}), "write_findings");
      }
    });
  }
  for (auto& w : workers) w.join();
  must(file->close(), "close");
}

double seconds(const std::function<void()>& body) { return quarnel::testing::seconds_of(body); }

double best_of(std::uint64_t reps, const std::function<void()>& body) {
  return quarnel::testing::best_seconds(reps, body);
}

// The sqlite3 command on the same file, its output thrown away.
void sqlite3_cli(const std::string& path, const std::string& sql) {
  if (!quarnel::testing::run_sqlite3_readonly(path, sql)) {
    quarnel::testing::peer_unavailable("store-read", "sqlite3 failed: " + sql);
  }
}

// Sorting without the index: the crawl is told the index exists, so the
// grid query does not make it.
class NoIndexAccess : public qs::CrawlFileAccess {
 public:
  using qs::CrawlFileAccess::CrawlFileAccess;
  bool has_sort_index(std::string_view) const override { return true; }
};

struct Figure {
  const char* name;
  double ours;
  double peer;
  const char* peer_name;
};

// The peer of the decoded scan: every page blob inflated with zlib (raw
// DEFLATE after the codec's tag byte) and parsed by Boost.JSON.
std::uint64_t inflate_and_parse_all(qs::CrawlFile& file) {
  auto reader = file.read_connection();
  must(reader, "reader");
  auto q = qs::Query::prepare((*reader)->handle(), "SELECT data FROM page_blobs ORDER BY id");
  must(q, "prepare");
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) die("inflateInit2");
  std::vector<unsigned char> out(1 << 16);
  std::uint64_t parsed = 0;
  for (;;) {
    auto row = q->step();
    must(row, "step");
    if (!*row) break;
    const auto blob = q->blob(0);
    if (blob.size() < 1) die("empty page blob");
    inflateReset(&z);
    z.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(blob.data() + 1));
    z.avail_in = static_cast<unsigned>(blob.size() - 1);
    std::size_t used = 0;
    for (;;) {
      if (used == out.size()) out.resize(out.size() * 2);
      z.next_out = out.data() + used;
      z.avail_out = static_cast<unsigned>(out.size() - used);
      const int rc = inflate(&z, Z_NO_FLUSH);
      used = out.size() - z.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) die("inflate failed");
      if (rc == Z_BUF_ERROR && z.avail_in == 0) die("truncated page blob");
    }
    boost::json::value value =
        boost::json::parse(std::string_view(reinterpret_cast<const char*>(out.data()), used));
    parsed += value.is_object();
  }
  inflateEnd(&z);
  return parsed;
}

}  // namespace

int main() {
  // ONLY (optional): a comma-separated choice of counts, grid, broken, scan, blobs; none.
  const char* only_env = std::getenv("ONLY");
  const std::string only = only_env ? std::string(",") + only_env + "," : std::string();
  const bool write_only = only == ",none,";
  if (!write_only && !quarnel::testing::find_program("sqlite3")) {
    quarnel::testing::peer_unavailable("store-read",
                                       "sqlite3 is not installed (scripts/install-deps installs it)");
  }
  const char* in_env = std::getenv("IN");
  const std::string path = in_env && *in_env ? in_env : beside_this_program("store_read.quarnel");
  const std::uint64_t offset = quarnel::testing::env_number("OFFSET", 900000, 0, 1'000'000'000);
  const std::uint64_t reps = quarnel::testing::env_number("REPS", 3, 1, 1000);
  if (!std::filesystem::exists(path)) {
    const std::uint64_t pages = quarnel::testing::env_number("PAGES", 1000000, 1, 100'000'000);
    std::printf("%s does not exist: writing %llu pages into it\n", path.c_str(),
                static_cast<unsigned long long>(pages));
    const double took = seconds([&] { generate(path, pages, 8); });
    std::printf("written in %.1f s\n", took);
  }
  if (write_only) {
    std::printf("store-read: nothing measured (ONLY=none); the crawl file is %s\n", path.c_str());
    return 0;
  }

  auto opened = qs::CrawlFile::open(path);
  must(opened, "open");
  std::shared_ptr<qs::CrawlFile> file = *opened;
  qs::CrawlFileAccess crawl(file);
  NoIndexAccess no_index(file);
  std::printf("%s: %llu pages\n", path.c_str(),
              static_cast<unsigned long long>(file->page_count()));
  {
    auto lock = file->lock_writer();
    must(lock, "lock");
    must(lock->connection().exec("DROP INDEX IF EXISTS idx_pages_s_title"), "drop index");
  }

  auto wanted = [&](const char* name) {
    return only.empty() || only.find(std::string(",") + name + ",") != std::string::npos;
  };
  std::vector<Figure> figures;

  // Filter counts: the vocabulary's one grouped statement, then the findings.
  const std::string counts_sql =
      qs::filter_counts_sql() +
      "; SELECT issue_id, COUNT(DISTINCT url_id) FROM issues GROUP BY issue_id ORDER BY issue_id";
  if (wanted("counts")) {
    must(qs::filter_counts(crawl), "filter counts");
    figures.push_back({"filter counts",
                       best_of(reps, [&] { must(qs::filter_counts(crawl), "counts"); }),
                       best_of(reps, [&] { sqlite3_cli(path, counts_sql); }), "sqlite3"});
  }

  // One grid page sorted by title, deep in the crawl.
  qs::UrlQuery grid;
  grid.sort_by = "title";
  grid.offset = offset;
  grid.limit = 100;
  const std::string grid_sql = "SELECT " + qs::PAGE_ROW_COLUMNS() +
                               " FROM pages WHERE id IN (SELECT id FROM pages WHERE 1=1 ORDER BY "
                               "title ASC, id ASC LIMIT 100 OFFSET " +
                               std::to_string(offset) + ")";
  if (wanted("grid")) {
    auto rows = qs::query_urls(no_index, grid);
    must(rows, "grid");
    if (rows->rows.empty()) die("the grid page is empty: the file has fewer pages than OFFSET");
    figures.push_back({"grid by title, no index",
                       best_of(1, [&] { must(qs::query_urls(no_index, grid), "grid"); }),
                       best_of(1, [&] { sqlite3_cli(path, grid_sql); }), "sqlite3"});

    const double build =
        seconds([&] { must(qs::query_urls(crawl, grid), "grid with index build"); });
    std::printf("sort index on title built by the first grid request in %.2f s\n", build);
    figures.push_back({"grid by title, index",
                       best_of(reps, [&] { must(qs::query_urls(crawl, grid), "grid"); }),
                       best_of(reps, [&] { sqlite3_cli(path, grid_sql); }), "sqlite3"});
  }

  std::uint64_t broken_links = 0;
  if (wanted("broken")) {
    auto broken = qs::broken_link_counts(crawl);
    must(broken, "broken links");
    figures.push_back({"broken-link counts",
                       best_of(reps, [&] { must(qs::broken_link_counts(crawl), "broken"); }),
                       best_of(reps, [&] { sqlite3_cli(path, qs::broken_link_counts_sql()); }),
                       "sqlite3"});
    broken_links = broken->all;
  }

  std::uint64_t records = 0;
  std::uint64_t parsed = 0;
  double scan_secs = 0;
  if (wanted("scan")) {
    figures.push_back({"page-record scan",
                       best_of(reps,
                               [&] {
                                 records = 0;
                                 must(file->all_page_records([&](quarnel::core::PageRecord) {
                                   ++records;
                                   return true;
                                 }),
                                      "scan");
                               }),
                       best_of(reps, [&] { parsed = inflate_and_parse_all(*file); }),
                       "zlib+Boost.JSON"});
    if (parsed != records) die("the peer parsed a different number of records");
    scan_secs = figures.back().ours;
  }

  // The same statement with the blobs only read, not decoded: what the scan
  // costs at the SQL layer.
  std::uint64_t blob_bytes = 0;
  if (wanted("blobs"))
    figures.push_back(
        {"page-blob read (no decode)",
         best_of(reps,
                 [&] {
                   auto reader = file->read_connection();
                   must(reader, "reader");
                   auto q = qs::Query::prepare((*reader)->handle(),
                                               "SELECT data FROM page_blobs ORDER BY id");
                   must(q, "prepare");
                   blob_bytes = 0;
                   for (;;) {
                     auto row = q->step();
                     must(row, "step");
                     if (!*row) break;
                     blob_bytes += q->blob(0).size();
                   }
                 }),
         best_of(reps, [&] { sqlite3_cli(path, "SELECT data FROM page_blobs ORDER BY id"); }),
         "sqlite3"});

  {
    auto lock = file->lock_writer();
    must(lock, "lock");
    must(lock->connection().exec("DROP INDEX IF EXISTS idx_pages_s_title"), "drop index");
  }
  must(file->close(), "close");

  if (figures.empty()) die("ONLY named no figure");
  double worst = 0;
  std::string line;
  for (const Figure& f : figures) {
    const double ratio = quarnel::testing::measured_ratio("store-read", f.peer_name, f.ours, f.peer);
    worst = std::max(worst, ratio);
    std::printf("%-27s ours %8.3f s  %s %8.3f s  ratio %.2f\n", f.name, f.ours, f.peer_name, f.peer,
                ratio);
    char part[200];
    std::snprintf(part, sizeof part, "%s%s %.3f s (%s %.3f s)", line.empty() ? "" : ", ", f.name,
                  f.ours, f.peer_name, f.peer);
    line += part;
  }
  if (records) {
    std::printf("records scanned: %llu, %.1f us a record\n", static_cast<unsigned long long>(records),
                1e6 * scan_secs / static_cast<double>(records));
  }
  std::printf("blob bytes read: %llu, broken links: %llu\n",
              static_cast<unsigned long long>(blob_bytes),
              static_cast<unsigned long long>(broken_links));
  std::printf("store-read: %s, ratio %.2f vs sqlite3 and zlib+Boost.JSON\n", line.c_str(), worst);
  return 0;
}

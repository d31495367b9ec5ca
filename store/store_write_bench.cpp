// Writes synthetic pages (100 links and 5 findings each) through the write
// buffer from several threads into a new crawl file, and the same rows with
// plain prepared statements (one transaction per 1000 pages, no buffer, no
// compression) into another, and prints both rates and their ratio.
//
// PAGES (default 100000), OUT (default store_write.quarnel beside this
// program, so checkouts side by side never share it; left there
// for inspection), THREADS (default 4), REPS (default 1; the minimum counts).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "store/crawl_file.h"
#include "store/page_blob.h"
#include "store/schema.h"
#include "testing/bench_settings.h"
#include "testing/bench_peer.h"

namespace qs = quarnel::store;
namespace core = quarnel::core;
using Clock = std::chrono::steady_clock;

namespace {

// Beside this program, so checkouts side by side never share the file.
std::string beside_this_program(const char* name) {
  // The error_code overload reports failure without throwing. If the link cannot be read, the bare
  // name is returned, which is relative to the working directory.
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(name) : (program.parent_path() / name).string();
}

// Also written into each record's outlinks, so that count agrees with the rows make_links yields.
constexpr int kLinks = 100;
constexpr int kFindings = 5;

std::string url_of(std::uint64_t i) { return "https://bench.example/p/" + std::to_string(i); }

// Everything here follows from `i` alone, so both runs store the same pages and worker threads can
// build them without sharing state.
core::PageRecord make_page(std::uint64_t i) {
  core::PageRecord r;
  r.url = url_of(i);
  r.depth = static_cast<std::uint32_t>(i % 7);
  r.is_internal = true;
  r.resource_type = core::ResourceType::html;
  r.fetch.url = r.url;
  r.fetch.final_url = r.url;
  r.fetch.status = 200;
  r.fetch.status_text = "OK";
  r.fetch.content_type = "text/html; charset=utf-8";
  r.fetch.size_bytes = 18000 + i % 5000;
  r.fetch.response_ms = 40 + i % 300;
  r.fetch.headers = {{"content-type", "text/html; charset=utf-8"}, {"server", "bench"}};
  core::PageData d;
  d.titles = {"Product " + std::to_string(i) + " - The Bench Example Shop"};
  d.meta_descriptions = {"A description of product " + std::to_string(i) +
                         " with enough words to look like a real one."};
  d.h1 = {"Product " + std::to_string(i)};
  d.h2 = {"Details", "Reviews"};
  d.canonicals = {r.url};
  d.lang = "en";
  d.word_count = 350 + i % 400;
  // `i` is 64 bits wide, so the product is too; for page numbers below 100 million it does not
  // wrap and each page gets its own hash.
  d.content_hash = std::to_string(i * 2654435761u);
  d.tables = 1;
  d.lists = 3;
  r.data = std::move(d);
  r.outlinks = kLinks;
  return r;
}

std::vector<core::Link> make_links(std::uint64_t i, std::uint64_t pages) {
  std::vector<core::Link> links;
  links.reserve(kLinks);
  const std::string from = url_of(i);
  for (int k = 0; k < kLinks; ++k) {
    core::Link l;
    l.from = from;
    // The modulo keeps every target among the pages being written, so `pages` must not be zero.
    // With 100000 pages, page 2's link 3 goes to (62 + 2931 + 1) % 100000 = 2994. Small page
    // counts make targets repeat: with one page, all 100 links point to page 0.
    l.to = url_of((i * 31 + static_cast<std::uint64_t>(k) * 977 + 1) % pages);
    l.anchor = "link " + std::to_string(k);
    l.position = k < 20 ? core::LinkPosition::nav : core::LinkPosition::content;
    links.push_back(std::move(l));
  }
  return links;
}

std::vector<qs::Finding> make_findings(std::uint64_t i) {
  std::vector<qs::Finding> findings;
  for (int k = 0; k < kFindings; ++k) {
    // Only the first finding has a detail, so both the present and the absent case are written.
    findings.push_back({"bench.rule_" + std::to_string(k), url_of(i),
                        k == 0 ? std::optional<std::string>("detail") : std::nullopt});
  }
  return findings;
}

// std::exit ends the whole process, so a failed check stops the benchmark before any rate is
// printed.
void must_be(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_store_write: %s\n", what);
    std::exit(1);
  }
}

// These two overloads let must() take results carrying either error type.
std::string message_of(const qs::StoreError& e) { return e.to_string(); }
std::string message_of(const qs::sqlite::Error& e) { return e.message; }

// Takes any result with ok() and error(). Worker threads call it too, and a failure in one of them
// ends the process for all.
template <class R>
void must(const R& r, const char* what) {
  if (!r.ok()) {
    std::fprintf(stderr, "bench_store_write: %s: %s\n", what, message_of(r.error()).c_str());
    std::exit(1);
  }
}

// Creating the file is not timed, but close() is, so whatever work is left for closing counts
// towards the buffered time.
double run_buffered(const std::string& out, std::uint64_t pages, unsigned threads) {
  qs::delete_crawl_file(out).ok();
  auto file = qs::CrawlFile::create(out, core::default_crawl_config());
  must(file, "create");
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    // `t` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    workers.emplace_back([&, t] {
      // Threads stride through the page numbers, so no counter is shared and no page is written
      // twice: with 4 threads, thread 1 writes pages 1, 5, 9 and so on.
      for (std::uint64_t i = t; i < pages; i += threads) {
        must((*file)->write_page(make_page(i)), "write_page");
        must((*file)->write_links(make_links(i, pages)), "write_links");
        must((*file)->write_findings(make_findings(i)), "write_findings");
      }
    });
  }
  // All workers must be done before close(), as they write through the same file object.
  for (auto& w : workers) w.join();
  must((*file)->close(), "close");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The plain way: prepared statements, one transaction per 1000 pages.
double run_baseline(const std::string& path, std::uint64_t pages) {
  qs::delete_crawl_file(path).ok();
  {
    // Creating and closing a crawl file first, outside the timed part, provides the tables that
    // the raw connection then fills.
    auto file = qs::CrawlFile::create(path, core::default_crawl_config());
    must(file, "create baseline");
    must((*file)->close(), "close baseline");
  }
  auto opened = qs::sqlite::Connection::open(path, qs::sqlite::OpenMode::read_write, 5000);
  must_be(opened.ok(), "open baseline");
  qs::sqlite::Connection& db = **opened;
  must(qs::CrawlFile::apply_pragmas(db, true), "pragmas");
  const auto start = Clock::now();
  qs::UrlIdCache cache;
  auto insert_page = db.prepare(qs::page_row_insert_sql());
  auto insert_blob = db.prepare("INSERT INTO page_blobs(id,data) VALUES(?1,?2)");
  auto insert_link = db.prepare(
      "INSERT INTO links(from_id,to_id,kind,anchor,alt,nofollow,position,path_type,target,rel,"
      "rendered_only) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
  auto insert_issue = db.prepare("INSERT OR IGNORE INTO issues(issue_id,url_id,detail) VALUES(?1,?2,?3)");
  // All four results are checked here because the loop dereferences them without looking again.
  must_be(insert_page.ok() && insert_blob.ok() && insert_link.ok() && insert_issue.ok(), "prepare");
  std::string json;
  for (std::uint64_t i = 0; i < pages; ++i) {
    // Page 0 only begins a transaction; each later multiple of 1000 commits the previous one
    // first. 2500 pages thus commit at 1000, at 2000 and after the loop. Clearing the cache here
    // keeps it from growing over the whole run.
    if (i % 1000 == 0) {
      if (i) must(db.exec("COMMIT"), "commit");
      must(db.exec("BEGIN"), "begin");
      cache.clear();
    }
    const core::PageRecord record = make_page(i);
    // The page row, its blob and its findings all use this id, so it has to be obtained before any
    // of them is inserted.
    auto id = qs::CrawlFile::url_id(db, cache, record.url);
    must(id, "url id");
    const auto row = qs::build_page_row(record, qs::unix_millis_now());
    auto& p = **insert_page;
    must(p.bind(1, *id), "bind");
    // Parameter 1 is the id, so the row's values start at parameter 2: row[0] binds to ?2.
    for (std::size_t c = 0; c < row.size(); ++c) must(p.bind(static_cast<int>(c + 2), row[c]), "bind");
    must(p.run(), "insert page");
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
    // statement is reset before its next use.
    p.reset();
    // The record is appended to the string, so without clearing it the blob would also contain the
    // earlier pages. The string is reused from page to page.
    json.clear();
    core::append_stored_page_record_json(json, record);
    auto& b = **insert_blob;
    must(b.bind(1, *id), "bind");
    must(b.bind_blob(2, std::span<const std::uint8_t>(
                            reinterpret_cast<const std::uint8_t*>(json.data()), json.size())),
         "bind");
    must(b.run(), "insert blob");
    b.reset();
    for (const core::Link& link : make_links(i, pages)) {
      // Each link's source is the page itself, so this asks for the same URL 100 times per page,
      // going through the cache each time.
      auto from = qs::CrawlFile::url_id(db, cache, link.from);
      auto to = qs::CrawlFile::url_id(db, cache, link.to);
      must(from, "url id");
      must(to, "url id");
      auto& s = **insert_link;
      must(s.bind(1, *from), "bind");
      must(s.bind(2, *to), "bind");
      must(s.bind(3, core::link_kind_number(link.kind)), "bind");
      must(s.bind(4, std::string_view(link.anchor)), "bind");
      must(s.bind(5, link.alt), "bind");
      must(s.bind(6, link.nofollow), "bind");
      must(s.bind(7, core::link_position_number(link.position)), "bind");
      must(s.bind(8, core::path_type_number(link.path_type)), "bind");
      must(s.bind(9, link.target), "bind");
      must(s.bind(10, link.rel), "bind");
      must(s.bind(11, link.in_rendered_only), "bind");
      must(s.run(), "insert link");
      s.reset();
    }
    for (const qs::Finding& f : make_findings(i)) {
      auto& s = **insert_issue;
      must(s.bind(1, std::string_view(f.issue_id)), "bind");
      must(s.bind(2, *id), "bind");
      // A missing detail is bound as empty text, not as NULL.
      must(s.bind(3, std::string_view(f.detail ? *f.detail : std::string())), "bind");
      must(s.run(), "insert issue");
      s.reset();
    }
  }
  // Commits the last batch, full or not, inside the timed part.
  must(db.exec("COMMIT"), "commit");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const std::uint64_t pages = quarnel::testing::env_number("PAGES", 100000, 1, 100'000'000);
  const unsigned threads = static_cast<unsigned>(quarnel::testing::env_number("THREADS", 4, 1, 256));
  const std::uint64_t reps = quarnel::testing::env_number("REPS", 1, 1, 1000);
  const char* out_env = std::getenv("OUT");
  // An empty OUT counts as unset. The baseline path is derived from the result, so both files lie
  // in the same folder.
  const std::string out = out_env && *out_env ? out_env : beside_this_program("store_write.quarnel");
  const std::string baseline_path = out + ".baseline";

  // Larger than any real duration, so the first repetition replaces both values.
  double best_buffered = 1e300;
  double best_baseline = 1e300;
  for (std::uint64_t r = 0; r < reps; ++r) {
    const double baseline = run_baseline(baseline_path, pages);
    // run_baseline has released its connection by now. Deleting its file before the buffered run
    // leaves only the buffered file at the end.
    qs::delete_crawl_file(baseline_path).ok();
    const double buffered = run_buffered(out, pages, threads);
    std::printf("rep %llu: buffered %.2f s, baseline %.2f s\n", static_cast<unsigned long long>(r + 1),
                buffered, baseline);
    best_buffered = std::min(best_buffered, buffered);
    best_baseline = std::min(best_baseline, baseline);
  }
  // Each repetition recreates the file, so this is the size of the last one, not necessarily the
  // fastest.
  std::printf("crawl file left at %s (%llu bytes)\n", out.c_str(),
              static_cast<unsigned long long>(qs::CrawlFile::file_size(out)));
  // Rates are pages divided by the shortest time: 100000 pages in 2 s give 50000 pages/s. The two
  // minima may come from different repetitions, and measured_ratio is given seconds, not rates.
  std::printf("store_write: %.0f pages/s through the buffer with %u threads (%llu pages, %d links "
              "and %d findings each), baseline %.0f pages/s, ratio %.2f vs baseline\n",
              static_cast<double>(pages) / best_buffered, threads,
              static_cast<unsigned long long>(pages), kLinks, kFindings,
              static_cast<double>(pages) / best_baseline,
              quarnel::testing::measured_ratio("store-write", "baseline", best_buffered, best_baseline));
  return 0;
}

// Writes the XML sitemap and the crawl summary report of the store
// benchmark's large crawl file, beside `sqlite3` selecting the URLs the
// sitemap lists from the pages table, in one run. Each runs in a child
// process, so its peak memory (ru_maxrss of that child) is its own.
//
// IN: the crawl file (default /tmp/store_read.quarnel); when it is missing,
// the store read benchmark (beside this one) writes it first. OUT: a folder
// for the output (default /tmp/bench_reports); it is removed at the end.
// REPS: runs of each (default 2), the best kept, so that neither side pays
// for reading the file into the page cache while the other finds it there.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "export/bench_child.h"
#include "export/output_file.h"
#include "export/reports/report_writer.h"
#include "export/sitemaps/sitemap_writer.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/bench_settings.h"

namespace fs = std::filesystem;
namespace ex = quarnel::exporting;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_reports: %s\n", what.c_str());
  std::exit(1);
}

using Run = quarnel::exporting::bench::ChildRun;
using quarnel::exporting::bench::in_child;

std::shared_ptr<quarnel::store::CrawlFile> open_file(const std::string& path) {
  auto opened = quarnel::store::CrawlFile::open(path);
  if (!opened) die("open: " + opened.error().to_string());
  return *opened;
}

Run sitemap_in_child(const std::string& path, const fs::path& out) {
  return in_child([&]() -> std::uint64_t {
    auto file = open_file(path);
    quarnel::store::CrawlFileIo reader(file);
    if (auto made = ex::create_folders(out); !made) die(made.error().to_string());
    const ex::SitemapFileSink sink = [&](const std::string& name, const std::string& bytes) {
      auto f = ex::OutputFile::create(out / name);
      if (!f) return quarnel::core::Result<void, quarnel::core::CoreError>(quarnel::core::fail(f.error()));
      if (auto w = f->write(bytes); !w) return w;
      return f->commit();
    };
    auto summary = ex::generate_sitemaps(reader, quarnel::core::SitemapOptions{}, sink, std::nullopt, file.get());
    if (!summary) die("sitemap: " + summary.error().to_string());
    (void)file->close();
    return summary->urls;
  });
}

Run summary_in_child(const std::string& path, const fs::path& out) {
  return in_child([&]() -> std::uint64_t {
    auto file = open_file(path);
    quarnel::store::CrawlFileIo reader(file);
    auto files = ex::write_report(reader, {quarnel::core::ReportId::crawl_summary, ""}, ex::Format::csv, out);
    if (!files) die("report: " + files.error().to_string());
    auto pages = reader.page_count();
    (void)file->close();
    return pages ? *pages : 0;
  });
}

// The pages the sitemap lists: internal, not blocked, HTML, answered 200,
// indexable, without a rel="prev" link.
const char* kPeerSql =
    "SELECT url FROM pages WHERE is_internal=1 AND blocked=0 AND resource_type=0 AND status=200 "
    "AND indexability=0 AND id NOT IN (SELECT from_id FROM links WHERE kind=7) ORDER BY id";

Run sqlite3_in_child(const std::string& path, const fs::path& out) {
  return quarnel::exporting::bench::sqlite3_in_child(path, out, {}, kPeerSql);
}

std::uint64_t line_count(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  std::uint64_t n = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
  std::fclose(f);
  return n;
}

}  // namespace

int main() {
  const std::string path = quarnel::exporting::bench::bench_crawl_file("reports");
  const char* out_env = std::getenv("OUT");
  const fs::path out = out_env && *out_env ? out_env : "/tmp/bench_reports";
  fs::remove_all(out);
  fs::create_directories(out);

  const std::size_t reps = quarnel::testing::env_number("REPS", 2, 1, 100);
  auto best = [](Run kept, const Run& run) {
    if (kept.seconds == 0 || run.seconds < kept.seconds) kept = run;
    return kept;
  };
  Run sitemap, peer, summary;
  for (std::size_t rep = 0; rep < reps; ++rep) {
    fs::remove_all(out);
    fs::create_directories(out);
    sitemap = best(sitemap, sitemap_in_child(path, out / "sitemap"));
    peer = best(peer, sqlite3_in_child(path, out / "sqlite3.txt"));
    summary = best(summary, summary_in_child(path, out / "summary"));
  }
  const std::uint64_t peer_rows = line_count(out / "sqlite3.txt");
  auto rate = [](const Run& r) { return r.seconds > 0 ? static_cast<double>(r.rows) / r.seconds : 0; };
  std::printf("sitemap: %llu URLs in %.2f s, %.0f rows/s, peak %.0f MB\n",
              static_cast<unsigned long long>(sitemap.rows), sitemap.seconds, rate(sitemap), sitemap.peak_mb);
  std::printf("sqlite3 selecting the URLs: %llu rows in %.2f s, peak %.0f MB\n",
              static_cast<unsigned long long>(peer_rows), peer.seconds, peer.peak_mb);
  std::printf("crawl summary: %llu pages in %.2f s, %.0f rows/s, peak %.0f MB\n",
              static_cast<unsigned long long>(summary.rows), summary.seconds, rate(summary), summary.peak_mb);
  fs::remove_all(out);
  std::printf("reports: sitemap %.0f rows/s peak %.0f MB, crawl summary %.0f rows/s peak %.0f MB, sqlite3 %.2f s, "
              "ratio %.2f vs sqlite3\n",
              rate(sitemap), sitemap.peak_mb, rate(summary), summary.peak_mb, peer.seconds,
              quarnel::testing::measured_ratio("reports", "sqlite3", sitemap.seconds, peer.seconds));
  return 0;
}

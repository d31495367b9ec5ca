// Exports the internal tab of the store benchmark's large crawl file to CSV
// and to XLSX, beside `sqlite3 -csv` selecting the same columns that the
// pages table holds, in one run. Each export runs in a child process, so its
// peak memory (ru_maxrss of that child) is its own.
//
// IN: the crawl file (default /tmp/store_read.quarnel); when it is missing,
// the store read benchmark (beside this one) writes it first. OUT: a folder
// for the exports (default /tmp); the files are removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "export/bench_child.h"
#include "export/tab_export.h"
#include "store/crawl_file.h"
#include "testing/bench_peer.h"

namespace fs = std::filesystem;
namespace ex = quarnel::exporting;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_export: %s\n", what.c_str());
  std::exit(1);
}

// An open crawl without plug-ins, settings patterns or configuration patterns.
class BenchCrawl : public ex::ExportCrawl {
 public:
  explicit BenchCrawl(std::shared_ptr<quarnel::store::CrawlFile> file) : file_(std::move(file)) {}
  std::shared_ptr<quarnel::store::CrawlFile> file() override { return file_; }
  quarnel::store::StoreResult<void> flush_plugin_columns() override { return {}; }
  quarnel::store::StoreResult<std::vector<ex::PluginFindingDef>> plugin_finding_definitions() override {
    return std::vector<ex::PluginFindingDef>{};
  }
  std::vector<std::string> settings_exclude_patterns() override { return {}; }
  quarnel::core::Result<quarnel::core::CrawlConfig, quarnel::core::CoreError> crawl_config() override {
    quarnel::core::CrawlConfig config = file_->config();
    config.issue_exclude_url_patterns.clear();
    return config;
  }
  ex::FindingCountCache& finding_count_cache() override { return cache_; }

 private:
  std::shared_ptr<quarnel::store::CrawlFile> file_;
  ex::FindingCountCache cache_;
};

using Run = quarnel::exporting::bench::ChildRun;
using quarnel::exporting::bench::in_child;

Run export_in_child(const std::string& path, const fs::path& out, ex::Format format) {
  return in_child([&]() -> std::uint64_t {
    auto opened = quarnel::store::CrawlFile::open(path);
    if (!opened) die("open: " + opened.error().to_string());
    BenchCrawl crawl(*opened);
    auto result = ex::run_tab_export(crawl, out, std::nullopt, quarnel::core::Tab::internal, format);
    if (!result) die("export: " + result.error().to_string());
    (void)(*opened)->close();
    return result->rows;
  });
}

// The pages columns that the internal tab shows, internal rows in id order.
const char* kPeerSql =
    "SELECT url, status, status_text, indexability, indexability_reason, content_type, title, title_px, "
    "meta_desc, h1, word_count, size, response_ms, depth, inlinks, outlinks, link_score, canonical, lang, "
    "title_len, meta_desc_len, desc_px, h1_len, h2, unique_inlinks, external_outlinks, "
    "near_duplicate_similarity, near_duplicate_of, duplicate_of, redirect_url, redirect_hops, in_sitemap, "
    "content_hash FROM pages WHERE is_internal=1 ORDER BY id";

Run sqlite3_in_child(const std::string& path, const fs::path& out) {
  return quarnel::exporting::bench::sqlite3_in_child(path, out, {"-csv", "-header"}, kPeerSql);
}

}  // namespace

int main() {
  const std::string path = quarnel::exporting::bench::bench_crawl_file("export");
  const char* out_env = std::getenv("OUT");
  const fs::path out = out_env && *out_env ? out_env : "/tmp";

  const fs::path csv = out / "bench_export.csv";
  const fs::path xlsx = out / "bench_export.xlsx";
  const fs::path peer = out / "bench_export.sqlite3.csv";
  // ONLY (optional): a comma-separated choice of csv, sqlite3, xlsx.
  const char* only_env = std::getenv("ONLY");
  const std::string only = only_env ? std::string(",") + only_env + "," : std::string();
  auto wanted = [&](const char* name) {
    return only.empty() || only.find(std::string(",") + name + ",") != std::string::npos;
  };
  std::ofstream(csv).flush();
  std::ofstream(peer).flush();
  std::ofstream(xlsx).flush();
  const Run ours = wanted("csv") ? export_in_child(path, csv, ex::Format::csv) : Run{};
  const Run theirs = wanted("sqlite3") ? sqlite3_in_child(path, peer) : Run{};
  const Run book = wanted("xlsx") ? export_in_child(path, xlsx, ex::Format::xlsx) : Run{};
  auto rate = [](const Run& r) { return r.seconds > 0 ? static_cast<double>(r.rows) / r.seconds : 0; };
  std::printf("csv: %llu rows in %.2f s, %.0f rows/s, peak %.0f MB, %.0f MB written\n",
              static_cast<unsigned long long>(ours.rows), ours.seconds, rate(ours), ours.peak_mb,
              static_cast<double>(fs::file_size(csv)) / 1e6);
  std::printf("sqlite3 -csv: %.2f s, peak %.0f MB, %.0f MB written\n", theirs.seconds, theirs.peak_mb,
              static_cast<double>(fs::file_size(peer)) / 1e6);
  std::printf("xlsx: %llu rows in %.2f s, %.0f rows/s, peak %.0f MB, %.0f MB written\n",
              static_cast<unsigned long long>(book.rows), book.seconds, rate(book), book.peak_mb,
              static_cast<double>(fs::file_size(xlsx)) / 1e6);
  fs::remove(csv);
  fs::remove(peer);
  fs::remove(xlsx);
  if (!wanted("csv") || !wanted("sqlite3")) {
    // ONLY left out one side: figures without a ratio.
    std::printf("export: csv %.0f rows/s peak %.0f MB, xlsx %.0f rows/s peak %.0f MB, sqlite3 %.2f s, no ratio (ONLY)\n",
                rate(ours), ours.peak_mb, rate(book), book.peak_mb, theirs.seconds);
    return 0;
  }
  std::printf("export: csv %.0f rows/s peak %.0f MB, xlsx %.0f rows/s peak %.0f MB, sqlite3 %.2f s, ratio %.2f vs sqlite3\n",
              rate(ours), ours.peak_mb, rate(book), book.peak_mb, theirs.seconds,
              quarnel::testing::measured_ratio("export", "sqlite3", ours.seconds, theirs.seconds));
  return 0;
}

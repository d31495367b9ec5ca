// Test-only: a real crawl file in a temporary folder, with a builder for the
// links the analysis tests put into it (pages come from page_fixtures.h).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/page_fixtures.h"
#include "analysis/site/finding_print.h"
#include "core/config/crawl_config.h"
#include "core/records/page_record.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis::testing {

// Sets these five fields; everything else in the link keeps its default.
inline core::Link link(const std::string& from, const std::string& to,
                       core::LinkKind kind = core::LinkKind::hyperlink, bool nofollow = false,
                       const std::string& anchor = "") {
  core::Link l;
  l.from = from;
  l.to = to;
  l.kind = kind;
  l.nofollow = nofollow;
  l.anchor = anchor;
  return l;
}

class TestCrawl {
 public:
  explicit TestCrawl(core::CrawlConfig config = default_config()) : config_(std::move(config)) {
    auto file = store::CrawlFile::create(dir_ / "crawl.qcrawl", config_);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(file) << (file ? "" : file.error().to_string());
    file_ = *file;
    io_ = std::make_unique<store::CrawlFileIo>(file_);
  }

  static core::CrawlConfig default_config() {
    core::CrawlConfig config;
    config.start_urls = {"https://shop.test/"};
    return config;
  }

  // A failed ASSERT leaves only this function; the calling test is marked as failed but runs on.
  void add(const core::PageRecord& page) { ASSERT_TRUE(io_->write_page(page)); }
  void add(const std::vector<core::PageRecord>& pages) {
    for (const auto& p : pages) add(p);
  }
  void add_links(const std::vector<core::Link>& links) { ASSERT_TRUE(io_->write_links(links)); }

  store::CrawlFileIo& io() { return *io_; }
  store::CrawlFile& file() { return *file_; }
  const core::CrawlConfig& config() const { return config_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Every stored finding, in the store's order.
  std::vector<store::Finding> findings() {
    // A read error fails the test without stopping it, and the caller sees an empty list.
    auto all = io_->all_findings();
    EXPECT_TRUE(all) << (all ? "" : all.error().to_string());
    return all ? *all : std::vector<store::Finding>{};
  }
  // Matches the start of the issue id, so "canonicals." selects that whole group, still in the
  // store's order.
  std::vector<store::Finding> findings_with_prefix(const std::string& prefix) {
    std::vector<store::Finding> out;
    for (auto& f : findings()) {
      if (f.issue_id.starts_with(prefix)) out.push_back(f);
    }
    return out;
  }

 private:
  // Members are destroyed in reverse order, so with the folder declared first, io_ and file_ let
  // go of the crawl file before the folder's owner ends. The constructor relies on the order too:
  // dir_ and config_ are ready before the file is created from them.
  quarnel::testing::TempDir dir_{"quarnel-analysis"};
  core::CrawlConfig config_;
  std::shared_ptr<store::CrawlFile> file_;
  std::unique_ptr<store::CrawlFileIo> io_;
};

}  // namespace quarnel::analysis::testing

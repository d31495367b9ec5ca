// Every command that reads page records, on a crawl with records damaged in
// each way a file can hold them: the command writes its output for the other
// pages, names each damaged page in a warning, and ends with exit status 1.
// The same for the other stored values the commands walk: a page's stored
// HTML, a finding and a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/testing/cli_run.h"
#include "cli/testing/crawled_site.h"
#include "store/codec.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
namespace sql = store::sqlite;
using testing::DataDir;

std::vector<fs::path> crawl_files(const DataDir& data) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(data.dir / "crawls")) {
    if (e.path().extension() == ".quarnel") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs each edit on one of the pages `pick` selects (id, URL), in turn: ?1
// is the page's id, ?2 a small stream that inflates to 64 MiB and one byte.
// Gives the pages' URLs.
std::vector<std::string> damage_pages(const fs::path& file, const std::string& pick,
                                      const std::vector<std::string>& edits) {
  auto connection = sql::Connection::open(file.string(), sql::OpenMode::read_write, 5000);
  EXPECT_TRUE(connection);
  if (!connection) return {};
  sql::Connection& c = **connection;
  auto pages = c.prepare(pick);
  EXPECT_TRUE(pages);
  std::vector<std::pair<std::int64_t, std::string>> chosen;
  while ((*pages)->step().value()) chosen.emplace_back((*pages)->column_int64(0), (*pages)->column_text(1));
  EXPECT_EQ(chosen.size(), edits.size());
  const auto bomb = *store::encode_blob(std::vector<std::uint8_t>(store::kMaxInflatedBytes + 1, 0));
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < chosen.size() && i < edits.size(); ++i) {
    auto edit = c.prepare(edits[i]);
    EXPECT_TRUE(edit) << edits[i];
    EXPECT_TRUE((*edit)->bind(1, chosen[i].first));
    if (edits[i].find("?2") != std::string::npos) {
      EXPECT_TRUE((*edit)->bind_blob(2, bomb));
    }
    EXPECT_TRUE((*edit)->run());
    EXPECT_EQ(c.changes(), 1) << edits[i];
    urls.push_back(chosen[i].second);
  }
  EXPECT_TRUE(c.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  return urls;
}

// The records of five HTML pages replaced: bytes flipped, cut in half,
// empty, stored as text, and one inflating past the cap. Gives their URLs.
std::vector<std::string> damage_records(const fs::path& file) {
  return damage_pages(file,
                      "SELECT p.id, p.url FROM pages p WHERE p.status = 200 AND p.resource_type = 0 AND p.depth > 0 "
                      "ORDER BY p.id LIMIT 5 OFFSET 2",
                      {
                          // || makes text: cast back, so that the flipped bytes reach the decoding.
                          "UPDATE page_blobs SET data = CAST(substr(data, 1, 12) || x'deadbeefdeadbeef' || "
                          "substr(data, 21) AS BLOB) WHERE id = ?1",
                          "UPDATE page_blobs SET data = substr(data, 1, length(data) / 2) WHERE id = ?1",
                          "UPDATE page_blobs SET data = x'' WHERE id = ?1",
                          "UPDATE page_blobs SET data = 'not a record' WHERE id = ?1",
                          "UPDATE page_blobs SET data = ?2 WHERE id = ?1",
                      });
}

class DamagedRecords : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    quarnel::testing::SiteSpec spec;
    spec.pages = 30;
    spec.links_per_page = 4;
    crawled_ = new testing::CrawledSite(spec);
    ASSERT_EQ(crawled_->crawl.exit_code, 0) << crawled_->crawl.err;
    // A second, whole crawl to compare the damaged one with.
    const auto again = crawled_->data.run({"-q", "crawl", crawled_->site.url(), "--threads", "1"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    const auto files = crawl_files(crawled_->data);
    ASSERT_EQ(files.size(), 2u);
    damaged_file_ = new fs::path(files.back());
    damaged_ = new std::vector<std::string>(damage_records(files.back()));
  }
  static void TearDownTestSuite() {
    delete crawled_;
    delete damaged_;
    delete damaged_file_;
  }

  static testing::CrawledSite* crawled_;
  static std::vector<std::string>* damaged_;
  static fs::path* damaged_file_;
};

testing::CrawledSite* DamagedRecords::crawled_ = nullptr;
std::vector<std::string>* DamagedRecords::damaged_ = nullptr;
fs::path* DamagedRecords::damaged_file_ = nullptr;

TEST_F(DamagedRecords, EveryCommandWritesTheOtherPagesAndNamesTheDamagedOnes) {
  ASSERT_EQ(damaged_->size(), 5u);
  DataDir& data = crawled_->data;
  const fs::path out = data.dir / "out";
  const std::string kept = crawled_->site.url("/");
  const std::string crawl = damaged_file_->string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    fs::path written;  // where the output goes; empty: standard output
  } commands[] = {
      {"export", {"export", crawl, "--tab", "internal", "--out", (out / "internal.csv").string()},
       out / "internal.csv"},
      {"bulk-export", {"bulk-export", crawl, "response_headers", "--out", (out / "bulk").string()}, out / "bulk"},
      {"sitemap", {"sitemap", crawl, "--out", (out / "maps").string()}, out / "maps"},
      {"compare", {"compare", crawl, crawl_files(data).front().string()}, {}},
      {"ngrams", {"ngrams", crawl, "--limit", "5"}, {}},
      {"cards build", {"cards", "build", crawl}, {}},
      {"report", {"report", crawl, "structured_data", "--out", (out / "reports").string()}, out / "reports"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const auto run = data.run(c.args);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    for (const std::string& url : *damaged_) {
      EXPECT_NE(run.err.find("the stored record of " + url + " does not read ("), std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find("error: 5 stored page records did not read and were left out (named above)\n"),
              std::string::npos)
        << run.err;
    if (c.written.empty()) {
      EXPECT_FALSE(run.out.empty());
    } else {
      EXPECT_TRUE(fs::exists(c.written)) << c.written;
    }
  }
  // The tab export has a row for every page whose record reads.
  const std::string internal = testing::read_whole(out / "internal.csv");
  EXPECT_NE(internal.find(kept), std::string::npos);
  for (const std::string& url : *damaged_) EXPECT_EQ(internal.find(url + "\""), std::string::npos) << url;
}

// The stored HTML of five pages damaged (bytes flipped, cut, empty, past the
// inflate cap, stored as text), one finding and one link with a cell of the
// wrong storage class. Gives the warnings' opening words for each.
struct DamagedValues {
  std::vector<std::string> html;
  std::string finding;
  std::string link;
};

DamagedValues damage_values(const fs::path& file) {
  const std::vector<std::string> urls = damage_pages(
      file,
      "SELECT p.id, p.url FROM pages p JOIN page_html h ON h.id=p.id WHERE p.status = 200 AND p.resource_type = 0 "
      "AND p.depth > 0 ORDER BY p.id LIMIT 7 OFFSET 2",
      {
          "UPDATE page_html SET body = CAST(substr(body, 1, 4) || x'deadbeefdeadbeef' || substr(body, 13) AS BLOB) "
          "WHERE id = ?1",
          "UPDATE page_html SET body = substr(body, 1, length(body) / 2) WHERE id = ?1",
          "UPDATE page_html SET body = x'' WHERE id = ?1",
          "UPDATE page_html SET body = ?2 WHERE id = ?1",
          "UPDATE page_html SET body = '<html>' WHERE id = ?1",
          "UPDATE issues SET issue_id = CAST(issue_id AS BLOB) WHERE (issue_id, url_id, detail) = "
          "(SELECT issue_id, url_id, detail FROM issues WHERE url_id = ?1 AND issue_id NOT LIKE 'logs.%' LIMIT 1)",
          "UPDATE links SET anchor = CAST('a' AS BLOB) WHERE rowid = (SELECT MIN(rowid) FROM links WHERE from_id = "
          "?1 AND kind = 0)",
      });
  DamagedValues out;
  if (urls.size() != 7u) return out;
  for (std::size_t i = 0; i < 5; ++i) out.html.push_back("the stored HTML of " + urls[i] + " does not read (");
  out.finding = "the stored finding of " + urls[5] + " does not read (";
  out.link = "the stored link of " + urls[6] + " does not read (";
  return out;
}

// The commands the damaged values fail one by one, each through the walk
// that meets them; every one names what it passed over and ends with 1.
TEST(DamagedValues, EveryCommandPassesOverTheValuesThatDoNotRead) {
  quarnel::testing::SiteSpec spec;
  spec.pages = 30;
  spec.links_per_page = 4;
  spec.product_pages = true;
  testing::ServedSite site(spec);
  DataDir data;
  const fs::path config = data.dir.write("config.json", R"({"store_html":true})");
  const auto crawl = data.run({"-q", "crawl", site.url(), "--threads", "1", "--config", config.string()});
  ASSERT_EQ(crawl.exit_code, 0) << crawl.err;
  const auto files = crawl_files(data);
  ASSERT_EQ(files.size(), 1u);
  const DamagedValues damaged = damage_values(files[0]);
  ASSERT_EQ(damaged.html.size(), 5u);
  const fs::path out = data.dir.path() / "out";
  const fs::path log = data.dir.write("access.log",
                                      "127.0.0.1 - - [10/Oct/2026:13:55:36 +0000] \"GET / HTTP/1.1\" 200 10 \"-\" "
                                      "\"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n");
  const std::vector<std::string> html = damaged.html;
  const std::vector<std::string> finding = {damaged.finding};
  const std::vector<std::string> link = {damaged.link};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> named;
  } commands[] = {
      {"saved HTML", {"bulk-export", "latest", "saved_html", "--out", (out / "html").string()}, html},
      {"Markdown copies", {"bulk-export", "latest", "markdown_copy", "--out", (out / "md").string()}, html},
      {"cards build", {"cards", "build", "latest"}, html},
      {"link graph", {"bulk-export", "latest", "link_graph", "--out", (out / "graph").string()}, link},
      {"anchor inventory", {"bulk-export", "latest", "anchor_inventory", "--out", (out / "anchors").string()}, link},
      {"findings", {"bulk-export", "latest", "findings", "--out", (out / "findings").string()}, finding},
      {"issues", {"issues", "latest"}, finding},
      {"crawl summary", {"report", "latest", "crawl_summary", "--out", (out / "report").string()}, finding},
      {"logs import", {"logs", "import", "latest", log.string()}, finding},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const auto run = data.run(c.args);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    for (const std::string& warning : c.named) {
      EXPECT_NE(run.err.find(warning), std::string::npos) << warning << "\n" << run.err;
    }
    const std::string last = c.named.size() == 1
                                 ? "error: 1 stored value did not read and was left out (named above)\n"
                                 : "error: " + std::to_string(c.named.size()) +
                                       " stored values did not read and were left out (named above)\n";
    EXPECT_TRUE(run.err.ends_with(last)) << run.err;
  }
  // The other pages' HTML is written.
  std::size_t written = 0;
  for (const auto& e : fs::recursive_directory_iterator(out / "html")) written += e.is_regular_file();
  EXPECT_GT(written, 20u);
}

}  // namespace
}  // namespace quarnel::cli

#include "store/records_with_links.h"

#include <gtest/gtest.h>

#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "store/url_table.h"
#include "testing/temp_dir.h"

namespace quarnel::store {
namespace {

core::Link link(const std::string& from, const std::string& to, const std::string& anchor) {
  core::Link l;
  l.from = from;
  l.to = to;
  l.anchor = anchor;
  l.kind = anchor == "img" ? core::LinkKind::image : core::LinkKind::hyperlink;
  l.rel = anchor == "rel" ? std::optional<std::string>("author") : std::nullopt;
  l.nofollow = anchor.size() % 2 == 1;
  return l;
}

using Walked = std::vector<std::pair<core::PageRecord, std::vector<core::Link>>>;

// A crawl of parsed pages whose links live in the link table (several
// batches of them, links written out of page order and some to URLs that
// are no page), one that keeps its links in its record, one without parsed
// data, and links of a source that is no page (a sitemap's).
class RecordsWithLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = CrawlFile::create(dir_.path() / "c.quarnel", core::CrawlConfig{});
    ASSERT_TRUE(file);
    file_ = *file;
    io_ = std::make_unique<CrawlFileIo>(file_);
    const std::string base = "https://s.test/";
    ASSERT_TRUE(io_->write_links({link(base + "sitemap.xml", base + "p3", "")}));
    for (int i = 0; i < 150; ++i) {
      core::PageRecord r;
      r.url = base + "p" + std::to_string(i);
      r.fetch.status = 200;
      if (i != 7) r.data = core::PageData{};
      if (i == 11) r.data->links = {link(r.url, base + "own", "own")};
      if (r.data) r.data->word_count = static_cast<std::uint64_t>(i);
      ASSERT_TRUE(io_->write_page(r));
      std::vector<core::Link> links;
      for (int k = 0; k < i % 4; ++k) {
        links.push_back(link(r.url, base + "p" + std::to_string((i * 7 + k) % 150), k == 1 ? "img" : "a" + std::to_string(k)));
      }
      if (i % 5 == 0) links.push_back(link(r.url, "https://elsewhere.test/x?" + std::to_string(i), "rel"));
      if (i % 9 == 0 && i > 0) {
        ASSERT_TRUE(io_->write_links({link(base + "p" + std::to_string(i - 9), base + "late", "late")}));
      }
      ASSERT_TRUE(io_->write_links(links));
    }
  }

  // The file's walk beside the link table (`by_query`) or the reader's
  // default, a links query per page.
  Walked serial(bool by_query = true) {
    Walked out;
    auto take = [&](const core::PageRecord& r, const std::vector<core::Link>& l) {
      out.emplace_back(r, l);
      return true;
    };
    EXPECT_TRUE(by_query ? io_->all_page_records_with_links(take) : io_->CrawlReader::all_page_records_with_links(take));
    return out;
  }

  testing::TempDir dir_;
  std::shared_ptr<CrawlFile> file_;
  std::unique_ptr<CrawlFileIo> io_;
};

TEST_F(RecordsWithLinks, GivesWhatTheSerialWalkGives) {
  const Walked expected = serial(false);
  ASSERT_EQ(expected.size(), 150u);
  EXPECT_EQ(serial(true), expected);
  std::size_t with_links = 0;
  for (const auto& [r, l] : expected) with_links += !l.empty();
  EXPECT_GT(with_links, 100u);
  for (unsigned threads : {1u, 3u, 8u}) {
    Walked got;
    ASSERT_TRUE(records_with_links(*file_, threads, [&](core::PageRecord& r, std::vector<core::Link>& l) {
      got.emplace_back(std::move(r), std::move(l));
      return true;
    }));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, expected[i].first) << i;
      EXPECT_EQ(got[i].second, expected[i].second) << got[i].first.url;
    }
  }
}

TEST_F(RecordsWithLinks, StopsWhenTold) {
  std::size_t seen = 0;
  ASSERT_TRUE(records_with_links(*file_, 4, [&](core::PageRecord&, std::vector<core::Link>&) { return ++seen < 40; }));
  EXPECT_EQ(seen, 40u);
}

TEST(UrlTable, FindsTextsByIdAndNothingForOthers) {
  UrlTable table;
  table.add(1, "https://a/");
  table.add(2, "");
  table.add(5, "https://b/x");
  EXPECT_EQ(table.find(1), "https://a/");
  EXPECT_EQ(table.find(2), "");
  EXPECT_EQ(table.find(5), "https://b/x");
  for (std::int64_t id : {-1, 0, 3, 4, 6, 1000}) EXPECT_FALSE(table.find(id)) << id;
}

}  // namespace
}  // namespace quarnel::store

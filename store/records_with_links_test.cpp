#include "store/records_with_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/async/thread_start.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"
#include "store/test_support.h"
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
  void SetUp() override { build("c.quarnel"); }

  void build(const std::string& name) {
    auto file = CrawlFile::create(dir_.path() / name, core::CrawlConfig{});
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

  quarnel::testing::TempDir dir_;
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

// Threads that cannot start end the walk with the reason, never the
// program: the reading thread or every decoding one; with some decoding
// threads started, those do the work.
TEST_F(RecordsWithLinks, ThreadsThatCannotStartFailTheWalkOrLeaveItToThoseThatDid) {
  const Walked expected = serial(false);
  for (const char* what : {"reading stored pages", "decoding stored pages"}) {
    SCOPED_TRACE(what);
    core::async::FailedThreadStarts failing(what);
    std::size_t seen = 0;
    auto walked = records_with_links(*file_, 4, [&](core::PageRecord&, std::vector<core::Link>&) { return ++seen > 0; });
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().message,
              "could not start a thread for " + std::string(what) + ": Resource temporarily unavailable");
    EXPECT_EQ(seen, 0u);
  }
  // Only the first decoding thread starts: it decodes every page.
  core::async::FailedThreadStarts failing("decoding stored pages", 1);
  Walked got;
  ASSERT_TRUE(records_with_links(*file_, 4, [&](core::PageRecord& r, std::vector<core::Link>& l) {
    got.emplace_back(std::move(r), std::move(l));
    return true;
  }));
  EXPECT_EQ(failing.failed(), 1u);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].first, expected[i].first) << i;
}

// A record that does not decode, however it is damaged, is passed over and
// named, and the walk goes on with every page after it; so is a link row
// that does not read, its page walked without it.
TEST_F(RecordsWithLinks, PassesOverADamagedRecordOrLinkAndNamesIt) {
  const std::string page = "(SELECT id FROM urls WHERE url='https://s.test/p61')";
  const struct {
    const char* name;
    std::string damage;  // of the page p61 (one link, read from the link table)
    const char* what;
  } cases[] = {
      {"record stored as text", "UPDATE page_blobs SET data='not a blob' WHERE id=" + page, "record"},
      {"record with bytes flipped",
       // || makes text: cast back, so that the flipped bytes reach the decoding.
       "UPDATE page_blobs SET data=CAST(substr(data, 1, 12) || x'deadbeefdeadbeef' || substr(data, 21) AS BLOB) "
       "WHERE id=" + page,
       "record"},
      {"record cut", "UPDATE page_blobs SET data=substr(data, 1, length(data) / 2) WHERE id=" + page, "record"},
      {"record emptied", "UPDATE page_blobs SET data=x'' WHERE id=" + page, "record"},
      {"link of the wrong type", "UPDATE links SET kind='image' WHERE from_id=" + page, "link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build(std::string(c.name) + ".quarnel");
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> order;
    for (const auto& [r, l] : serial()) order.push_back(r.url + " " + std::to_string(l.size()));
    const auto damaged = std::find(order.begin(), order.end(), "https://s.test/p61 1");
    ASSERT_NE(damaged, order.end());
    {
      auto db = store::testing::raw_open(file_->path());
      ASSERT_TRUE(db && db->exec(c.damage).ok());
    }
    std::vector<std::string> walked;
    auto result = records_with_links(*file_, 4, [&](core::PageRecord& r, std::vector<core::Link>& l) {
      walked.push_back(r.url + " " + std::to_string(l.size()));
      return true;
    });
    ASSERT_TRUE(result) << result.error().to_string();
    if (std::string(c.what) == "link") {
      *damaged = "https://s.test/p61 0";
    } else {
      order.erase(damaged);
    }
    EXPECT_EQ(walked, order) << "every other page, in order";
    const auto named = file_->damaged_records();
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].url, "https://s.test/p61");
    EXPECT_EQ(named[0].what, c.what);
  }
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

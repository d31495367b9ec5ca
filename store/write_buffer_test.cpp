#include <gtest/gtest.h>

#include <thread>

#include "store/crawl_file.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::query_int;
using testing::query_text;
using testing::raw_open;
using testing::TempDir;

PendingPage page_for(const std::string& url, std::int64_t status = 200) {
  PendingPage page;
  page.url = url;
  page.row = default_page_row();
  page.row[col_url] = url;
  page.row[col_status] = status;
  page.record_blob = {1, 3, 0};
  return page;
}

PendingLink link(const std::string& from, const std::string& to) {
  PendingLink l;
  l.from = from;
  l.to = to;
  l.anchor = "go";
  return l;
}

class WriteBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "w.quarnel";
    auto f = CrawlFile::create(path_, core::default_crawl_config());
    ASSERT_TRUE(f.ok());
    file_ = *f;
    // The age rule runs on this clock, which moves only when a test says so.
    file_->set_buffer_clock([this] { return now_; });
  }
  void advance(std::chrono::milliseconds by) { now_ += by; }
  std::int64_t count(const std::string& table) {
    auto db = raw_open(path_, sqlite::OpenMode::read_only);
    return query_int(*db, "SELECT COUNT(*) FROM " + table);
  }
  std::string meta_page_count() {
    auto db = raw_open(path_, sqlite::OpenMode::read_only);
    return query_text(*db, "SELECT value FROM meta WHERE key='page_count'");
  }

  TempDir dir_;
  std::filesystem::path path_;
  std::shared_ptr<CrawlFile> file_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

TEST_F(WriteBufferTest, ThePageThatReachesTheWeightFlushesAll) {
  for (int i = 0; i < 999; ++i) {
    ASSERT_TRUE(file_->buffer_page(page_for("https://a/" + std::to_string(i))).ok());
  }
  EXPECT_EQ(count("pages"), 0);
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/last")).ok());
  EXPECT_EQ(count("pages"), 1000);
  EXPECT_EQ(file_->buffered_pages(), 0u);
  EXPECT_EQ(file_->page_count(), 1000u);
  EXPECT_EQ(meta_page_count(), "1000");
}

TEST_F(WriteBufferTest, LinksAndFindingsWeighATenth) {
  std::vector<PendingLink> links;
  for (int i = 0; i < 9999; ++i) links.push_back(link("https://a/", "https://a/" + std::to_string(i % 50)));
  ASSERT_TRUE(file_->buffer_links(links).ok());
  EXPECT_EQ(count("links"), 0);
  ASSERT_TRUE(file_->buffer_links({link("https://a/", "https://b/")}).ok());
  EXPECT_EQ(count("links"), 10000);
  EXPECT_EQ(count("urls"), 52);  // every distinct URL once

  for (int i = 0; i < 500; ++i) ASSERT_TRUE(file_->buffer_page(page_for("https://p/" + std::to_string(i))).ok());
  std::vector<PendingLink> more(4999, link("https://p/0", "https://p/1"));
  ASSERT_TRUE(file_->buffer_links(more).ok());
  EXPECT_EQ(count("pages"), 0);
  ASSERT_TRUE(file_->buffer_links({link("https://p/0", "https://p/1")}).ok());
  EXPECT_EQ(count("pages"), 500);

  const std::vector<Finding> nine(9, Finding{"h1.missing", "https://a/", std::nullopt});
  ASSERT_TRUE(file_->write_findings(nine).ok());
  EXPECT_EQ(count("issues"), 0);
}

TEST_F(WriteBufferTest, AnOldBufferFlushesAtTheNextWrite) {
  // The age counts from the oldest item, in whole milliseconds, and must
  // pass 999 ms: at exactly 999 nothing flushes, at 1000 everything does.
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/1")).ok());
  advance(std::chrono::milliseconds(600));
  ASSERT_TRUE(file_->buffer_links({link("https://a/1", "https://a/2")}).ok());
  advance(std::chrono::milliseconds(399));
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/2")).ok());
  EXPECT_EQ(count("pages"), 0);
  advance(std::chrono::milliseconds(1));
  const std::vector<Finding> one = {{"h1.missing", "https://a/1", std::nullopt}};
  ASSERT_TRUE(file_->write_findings(one).ok());
  EXPECT_EQ(count("pages"), 2);
  EXPECT_EQ(count("links"), 1);
  EXPECT_EQ(count("issues"), 1);
  // The flush emptied the buffer and its clock: the next page starts a new age.
  advance(std::chrono::milliseconds(5000));
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/3")).ok());
  EXPECT_EQ(count("pages"), 2);
}

TEST_F(WriteBufferTest, EmptyListsDoNothing) {
  ASSERT_TRUE(file_->buffer_links({}).ok());
  ASSERT_TRUE(file_->write_findings({}).ok());
  advance(std::chrono::milliseconds(5000));
  // No clock was started by the empty lists, so this page does not flush.
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/1")).ok());
  EXPECT_EQ(count("pages"), 0);
}

TEST_F(WriteBufferTest, TheSameUrlTwiceKeepsOneRowUpdated) {
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/", 500)).ok());
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/", 200)).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/", 404)).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM pages"), 1);
  EXPECT_EQ(query_int(*db, "SELECT status FROM pages"), 404);
  EXPECT_EQ(file_->page_count(), 1u);
  EXPECT_EQ(meta_page_count(), "1");
}

// A crawl that renders its pages counts them as they are stored, in their
// own flushes: a page written again counts once, and the first failure
// stored is the one named; a crawl that renders nothing counts none.
TEST_F(WriteBufferTest, TheRenderTallyCountsTheStoredPages) {
  const auto rendering = [](core::PageRender render, std::string url, std::optional<std::string> failure = {}) {
    PendingPage page = page_for(url);
    page.render = render;
    page.render_failure = std::move(failure);
    return page;
  };
  for (const core::RenderMode mode : {core::RenderMode::java_script, core::RenderMode::text_only}) {
    TempDir dir;
    core::CrawlConfig config = core::default_crawl_config();
    config.render = mode;
    auto file = CrawlFile::create(dir / "r.quarnel", config);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->buffer_page(rendering(core::PageRender::rendered, "https://a/")).ok());
    ASSERT_TRUE((*file)->buffer_page(rendering(core::PageRender::failed, "https://a/b", "network: first")).ok());
    ASSERT_TRUE((*file)->buffer_page(rendering(core::PageRender::none, "https://a/c.png")).ok());
    ASSERT_TRUE((*file)->flush_pending().ok());
    ASSERT_TRUE((*file)->buffer_page(rendering(core::PageRender::failed, "https://a/d", "network: later")).ok());
    ASSERT_TRUE((*file)->buffer_page(rendering(core::PageRender::failed, "https://a/", "network: again")).ok());
    ASSERT_TRUE((*file)->flush_pending().ok());
    auto tally = (*file)->render_tally();
    ASSERT_TRUE(tally.ok());
    if (mode == core::RenderMode::java_script) {
      EXPECT_EQ(*tally, (core::RenderTally{1, 2, "network: first"}));
    } else {
      EXPECT_FALSE(*tally);
    }
    ASSERT_TRUE((*file)->close().ok());
  }
}

TEST_F(WriteBufferTest, LinkTargetsAreInternedAndReusedByTheirPage) {
  ASSERT_TRUE(file_->buffer_links({link("https://a/", "https://a/new")}).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  const auto id = query_int(*db, "SELECT id FROM urls WHERE url='https://a/new'");
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM pages"), 0);
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/new")).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  EXPECT_EQ(query_int(*db, "SELECT id FROM pages"), id);
  EXPECT_EQ(query_int(*db, "SELECT to_id FROM links"), id);
}

TEST_F(WriteBufferTest, FindingsWithoutDetailAndDuplicates) {
  const std::vector<Finding> findings = {{"h1.missing", "https://a/", std::nullopt},
                                         {"h1.missing", "https://a/", ""},
                                         {"h1.missing", "https://a/", "second"}};
  ASSERT_TRUE(file_->write_findings(findings).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM issues"), 2);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM issues WHERE detail=''"), 1);
  EXPECT_EQ(meta_page_count(), "0");  // findings only: the count is written unchanged
}

TEST_F(WriteBufferTest, AcceptedFindingsAreShelvedByTheFlush) {
  {
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("INSERT INTO accepted(rule,url_id,note,at) VALUES('h1.missing',0,'',1)").ok());
  }
  const std::vector<Finding> findings = {{"h1.missing", "https://a/", std::nullopt},
                                         {"title.missing", "https://a/", std::nullopt}};
  ASSERT_TRUE(file_->write_findings(findings).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  EXPECT_EQ(count("issues"), 1);
  EXPECT_EQ(count("issues_shelved"), 1);
  auto accepted = file_->accepted_findings();
  ASSERT_TRUE(accepted.ok());
  ASSERT_EQ(accepted->size(), 1u);
  EXPECT_EQ((*accepted)[0].shelved_urls, 1);
}

// A log import finds URLs the crawl has not fetched; when a running crawl
// then fetches one of them, the page's arrival takes its "not in crawl"
// finding away, and leaves the other URLs' and other findings alone.
TEST_F(WriteBufferTest, AFetchedPageIsNoLongerALogHitNotInTheCrawl) {
  const std::vector<Finding> found_by_the_logs = {{"logs.hit_not_in_crawl", "https://a/later", std::nullopt},
                                                  {"logs.hit_not_in_crawl", "https://a/gone", std::nullopt},
                                                  {"logs.bot_error", "https://a/later", "Googlebot"}};
  ASSERT_TRUE(file_->write_findings(found_by_the_logs).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  const auto later_id = [&] {
    auto db = raw_open(path_, sqlite::OpenMode::read_only);
    return query_int(*db, "SELECT id FROM urls WHERE url='https://a/later'");
  }();
  const auto gone_id = [&] {
    auto db = raw_open(path_, sqlite::OpenMode::read_only);
    return query_int(*db, "SELECT id FROM urls WHERE url='https://a/gone'");
  }();
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/")).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  EXPECT_EQ(count("issues WHERE issue_id='logs.hit_not_in_crawl'"), 2);
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/later")).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM issues WHERE issue_id='logs.hit_not_in_crawl'"), 1);
  EXPECT_EQ(query_int(*db, "SELECT url_id FROM issues WHERE issue_id='logs.hit_not_in_crawl'"), gone_id);
  EXPECT_EQ(query_int(*db, "SELECT url_id FROM issues WHERE issue_id='logs.bot_error'"), later_id);
  EXPECT_EQ(query_int(*db, "SELECT id FROM pages WHERE url='https://a/later'"), later_id);
}

TEST_F(WriteBufferTest, HtmlAndScreenshotRows) {
  PendingPage with_html = page_for("https://a/1");
  with_html.html = PendingHtml{sqlite::Blob{1, 3, 0}, std::nullopt};
  PendingPage with_png = page_for("https://a/2");
  with_png.screenshot = sqlite::Blob{0x89, 'P', 'N', 'G'};
  ASSERT_TRUE(file_->buffer_page(std::move(with_html)).ok());
  ASSERT_TRUE(file_->buffer_page(std::move(with_png)).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM page_html WHERE rendered IS NULL AND body IS NOT NULL"), 1);
  EXPECT_EQ(query_int(*db, "SELECT length(png) FROM page_screens"), 4);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM page_blobs"), 2);
}

TEST_F(WriteBufferTest, AFailedFlushPutsTheBatchBackInFront) {
  {
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("CREATE TRIGGER no_300 BEFORE INSERT ON pages WHEN NEW.url='https://a/299' "
                         "BEGIN SELECT RAISE(ABORT, 'page 300 refused'); END")
                    .ok());
  }
  ASSERT_TRUE(file_->enqueue(std::vector<FrontierEntry>{{"https://a/0", 0}}).ok());
  ASSERT_TRUE(file_->claim_frontier(1).ok());
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(file_->buffer_page(page_for("https://a/" + std::to_string(i))).ok());
  auto failed = file_->flush_pending();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().to_string(), "storage: page 300 refused");
  EXPECT_EQ(count("pages"), 0);
  // The enqueued URL's rows wait for the flush too: all of it rolled back.
  EXPECT_EQ(count("urls"), 0);
  EXPECT_EQ(count("frontier"), 0);
  EXPECT_EQ(file_->page_count(), 0u);
  EXPECT_EQ(file_->in_flight_count(), 1);
  EXPECT_EQ(file_->buffered_pages(), 400u);

  ASSERT_TRUE(file_->buffer_page(page_for("https://a/late")).ok());
  {
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("DROP TRIGGER no_300").ok());
  }
  ASSERT_TRUE(file_->flush_pending().ok());
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM pages"), 401);
  // The moved batch kept its order ahead of the page buffered later.
  EXPECT_EQ(query_int(*db, "SELECT id FROM pages WHERE url='https://a/late'"),
            query_int(*db, "SELECT MAX(id) FROM pages"));
  EXPECT_EQ(file_->page_count(), 401u);
  EXPECT_EQ(file_->in_flight_count(), 0);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM urls"), 401);
  EXPECT_EQ(query_int(*db, "SELECT state FROM frontier"), 2);
}

TEST_F(WriteBufferTest, CloseWritesTheBufferAndReportsFailure) {
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/1")).ok());
  {
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("CREATE TRIGGER no BEFORE INSERT ON pages BEGIN SELECT RAISE(ABORT, 'no'); END").ok());
  }
  auto closed = file_->close();
  ASSERT_FALSE(closed.ok());
  EXPECT_FALSE(file_->is_closed());
  EXPECT_EQ(file_->buffered_pages(), 1u);
  {
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("DROP TRIGGER no").ok());
  }
  ASSERT_TRUE(file_->close().ok());
  EXPECT_EQ(count("pages"), 1);
}

TEST_F(WriteBufferTest, ReleasingTheLastHolderWritesTheBuffer) {
  ASSERT_TRUE(file_->buffer_page(page_for("https://a/1")).ok());
  file_.reset();
  EXPECT_EQ(count("pages"), 1);
}

TEST_F(WriteBufferTest, ManyThreadsWriteEveryPageOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1500; ++i) {
        const std::string url = "https://a/" + std::to_string(t) + "/" + std::to_string(i);
        EXPECT_TRUE(file_->buffer_page(page_for(url)).ok());
        EXPECT_TRUE(file_->buffer_links({link(url, "https://a/")}).ok());
        if (i % 100 == 0) {
          EXPECT_TRUE(file_->state().ok());
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(file_->flush_pending().ok());
  EXPECT_EQ(count("pages"), 6000);
  EXPECT_EQ(count("links"), 6000);
  EXPECT_EQ(file_->page_count(), 6000u);
}

}  // namespace
}  // namespace quarnel::store

namespace quarnel::store {
namespace {

TEST_F(WriteBufferTest, StateIsWrittenAfterTheBufferedPages) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file_->buffer_page(page_for("https://a/" + std::to_string(i))).ok());
  // Only committed data is known: the buffered page is not, until a flush.
  EXPECT_FALSE(*file_->is_known_url("https://a/0"));
  ASSERT_TRUE(file_->write_state_meta(CrawlState::finished).ok());
  EXPECT_EQ(count("pages"), 3);
  EXPECT_TRUE(*file_->is_known_url("https://a/0"));
  EXPECT_EQ(*file_->state(), CrawlState::finished);
}

TEST_F(WriteBufferTest, WritesAfterCloseAreRefused) {
  ASSERT_TRUE(file_->close().ok());
  EXPECT_EQ(file_->buffer_page(page_for("https://a/")).error().to_string(),
            "storage: crawl file is closed");
  EXPECT_FALSE(file_->enqueue(std::vector<FrontierEntry>{{"https://a/", 0}}).ok());
  EXPECT_FALSE(file_->page_record("https://a/").ok());
}

}  // namespace
}  // namespace quarnel::store

/*
 * Checks what a page record turns into when it is stored and what comes back when it is read. The
 * first tests need no crawl file: they build the typed row, encode and decode a record, and push
 * records and HTML past kMaxInflatedBytes. The StoredPages tests open a new crawl file in a
 * temporary directory, write through CrawlFile and read back by URL, in id order or in URL order.
 * Where the stored tables themselves matter, a second, raw connection counts rows or damages
 * values behind the CrawlFile, so pending pages have to be flushed before it looks.
 */
#include "store/page_blob.h"

#include <gtest/gtest.h>

#include <map>

#include "store/codec.h"
#include "store/crawl_file.h"
#include "store/site_values.h"
#include "store/test_support.h"

namespace quarnel::store {
namespace {

using testing::query_int;
using testing::raw_open;
using testing::TempDir;

// Measures the JSON that the stored form of a record would take, so that a test can prove its
// record really is past the bound before it expects a cut.
std::size_t write_stored_page_record_json_size(const core::PageRecord& r) {
  return core::write_stored_page_record_json(r).size();
}

// A crawled page with the three kinds of text field the row has to tell apart: a filled title, a
// meta description that is present but empty, and no h1 at all. Its data is set, so tests may
// dereference r.data without a check.
core::PageRecord sample(const std::string& url) {
  core::PageRecord r;
  r.url = url;
  r.depth = 2;
  r.is_internal = true;
  r.resource_type = core::ResourceType::html;
  r.fetch.url = url;
  r.fetch.final_url = url;
  r.fetch.status = 200;
  r.fetch.status_text = "OK";
  r.fetch.content_type = "text/html";
  r.fetch.body = {'<', 'p', '>'};
  r.fetch.size_bytes = 3;
  r.fetch.response_ms = 12;
  core::PageData d;
  d.titles = {"Caf\xc3\xa9 menu"};
  d.meta_descriptions = {""};
  d.h1 = {};
  d.h2 = {"Second"};
  d.word_count = 40;
  d.content_hash = "abc";
  d.directives.none = true;
  d.directives.nosnippet = true;
  d.tables = 1;
  r.data = d;
  r.title_px = 300;
  return r;
}

// Covers a record with everything the row reads and then one with hardly anything, since the
// difference between 0, an empty value and NULL is what a filter on these columns relies on.
TEST(PageRow, ColumnsFromTheRecord) {
  // The scheme is in capitals on purpose: col_is_https is still expected to be 1, so the scheme is
  // compared without regard to case.
  core::PageRecord r = sample("HTTPS://a/p");
  r.fetch.final_url = "https://a/q";
  // Two entries in the chain are expected as two hops. The redirect URL is not taken from the
  // chain but is the final URL, which differs here from the record's own.
  r.fetch.redirect_chain.resize(2);
  r.fetch.error = core::FetchError{core::FetchErrorKind::timeout, "slow"};
  const auto row = build_page_row(r, 1234);
  EXPECT_EQ(row[col_is_https], sqlite::Value(std::int64_t{1}));
  EXPECT_EQ(row[col_status_text], sqlite::Value(std::string("OK")));
  EXPECT_EQ(row[col_resource_type], sqlite::Value(std::int64_t{0}));
  // The sample sets two directives, yet four bits are expected, 1 + 2 + 4 + 16 = 23, so the flags
  // are not simply one bit for each directive set.
  EXPECT_EQ(row[col_robots_flags], sqlite::Value(std::int64_t{1 | 2 | 4 | 16}));
  EXPECT_EQ(row[col_title], sqlite::Value(std::string("Caf\xc3\xa9 menu")));
  EXPECT_EQ(row[col_title_len], sqlite::Value(std::int64_t{9}));  // scalar values, not bytes
  // An empty description has NULL as its text but 0 as its length, while the missing h1 below has
  // NULL for both. The length column is what keeps the two cases apart.
  EXPECT_EQ(row[col_meta_desc], sqlite::Value(sqlite::Null{}));
  EXPECT_EQ(row[col_meta_desc_len], sqlite::Value(std::int64_t{0}));
  EXPECT_EQ(row[col_h1], sqlite::Value(sqlite::Null{}));
  EXPECT_EQ(row[col_h1_len], sqlite::Value(sqlite::Null{}));
  EXPECT_EQ(row[col_desc_px], sqlite::Value(sqlite::Null{}));
  EXPECT_EQ(row[col_title_px], sqlite::Value(std::int64_t{300}));
  EXPECT_EQ(row[col_redirect_url], sqlite::Value(std::string("https://a/q")));
  EXPECT_EQ(row[col_redirect_hops], sqlite::Value(std::int64_t{2}));
  EXPECT_EQ(row[col_error_kind], sqlite::Value(std::string("timeout")));
  EXPECT_EQ(row[col_crawled_at], sqlite::Value(std::int64_t{1234}));
  EXPECT_EQ(row[col_tables], sqlite::Value(std::int64_t{1}));

  // A record without page data: the columns counted from the page are NULL, meaning unknown,
  // whereas the robots flags are 0.
  core::PageRecord bare;
  bare.url = "http://a/";
  bare.fetch.final_url = "http://a/";
  const auto empty = build_page_row(bare, 0);
  EXPECT_EQ(empty[col_is_https], sqlite::Value(std::int64_t{0}));
  EXPECT_EQ(empty[col_robots_flags], sqlite::Value(std::int64_t{0}));
  EXPECT_EQ(empty[col_word_count], sqlite::Value(sqlite::Null{}));
  EXPECT_EQ(empty[col_lists], sqlite::Value(sqlite::Null{}));
  EXPECT_EQ(empty[col_status_text], sqlite::Value(sqlite::Null{}));
  // The final URL equals the page's own URL, so there was no redirect to name and the column stays
  // NULL.
  EXPECT_EQ(empty[col_redirect_url], sqlite::Value(sqlite::Null{}));
  EXPECT_EQ(empty[col_error_kind], sqlite::Value(sqlite::Null{}));
}

// A round trip has to give back the record except for the three large parts, which are kept
// elsewhere or not at all.
TEST(PageBlob, StoredRecordLeavesOutBodyRenderingAndScreenshot) {
  core::PageRecord r = sample("https://a/");
  r.fetch.rendered_html = "<p>rendered</p>";
  r.fetch.screenshot_png = core::Bytes{1, 2, 3};
  // Taken before the encoding, to show that the large parts are left out of the blob without being
  // removed from the caller's record.
  const core::PageRecord before = r;
  auto blob = encode_page_record(r);
  ASSERT_TRUE(blob.ok());
  EXPECT_EQ(r, before);
  auto back = decode_page_record(*blob);
  ASSERT_TRUE(back.ok()) << back.error().to_string();
  core::PageRecord expected = r;
  expected.fetch.body.clear();
  expected.fetch.rendered_html.reset();
  expected.fetch.screenshot_png.reset();
  EXPECT_EQ(*back, expected);

  // The blob itself is well formed and only the JSON inside it ends too early. The failure
  // therefore comes from the parser, and its message has to carry the position.
  auto not_json = encode_blob(std::string_view("{\"url\":"));
  auto bad = decode_page_record(*not_json);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().to_string().find(" at line 1 column "), std::string::npos)
      << bad.error().to_string();
}

// A record whose JSON is larger than a read inflates is stored cut to fit,
// never written whole to be refused: step by step, from its extracted
// values (said by the mark) to its page text, each only when needed.
TEST(PageBlob, ARecordPastTheReadersBoundIsStoredCutAndReadsBack) {
  // One MiB over the bound, so a single value of this length is too large by itself, whatever else
  // the record holds.
  const std::size_t past = kMaxInflatedBytes + (std::size_t{1} << 20);
  enum class Text { short_one, long_one, escaped };  // escaped: control bytes, six times their size in JSON
  const struct {
    const char* name;
    bool big_values;
    Text text;
    bool text_cut;
  } cases[] = {{"extracted values", true, Text::short_one, false},
               // Room for the whole text once the values are cut: the text
               // is not cut for a share of the room it does not need.
               {"extracted values, a long text that fits", true, Text::long_one, false},
               {"page text", false, Text::escaped, true},
               {"both", true, Text::escaped, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::PageRecord r = sample("https://a/big");
    core::PageData& d = *r.data;
    // A tiny value beside the big one: it is replaced by the mark as well, because the cut takes
    // the values of all extractors and does not pick out the large ones. That holds even in the
    // case where only the text is too long.
    d.custom_extraction.insert_or_assign("small", {"kept?"});
    if (c.big_values) d.custom_extraction.insert_or_assign("big", {std::string(past, 'v')});
    d.text = c.text == Text::escaped    ? std::string(past / 6, '\x01')
             : c.text == Text::long_one ? std::string(kMaxInflatedBytes / 3, 't')
                                        : "short text";
    // One span at the start of the text and one over its last two bytes. For "short text", ten
    // bytes long, these are 0 to 4 and 8 to 10.
    d.link_spans = {{0, 4}, {static_cast<std::uint32_t>(d.text.size() - 2), static_cast<std::uint32_t>(d.text.size())}};
    // Without this a case could pass merely because its record was never too large to begin with.
    ASSERT_GT(write_stored_page_record_json_size(r), kMaxInflatedBytes);
    auto blob = encode_page_record(r);
    ASSERT_TRUE(blob.ok()) << blob.error().to_string();
    auto back = decode_page_record(*blob);
    ASSERT_TRUE(back.ok()) << back.error().to_string();
    ASSERT_TRUE(back->data);
    const core::PageData& b = *back->data;
    EXPECT_EQ(back->url, r.url);
    EXPECT_EQ(b.titles, d.titles);
    EXPECT_EQ(b.word_count, d.word_count);
    // The values of every extractor say they were cut; the names stay.
    ASSERT_EQ(b.custom_extraction.size(), d.custom_extraction.size());
    for (const auto& [name, values] : b.custom_extraction) {
      EXPECT_EQ(values, std::vector<std::string>{std::string(core::kExtractionCutMark)}) << name;
    }
    // The text must be shortened and not dropped. The span at its old end now points past the text
    // and has to go, while the one at the start still fits and stays.
    if (c.text_cut) {
      EXPECT_LT(b.text.size(), d.text.size());
      EXPECT_GT(b.text.size(), 0u);
      EXPECT_EQ(b.link_spans, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 4}}));
    } else {
      EXPECT_EQ(b.text, d.text);  // the values alone were enough
      EXPECT_EQ(b.link_spans, d.link_spans);
    }
  }
}

// HTML larger than a read inflates is stored as a record is, cut to fit,
// and read back: the rendered text on a character boundary, ending with the
// mark; the body, bytes in the page's own encoding, as bytes. HTML that
// fits is kept whole.
TEST(PageBlob, HtmlPastTheReadersBoundIsStoredCutAndReadsBack) {
  const std::string mark(core::kExtractionCutMark);
  // A two-byte character across the end of the room is left out whole.
  std::string over(kMaxInflatedBytes - mark.size() - 1, 'h');
  // The leading run stops one byte short of the room left before the mark, so the two-byte
  // character would need one byte more than there is. The rendered text is expected to end before
  // it, which makes the result, mark included, one byte shorter than the bound.
  over += "\xC3\xA9" + std::string(100, 'h');
  // The bound itself is still allowed: HTML of exactly this size must come back unchanged and
  // without a mark.
  const std::string exact(kMaxInflatedBytes, 'x');
  // The cast gives both list elements the same pointer type. Without it one is a pointer to a
  // mutable string and the other to a const one, and the list's type cannot be deduced.
  for (const std::string* html : {static_cast<const std::string*>(&over), &exact}) {
    const bool cut = html == &over;
    SCOPED_TRACE(cut ? "over the bound" : "exactly the bound");
    core::PageRecord r = sample("https://a/huge");
    r.fetch.body.assign(html->begin(), html->end());
    r.fetch.rendered_html = *html;
    auto page = prepare_page(r, true);
    ASSERT_TRUE(page.ok()) << page.error().to_string();
    ASSERT_TRUE(page->html && page->html->body && page->html->rendered);
    const std::string text = cut ? over.substr(0, kMaxInflatedBytes - mark.size() - 1) + mark : exact;
    // The body is cut at the bound by bytes alone, so unlike the rendered text it carries no mark
    // and takes no account of character boundaries.
    const std::string bytes = cut ? over.substr(0, kMaxInflatedBytes) : exact;
    for (const auto& [blob, want] : {std::pair{&*page->html->body, &bytes}, std::pair{&*page->html->rendered, &text}}) {
      auto back = decode_blob(*blob);
      ASSERT_TRUE(back.ok()) << back.error().to_string();
      // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of up to
      // kMaxInflatedBytes each.
      EXPECT_TRUE(std::string(back->begin(), back->end()) == *want);
    }
  }
}

// file_ is null until open has run, so each test calls that first. Members are destroyed in
// reverse order, which releases the fixture's hold on the file before its directory object goes.
class StoredPages : public ::testing::Test {
 protected:
  void open(bool store_html) {
    core::CrawlConfig config = core::default_crawl_config();
    config.store_html = store_html;
    path_ = dir_ / "p.quarnel";
    auto f = CrawlFile::create(path_, config);
    ASSERT_TRUE(f.ok());
    file_ = *f;
  }
  TempDir dir_;
  std::filesystem::path path_;
  std::shared_ptr<CrawlFile> file_;
};

// There is no flush between the write and the read: page_record has to bring the pending page into
// the file itself.
TEST_F(StoredPages, ABufferedRecordIsReadBackAtOnce) {
  open(false);
  core::PageRecord r = sample("https://a/");
  r.fetch.rendered_html = "<p>x</p>";
  ASSERT_TRUE(file_->write_page(r).ok());
  auto back = file_->page_record("https://a/");
  ASSERT_TRUE(back.ok());
  ASSERT_TRUE(back->has_value());
  EXPECT_TRUE((*back)->fetch.body.empty());
  EXPECT_FALSE((*back)->fetch.rendered_html.has_value());
  EXPECT_EQ((*back)->data->titles, r.data->titles);
  // The URL has to match byte for byte. A missing slash or a capital in the host is another URL,
  // and asking for one is answered with none, not with an error.
  for (const char* other : {"https://a", "https://A/", "https://never/"}) {
    EXPECT_FALSE(file_->page_record(other)->has_value()) << other;
  }
  // A URL that is merely queued is known to the file but has no page yet, so it has no record
  // either.
  ASSERT_TRUE(file_->enqueue(std::vector<FrontierEntry>{{"https://a/queued", 0}}).ok());
  EXPECT_FALSE(file_->page_record("https://a/queued")->has_value());
  EXPECT_FALSE(file_->page_html("https://a/")->has_value());  // HTML storage off
}

// An HTML row exists only when there is a body or a rendering to keep, and a screenshot is stored
// independently of that setting.
TEST_F(StoredPages, HtmlRowsFollowHtmlStorage) {
  open(true);
  core::PageRecord plain = sample("https://a/plain");
  core::PageRecord rendered = sample("https://a/rendered");
  rendered.fetch.body.clear();
  rendered.fetch.rendered_html = "<p>r\xc3\xa9</p>";
  core::PageRecord nothing = sample("https://a/nothing");
  nothing.fetch.body.clear();
  // A screenshot that is present but has no bytes counts as none, which is why one row is expected
  // below although two of the four records have the field set.
  nothing.fetch.screenshot_png = core::Bytes{};
  core::PageRecord shot = sample("https://a/shot");
  shot.fetch.screenshot_png = core::Bytes{0x89, 'P'};
  for (const auto* r : {&plain, &rendered, &nothing, &shot}) ASSERT_TRUE(file_->write_page(*r).ok());

  auto p = file_->page_html("https://a/plain");
  ASSERT_TRUE(p.ok() && p->has_value());
  EXPECT_EQ(**p, (CrawlFile::StoredHtml{{'<', 'p', '>'}, std::nullopt}));
  auto q = file_->page_html("https://a/rendered");
  ASSERT_TRUE(q.ok() && q->has_value());
  EXPECT_EQ(**q, (CrawlFile::StoredHtml{{}, std::string("<p>r\xc3\xa9</p>")}));
  EXPECT_FALSE(file_->page_html("https://a/nothing")->has_value());
  // The page_html calls above have already flushed the four pages, so this separate connection can
  // count their rows.
  auto db = raw_open(path_, sqlite::OpenMode::read_only);
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM page_screens"), 1);

  // Switching HTML storage off keeps screenshots but no more HTML.
  core::CrawlConfig off = file_->config();
  off.store_html = false;
  ASSERT_TRUE(file_->set_config(off).ok());
  // This page still has the sample's body, so the missing HTML below is due to the setting and not
  // to an empty page.
  core::PageRecord later = sample("https://a/later");
  later.fetch.screenshot_png = core::Bytes{1};
  ASSERT_TRUE(file_->write_page(later).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  EXPECT_FALSE(file_->page_html("https://a/later")->has_value());
  EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM page_screens"), 2);
}

// In URL byte order (capitals first, a prefix before its extensions), each
// record as the id walk gives it, the site values of its row laid over it.
TEST_F(StoredPages, RecordsInUrlByteOrderAsTheIdWalkGivesThem) {
  open(false);
  for (const char* url : {"https://b/", "https://a/x", "https://B/", "https://a/"}) {
    ASSERT_TRUE(file_->write_page(sample(url)).ok());
  }
  ASSERT_TRUE(file_->flush_pending().ok());
  // Site values are addressed by URL id, and ids are given out by the file, so the id has to be
  // looked up first.
  std::int64_t a_id = 0;
  ASSERT_TRUE(file_->all_urls([&](std::int64_t id, std::string_view url) {
                      if (url == "https://a/") a_id = id;
                      return true;
                    })
                  .ok());
  SiteValues values;
  // Set in the pages row only, after the record was stored. Reading 7 from the record below
  // therefore proves that the row's values are laid over the blob's.
  values.inlinks = 7;
  ASSERT_TRUE(file_->update_site_values(std::vector<std::pair<std::int64_t, SiteValues>>{{a_id, values}}).ok());

  std::map<std::string, core::PageRecord> by_id;
  ASSERT_TRUE(file_->all_page_records([&](core::PageRecord r) {
                      by_id.emplace(r.url, std::move(r));
                      return true;
                    })
                  .ok());
  std::vector<std::string> urls;
  ASSERT_TRUE(file_->all_page_records_by_url([&](core::PageRecord r) {
                      EXPECT_EQ(r, by_id.at(r.url));
                      if (r.url == "https://a/") {
                        EXPECT_EQ(r.inlinks, 7u);
                      }
                      urls.push_back(r.url);
                      return true;
                    })
                  .ok());
  EXPECT_EQ(urls, (std::vector<std::string>{"https://B/", "https://a/", "https://a/x", "https://b/"}));
  int visits = 0;
  // The comma expression counts the visit and then answers false. Stopping early is a normal end:
  // the walk still reports success.
  ASSERT_TRUE(file_->all_page_records_by_url([&](core::PageRecord) { return ++visits, false; }).ok());
  EXPECT_EQ(visits, 1);
}

TEST_F(StoredPages, AllRecordsInIdOrderWithEarlyStopAndBadRows) {
  open(false);
  int visits = 0;
  ASSERT_TRUE(file_->all_page_records([&](core::PageRecord) { return ++visits, true; }).ok());
  EXPECT_EQ(visits, 0);
  // The link makes b's id older than a's: id order is first sight, not crawl order.
  core::Link link;
  link.from = "https://x/";
  link.to = "https://b/";
  ASSERT_TRUE(file_->write_links(std::vector<core::Link>{link}).ok());
  ASSERT_TRUE(file_->flush_pending().ok());
  ASSERT_TRUE(file_->write_page(sample("https://a/")).ok());
  ASSERT_TRUE(file_->write_page(sample("https://b/")).ok());
  std::vector<std::string> urls;
  ASSERT_TRUE(file_->all_page_records([&](core::PageRecord r) {
                      urls.push_back(r.url);
                      return true;
                    })
                  .ok());
  EXPECT_EQ(urls, (std::vector<std::string>{"https://b/", "https://a/"}));
  visits = 0;
  ASSERT_TRUE(file_->all_page_records([&](core::PageRecord) { return ++visits, false; }).ok());
  EXPECT_EQ(visits, 1);

  {
    auto db = raw_open(path_);
    ASSERT_TRUE(db->exec("UPDATE page_blobs SET data='not a blob' WHERE id=(SELECT MAX(id) FROM page_blobs)").ok());
  }
  // A row that is no record is passed over and named, once however often
  // it is walked.
  for (int walk = 0; walk < 2; ++walk) {
    visits = 0;
    EXPECT_TRUE(file_->all_page_records([&](core::PageRecord) { return ++visits, true; }).ok());
    EXPECT_EQ(visits, 1);
  }
  const auto damaged = file_->damaged_records();
  ASSERT_EQ(damaged.size(), 1u);
  // The walk reports the row by its id with an empty URL, yet the list has to name the page.
  EXPECT_EQ(damaged[0].url, "https://a/");
  EXPECT_EQ(damaged[0].error, "page record is not stored as a blob");
  EXPECT_EQ(damaged_record_warning(damaged[0]), "the stored record of https://a/ does not read (page record is not stored as a blob); "
                                     "the page is skipped");
  // The single read treats the damaged row as the walk does: it succeeds and answers none.
  EXPECT_FALSE(file_->page_record("https://a/").value());
  EXPECT_TRUE(file_->page_record("https://b/").value());
}

// Both values are single entries in the meta table and not page rows, so they are checked without
// any page being written.
TEST_F(StoredPages, SiteFactsAndHealth) {
  open(false);
  EXPECT_FALSE(file_->site_facts()->has_value());
  ASSERT_TRUE(file_->set_site_facts({"https://a", "User-agent: *", 404}).ok());
  EXPECT_EQ(**file_->site_facts(), (core::SiteFacts{"https://a", "User-agent: *", 404}));
  ASSERT_TRUE(file_->set_health_score({90, 10, 1}).ok());
  EXPECT_EQ((**file_->health_score()).score, 90);
  {
    auto db = raw_open(path_);
    // The added characters leave text that is no longer valid JSON. A read then answers none, just
    // as before the value was set, and does not fail.
    ASSERT_TRUE(db->exec("UPDATE meta SET value=value||' x' WHERE key IN ('site_facts','health_score')").ok());
  }
  EXPECT_FALSE(file_->site_facts()->has_value());
  EXPECT_FALSE(file_->health_score()->has_value());
}

}  // namespace
}  // namespace quarnel::store

/*
 * Runs the card build through the service on small crawl files and reads the outcome back from the
 * store: rows, property states and the count of pages without HTML. Each test fills a crawl file
 * first, then calls build_cards, then compares. The cancellation test swaps in a reader that sets
 * the cancel flag in the middle of the walk, so the stop comes at a known record and not by chance
 * of timing.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "service/cards/card_service_fixture.h"
#include "store/cards.h"

namespace quarnel::service {
namespace {

using analysis::cards::testing::card_page;
using analysis::cards::testing::stored_property;
using core::PropertyStatus;

const std::string kShoe = "https://shop.example/p/shoe";
const std::string kBoot = "https://shop.example/p/boot";

// The visitor returns true to go on to the next row. A failed read marks the test as failed but
// still returns the rows collected so far.
std::vector<core::CardRow> rows_of(store::CrawlFileAccess access) {
  std::vector<core::CardRow> rows;
  EXPECT_TRUE(store::cards(access, [&](const core::CardRow& r) {
    rows.push_back(r);
    return true;
  }));
  return rows;
}

class CardBuildOperation : public testing::CardService {
 protected:
  // Six records of which two, shoe and boot, get cards. The other four are each left out for their
  // own reason: not internal, status 301, not indexable, and no page data. Tests that expect two
  // rows depend on this mix.
  std::vector<core::PageRecord> shop() {
    auto shoe = card_page({.url = kShoe,
                           .json_ld = {R"({"@type":"Product","name":"Shoe","brand":"ACME"})"},
                           .text = "Shoe by ACME, upper of leather",
                           .h1 = {"Shoe"},
                           .body = "<p>Shoe</p>"});
    shoe.link_score = 2.5;
    auto boot = card_page({.url = kBoot, .text = "Boot", .titles = {"Boot"}});
    // Makes boot the one card page that counts as without HTML, which is the 1 in the expected
    // summary.
    boot.fetch.body.clear();  // no stored HTML
    auto external = card_page({.url = "https://other.example/x", .titles = {"X"}});
    external.is_internal = false;
    auto moved = card_page({.url = "https://shop.example/old"});
    moved.fetch.status = 301;
    auto hidden = card_page({.url = "https://shop.example/hidden"});
    hidden.indexability = core::Indexability::non_indexable;
    auto bare = card_page({.url = "https://shop.example/bare"});
    bare.data.reset();
    return {shoe, boot, external, moved, hidden, bare};
  }
};

TEST_F(CardBuildOperation, RowsWithTheirSignals) {
  auto crawl = crawl_of("shop", shop());
  store::CrawlFileAccess access(crawl->file);
  store::LogImportSummary log;
  store::BotHit a{.url = kShoe, .bot_id = "gptbot", .hits = 3};
  store::BotHit b{.url = kShoe, .bot_id = "claudebot", .hits = 4};
  ASSERT_TRUE(crawl->io->replace_log_import(log, {a, b}, {}));
  // Position 1 is the clicks column. Boot's value has the number 12.0, while shoe's "n/a" is kept
  // as text with no number, so the build must leave shoe's priority empty and not turn it into 0.
  ASSERT_TRUE(crawl->io->insert_import_values(store::ImportSource{.name = "gsc", .file = "gsc.csv"}, {{"url", false}, {"clicks", true}},
                                              {{"gsc", kBoot, 1, "12", 12.0}, {"gsc", kShoe, 1, "n/a", {}}}));
  ASSERT_TRUE(crawl->io->set_import_priority(core::ImportRef{"gsc", "clicks"}));

  auto built = run(service.build_cards(crawl->id));
  ASSERT_TRUE(built) << built.error().message;
  // Two cards, one of them without HTML; the four records that get no card appear in neither
  // number.
  EXPECT_EQ(*built, (CardBuildSummary{2, 1}));
  const auto rows = rows_of(access);
  ASSERT_EQ(rows.size(), 2u);
  // Boot comes back first although shop() lists shoe first, so the indexes here do not follow the
  // order of shop().
  EXPECT_EQ(rows[0].url, kBoot);
  EXPECT_FALSE(rows[0].has_html);
  EXPECT_EQ(rows[0].priority, 12.0);
  // Missing signals show in two ways: bot hits fall to 0, while rank and priority stay empty, so a
  // page without a rank can be told from one ranked 0.
  EXPECT_EQ(rows[0].bot_hits, 0u);
  EXPECT_FALSE(rows[0].internal_rank);
  EXPECT_EQ(rows[1].url, kShoe);
  EXPECT_EQ(rows[1].kind, core::CardKind::product);
  EXPECT_TRUE(rows[1].has_html);
  // The hits of both bots are summed per URL: 3 + 4 = 7.
  EXPECT_EQ(rows[1].bot_hits, 7u);
  EXPECT_EQ(rows[1].internal_rank, 2.5);
  EXPECT_FALSE(rows[1].priority);
  EXPECT_EQ(rows[1].built_at, testing::card_time(testing::kCardNow));
  EXPECT_EQ(store::card_meta(access, "without_html")->value_or(""), "1");

  // A priority column that is gone leaves every priority empty.
  ASSERT_TRUE(crawl->io->set_import_priority(core::ImportRef{"gsc", "impressions"}));
  // The first build gave boot the priority 12, so finding it empty now also shows that a second
  // build replaces the old rows.
  ASSERT_TRUE(run(service.build_cards(crawl->id)));
  for (const auto& r : rows_of(access)) EXPECT_FALSE(r.priority) << r.url;
}

// A product whose JSON-LD says InStock while its page says it is out of
// stock is not feed-ready; the same product in stock is.
TEST_F(CardBuildOperation, StockStatesThePageContradictsAreNotFeedReady) {
  // Both pages share this JSON-LD, so a difference between their rows can come only from the URL
  // or the stock words in the visible text.
  const std::string product =
      R"({"@type":"Product","name":"Canyon Backpack","description":"A light pack","brand":"Trailco",)"
      R"("image":"https://shop.example/a.jpg","offers":{"price":"49.00","priceCurrency":"EUR",)"
      R"("availability":"https://schema.org/InStock"}})";
  auto page = [&](const std::string& url, const std::string& stock) {
    return card_page({.url = url, .json_ld = {product}, .text = "Canyon Backpack by Trailco 49.00 EUR " + stock,
                      .h1 = {"Canyon Backpack"}});
  };
  auto crawl = crawl_of("stock", {page("https://shop.example/p/in", "In stock"),
                                  page("https://shop.example/p/out", "Out of stock")});
  store::CrawlFileAccess access(crawl->file);
  ASSERT_TRUE(run(service.build_cards(crawl->id)));
  const auto rows = rows_of(access);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].url, "https://shop.example/p/in");
  EXPECT_TRUE(rows[0].ready_openai && rows[0].ready_merchant);
  EXPECT_EQ(rows[0].not_found, 0u);
  EXPECT_EQ(rows[1].url, "https://shop.example/p/out");
  // Expects both flags to be false, as the check is on either being set; the first row above needs
  // both to be true.
  EXPECT_FALSE(rows[1].ready_openai || rows[1].ready_merchant);
  // One declared value, the availability, is not borne out by the page text, and that same value
  // is the one missing for the OpenAI feed.
  EXPECT_EQ(rows[1].not_found, 1u);
  EXPECT_EQ(rows[1].missing_openai, 1u);
}

// Four stored values cover the cases. The leather quote is in shoe's text, so it stays accepted;
// the red quote is not, so it turns stale. The size quote is absent too, but a rejected value
// keeps its status. The hidden page gets no card, so its value is not checked again and stays
// accepted although its quote is gone.
TEST_F(CardBuildOperation, OnlyStaleAgentValuesAreWrittenBack) {
  auto crawl = crawl_of("shop", shop());
  store::CrawlFileAccess access(crawl->file);
  ASSERT_TRUE(store::upsert_card_properties(
      access, {stored_property(kShoe, "material", "leather", "upper of leather", PropertyStatus::accepted),
               stored_property(kShoe, "color", "red", "a red shoe here", PropertyStatus::accepted),
               stored_property(kShoe, "size", "42", "size 42 is here", PropertyStatus::rejected),
               stored_property("https://shop.example/hidden", "color", "red", "gone gone gone",
                               PropertyStatus::accepted)}));
  ASSERT_TRUE(run(service.build_cards(crawl->id)));
  auto stored = store::card_properties(access, kShoe);
  ASSERT_TRUE(stored);
  std::map<std::string, PropertyStatus> status;
  for (const auto& p : *stored) status[p.key] = p.status;
  // The page's own title and brand are never stored: a brand the page drops
  // later cannot stay verified.
  EXPECT_EQ(status, (std::map<std::string, PropertyStatus>{{"color", PropertyStatus::stale},
                                                          {"material", PropertyStatus::accepted},
                                                          {"size", PropertyStatus::rejected}}));
  auto hidden = store::card_properties(access, "https://shop.example/hidden");
  ASSERT_TRUE(hidden);
  ASSERT_EQ(hidden->size(), 1u);
  EXPECT_EQ(hidden->front().status, PropertyStatus::accepted);
}

// Enough pages for several batches in flight: every card page once, in page
// order, its HTML counted and its stale agent value written back.
TEST_F(CardBuildOperation, ManyPagesKeepTheirOrder) {
  // With batches of 256 the 700 records go out as 256, 256 and a last 188, which is handed over
  // after the read ends. The steps 3, 5 and 7 share no factor, so every mix of missing HTML, agent
  // value and external page occurs.
  std::vector<core::PageRecord> pages;
  std::vector<core::CardProperty> agent;
  for (int i = 0; i < 700; ++i) {
    // Starting at 1000 keeps every number at four digits, so sorting the URLs as text gives the
    // same order as the pages.
    const std::string url = "https://shop.example/p/" + std::to_string(1000 + i);
    auto page = card_page({.url = url, .text = "page " + std::to_string(i), .titles = {"Page"}, .body = "<p>x</p>"});
    if (i % 3 == 0) page.fetch.body.clear();
    if (i % 7 == 0) page.is_internal = false;
    pages.push_back(std::move(page));
    if (i % 5 == 0) agent.push_back(stored_property(url, "color", "red", "a quote that is gone", PropertyStatus::accepted));
  }
  auto crawl = crawl_of("many", pages);
  store::CrawlFileAccess access(crawl->file);
  ASSERT_TRUE(store::upsert_card_properties(access, agent));
  auto built = run(service.build_cards(crawl->id));
  ASSERT_TRUE(built) << built.error().message;
  std::vector<std::string> expected;
  std::uint64_t without_html = 0;
  std::size_t stale = 0;
  for (int i = 0; i < 700; ++i) {
    // External pages are skipped before either count, as in the build. Page 21 has no HTML but is
    // external, so it adds nothing. That leaves 600 cards, 200 of them without HTML and 120 with a
    // stale value.
    if (i % 7 == 0) continue;
    expected.push_back(pages[static_cast<std::size_t>(i)].url);
    without_html += i % 3 == 0;
    stale += i % 5 == 0;
  }
  EXPECT_EQ(*built, (CardBuildSummary{expected.size(), without_html}));
  std::vector<std::string> urls;
  for (const auto& r : rows_of(access)) urls.push_back(r.url);
  EXPECT_EQ(urls, expected);
  // All 140 values went in as accepted, so each stale one found here was written by the build. The
  // 20 on external pages must still be accepted.
  std::size_t written = 0;
  EXPECT_TRUE(store::all_card_properties(access, [&](const core::CardProperty& p) {
    written += p.status == PropertyStatus::stale;
    return true;
  }));
  EXPECT_EQ(written, stale);
}

// A crawl without pages is a success, not an error, and still writes its count, as the text "0".
// An unknown id fails at the crawl lookup.
TEST_F(CardBuildOperation, EmptyCrawlAndACrawlThatIsNotOpen) {
  auto crawl = crawl_of("empty", {});
  auto built = run(service.build_cards(crawl->id));
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, (CardBuildSummary{0, 0}));
  store::CrawlFileAccess access(crawl->file);
  EXPECT_EQ(store::card_meta(access, "without_html")->value_or(""), "0");
  auto missing = run(service.build_cards("nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "crawl 'nope' is not open (use open_crawl with its path)");
}

// Cancels the build from another thread while it reads the second page.
class CancellingIo : public store::CrawlFileIo {
 public:
  // The service holds the crawl that holds this reader: a copy of the service
  // here would keep both alive for good.
  CancellingIo(std::shared_ptr<store::CrawlFile> file, const Service& service)
      : CrawlFileIo(std::move(file)), service_(&service) {}
  // Joining the thread before the visitor runs makes sure the flag is set when the second record
  // arrives. The visitor then returns false, and the first record, still waiting in a batch that
  // is not full, is never built.
  store::StoreResult<void> all_page_blobs_with_html(
      const std::function<bool(store::StoredPage, std::optional<store::EncodedHtml>)>& visitor) override {
    int seen = 0;
    return CrawlFileIo::all_page_blobs_with_html(
        [&](store::StoredPage blob, std::optional<store::EncodedHtml> html) {
          if (++seen == 2) std::thread([this] { service_->cancel_card_build(); }).join();
          return visitor(std::move(blob), std::move(html));
        });
  }

 private:
  // Not owned: the service must outlive this reader.
  const Service* service_;
};

TEST_F(CardBuildOperation, CancelledBuildWritesNothing) {
  auto crawl = crawl_of("shop", shop());
  store::CrawlFileAccess access(crawl->file);
  ASSERT_TRUE(store::upsert_card_properties(
      access, {stored_property(kShoe, "color", "red", "a red shoe here", PropertyStatus::accepted)}));
  // A cancel made before the build does not stop it.
  service.cancel_card_build();
  // Works because build_cards clears the flag when it starts. This build also supplies the rows to
  // compare with and turns the red value stale.
  ASSERT_TRUE(run(service.build_cards(crawl->id)));
  const auto before = rows_of(access);
  // Puts the value back to accepted, so a write by the cancelled build would show as stale.
  ASSERT_TRUE(store::upsert_card_properties(
      access, {stored_property(kShoe, "color", "red", "a red shoe here", PropertyStatus::accepted)}));
  // A finished build of shop() would store "1", so a "9" that survives proves the count was not
  // written.
  ASSERT_TRUE(store::set_card_meta(access, "without_html", "9"));

  // Swapped in after the first build, which had to finish; the next build takes its reader from
  // the crawl and gets this one.
  crawl->io = std::make_shared<CancellingIo>(crawl->file, service);
  auto cancelled = run(service.build_cards(crawl->id));
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, ServiceErrorKind::Conflict);
  EXPECT_EQ(cancelled.error().message, "card build cancelled");
  EXPECT_EQ(rows_of(access), before);
  EXPECT_EQ(store::card_properties(access, kShoe)->front().status, PropertyStatus::accepted);
  EXPECT_EQ(store::card_meta(access, "without_html")->value_or(""), "9");
}

}  // namespace
}  // namespace quarnel::service

/*
 * Runs the card storage against a test database that starts with three cards in each test. The
 * tests write through the store's own calls and read back through the walk, the search or raw SQL,
 * covering replacement, notes, filters, sorting, limits, properties and meta values. Raw SQL is
 * also used to plant texts and cell types that the store would not write, which shows how
 * leniently they are read. Several tests replace the starting cards, so later checks in them rest
 * on the new rows.
 */
#include "store/cards.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

// Leaves the counts, flags, times and notes at their defaults, so a test sets just what it checks.
CardRow card(std::string url, CardKind kind, std::optional<std::string> title,
             std::optional<double> priority = std::nullopt) {
  CardRow r;
  r.url = std::move(url);
  r.kind = kind;
  r.title = std::move(title);
  r.priority = priority;
  return r;
}

// Starts each test with a shoe that has missing fields and a ready feed, a page without title or
// priority, and a boot with non-ASCII letters in its title.
class CardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CardRow shoe = card("https://s/shoe", CardKind::product, "Red SHOE", 2);
    shoe.missing_openai = 2;
    shoe.ready_merchant = true;
    shoe.built_at = DateTime(std::chrono::milliseconds(1700000000123));
    // By address these sort as Boot, about, shoe, because capital letters come before small ones
    // in byte order; the index checks below rely on that.
    ASSERT_TRUE(replace_cards(crawl, {shoe, card("https://s/about", CardKind::page, std::nullopt),
                                      card("https://s/Boot", CardKind::product, "Ünïcode", 1)}));
  }
  // Reduces a search to its addresses in order. A failed search is recorded as a test failure and
  // gives an empty list, so the caller's comparison still runs.
  std::vector<std::string> urls(CardQuery q) {
    auto page = search_cards(crawl, q);
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<std::string> out;
    if (page)
      for (const auto& r : page->rows) out.push_back(r.url);
    return out;
  }
  // Declared before crawl, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  TestCrawlDb db;
  TestCrawlAccess crawl{db};
};

TEST_F(CardsTest, ReplaceVisitAndRoundTrip) {
  auto any = has_cards(crawl);
  ASSERT_TRUE(any && *any);
  std::vector<CardRow> seen;
  // The comma expression stores the row and then yields true, which keeps the walk going.
  ASSERT_TRUE(cards(crawl, [&](const CardRow& r) { return seen.push_back(r), true; }));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].url, "https://s/Boot");
  EXPECT_EQ(seen[2].built_at, DateTime(std::chrono::milliseconds(1700000000123)));
  EXPECT_FALSE(seen[1].built_at);
  int calls = 0;
  // Returning false on the first card must stop the walk after one call and still succeed.
  ASSERT_TRUE(cards(crawl, [&](const CardRow&) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);

  // The second insert fails on the repeated address after the old rows were already deleted; the
  // count of 3 proves that the delete was rolled back.
  auto dup = replace_cards(
      crawl, {card("https://s/x", CardKind::page, {}), card("https://s/x", CardKind::page, {})});
  ASSERT_FALSE(dup);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM cards"), 3);
  ASSERT_TRUE(replace_cards(crawl, {}));
  auto none = has_cards(crawl);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// The cards table has no column for a card's notes: they are kept beside
// it, read with the rows, and go with the rows a build replaces.
TEST_F(CardsTest, NotesComeBackWithTheirRows) {
  CardRow shoe = card("https://s/shoe", CardKind::product, "Shoe");
  shoe.notes = {"price_format:json_ld[0].offers.price", "aggregate_offer:json_ld[0].offers"};
  ASSERT_TRUE(replace_cards(crawl, {shoe, card("https://s/about", CardKind::page, std::nullopt)}));
  auto page = search_cards(crawl, CardQuery{});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->rows.size(), 2u);
  // Index 0 is the about page, which was saved without notes; the shoe follows at 1.
  EXPECT_TRUE(page->rows[0].notes.empty());
  EXPECT_EQ(page->rows[1].notes, shoe.notes);
  std::vector<CardRow> seen;
  ASSERT_TRUE(cards(crawl, [&](const CardRow& r) { return seen.push_back(r), true; }));
  // Compares whole rows, so the walk must attach the notes just as the search does.
  EXPECT_EQ(seen.at(1), shoe);
  // The same address comes back without notes, so an old entry left in meta would be read as its
  // own.
  ASSERT_TRUE(replace_cards(crawl, {card("https://s/shoe", CardKind::product, "Shoe")}));
  page = search_cards(crawl, CardQuery{});
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->rows.at(0).notes.empty());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM meta WHERE key LIKE 'cards.notes:%'"), 0);
}

TEST_F(CardsTest, FiltersSearchSortAndLimits) {
  // Builds a query from a lambda that sets the fields of interest; the rest stay at their
  // defaults.
  auto q = [](auto&& fill) {
    CardQuery c;
    fill(c);
    return c;
  };
  // Filter and kind contradict each other and are joined with AND, so nothing is found.
  EXPECT_EQ(urls(q([](CardQuery& c) {
              c.filter = CardFilter::products;
              c.kind = CardKind::page;
            })),
            std::vector<std::string>{});
  EXPECT_EQ(urls(q([](CardQuery& c) { c.text = "   "; })).size(), 3u);
  EXPECT_EQ(urls(q([](CardQuery& c) { c.text = " Shoe "; })),
            (std::vector<std::string>{"https://s/shoe"}));
  EXPECT_EQ(urls(q([](CardQuery& c) { c.text = "boot"; })),
            (std::vector<std::string>{"https://s/Boot"}));
  // Needle and columns fold alike, beyond ASCII too.
  EXPECT_EQ(urls(q([](CardQuery& c) { c.text = "ÜNÏ"; })), (std::vector<std::string>{"https://s/Boot"}));
  EXPECT_EQ(urls(q([](CardQuery& c) { c.text = "ünïCODE"; })), (std::vector<std::string>{"https://s/Boot"}));
  EXPECT_EQ(urls(q([](CardQuery& c) { c.filter = CardFilter::missing; })),
            (std::vector<std::string>{"https://s/shoe"}));
  EXPECT_EQ(urls(q([](CardQuery& c) { c.filter = CardFilter::feed_ready; })),
            (std::vector<std::string>{"https://s/shoe"}));
  // The about page has no priority, and SQLite sorts NULL before any number when ascending;
  // descending below puts it last.
  EXPECT_EQ(urls(q([](CardQuery& c) { c.sort = CardSort::priority; })),
            (std::vector<std::string>{"https://s/about", "https://s/Boot", "https://s/shoe"}));
  // Products come first, and the two of them are ordered by address.
  EXPECT_EQ(urls(q([](CardQuery& c) { c.sort = CardSort::kind; })),
            (std::vector<std::string>{"https://s/Boot", "https://s/shoe", "https://s/about"}));
  EXPECT_EQ(urls(q([](CardQuery& c) {
              c.sort = CardSort::priority;
              c.descending = true;
            })),
            (std::vector<std::string>{"https://s/shoe", "https://s/Boot", "https://s/about"}));

  // Five rows more than MAX_CARD_ROWS, so that the cap shows in the result.
  std::vector<CardRow> many;
  for (int i = 0; i < 10005; ++i)
    many.push_back(card("https://s/" + std::to_string(i), CardKind::page, {}));
  ASSERT_TRUE(replace_cards(crawl, many));
  // A query with limit 0 gets the default of 100 rows.
  EXPECT_EQ(urls({}).size(), DEFAULT_CARD_ROWS);
  EXPECT_EQ(urls(q([](CardQuery& c) { c.limit = 50000; })).size(), MAX_CARD_ROWS);
  // An offset past the end is no error: the page is empty but still carries the full total and the
  // offset asked for.
  auto beyond = search_cards(crawl, q([](CardQuery& c) { c.offset = 20000; }));
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->rows.empty());
  EXPECT_EQ(beyond->total, 10005u);
  EXPECT_EQ(beyond->offset, 20000u);
}

// An address is found by a word of it as it reads, whatever else narrows the list.
TEST_F(CardsTest, ASearchFindsAnAddressByItsDecodedWords) {
  const std::string sale = "https://s/%E3%82%BB%E3%83%BC%E3%83%AB/";  // /セール/
  ASSERT_TRUE(replace_cards(crawl, {card(sale, CardKind::page, "Sale"), card("https://s/b", CardKind::product, "B")}));
  // The third case guards the brackets around the text conditions: without them the OR would
  // bypass the kind, and the page would turn up in a search for products. The fourth types the
  // escaped form, whose percent signs must match literally.
  const struct {
    std::optional<CardKind> kind;
    const char* text;
    std::vector<std::string> found;
  } cases[] = {{std::nullopt, "セール", {sale}},
               {CardKind::page, "セール", {sale}},
               {CardKind::product, "セール", {}},
               {std::nullopt, "%E3%82%BB", {sale}},
               {CardKind::product, "s/b", {"https://s/b"}}};
  for (const auto& c : cases) {
    // Names the search text in a failure message, as the cases share one assertion.
    SCOPED_TRACE(c.text);
    CardQuery query;
    query.kind = c.kind;
    query.text = c.text;
    EXPECT_EQ(urls(query), c.found);
  }
}

TEST_F(CardsTest, PropertiesUpsertAndLenientTexts) {
  // The update time is left out on purpose, with a creation time of 5.
  CardProperty p{"https://s/shoe",
                 "price",
                 "10",
                 "JSON-LD offers",
                 PropertyClass::inference,
                 PropertyStatus::proposed,
                 PropertySource::agent,
                 "agent-1",
                 DateTime(std::chrono::milliseconds(5)),
                 std::nullopt};
  ASSERT_TRUE(upsert_card_properties(crawl, {p}));
  // With no update time given, the creation time is stored in its place.
  EXPECT_EQ(db.count("SELECT updated_at FROM card_props"), 5);
  p.value = "12";
  // Same address and key as before, so the row is replaced: one property remains, with value 12.
  ASSERT_TRUE(upsert_card_properties(crawl, {p}));
  auto props = card_properties(crawl, "https://s/shoe");
  ASSERT_TRUE(props);
  ASSERT_EQ(props->size(), 1u);
  EXPECT_EQ((*props)[0].value, "12");
  EXPECT_EQ((*props)[0].updated_at, DateTime(std::chrono::milliseconds(5)));

  // None of these texts is written quite as the store expects: "Fact" is simply not "inference",
  // and "Accepted" with its capital matches no status. The times are left out and read as absent.
  db.exec(
      "INSERT INTO card_props(url,key,value,evidence,class,status,source) VALUES"
      "('https://s/shoe','brand','b','e','Fact','Accepted','JSON-LD')");
  props = card_properties(crawl, "https://s/shoe");
  ASSERT_TRUE(props);
  ASSERT_EQ(props->size(), 2u);
  // Index 0 is brand, since properties are sorted by key and it comes before price.
  EXPECT_EQ((*props)[0].property_class, PropertyClass::fact);
  EXPECT_EQ((*props)[0].status, PropertyStatus::verified);
  EXPECT_EQ((*props)[0].source, PropertySource::json_ld);
  EXPECT_FALSE((*props)[0].created_at);
  auto none = card_properties(crawl, "https://s/none");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // A value of the wrong type is passed over by the walk and named.
  db.exec("UPDATE card_props SET value=x'00' WHERE key='brand'");
  std::vector<std::string> keys;
  EXPECT_TRUE(all_card_properties(crawl, [&](const CardProperty& p) { return keys.push_back(p.key), true; }));
  // The brand value was turned into a blob, so the walk skips that row, still reaches price and
  // reports success.
  EXPECT_EQ(keys, std::vector<std::string>{"price"});
  // One report for one bad row, carrying the address of the card it belongs to.
  ASSERT_EQ(crawl.damaged.size(), 1u);
  EXPECT_EQ(crawl.damaged[0].url, "https://s/shoe");
}

TEST_F(CardsTest, MetaValuesUseTheCardsPrefix) {
  ASSERT_TRUE(set_card_meta(crawl, "without_html", "12"));
  // Read with raw SQL to pin the stored key itself, which a round trip through card_meta would not
  // reveal.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM meta WHERE key='cards.without_html' AND value='12'"), 1);
  auto v = card_meta(crawl, "without_html");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "12");
  // A name that was not set succeeds and holds no value.
  auto missing = card_meta(crawl, "last_export");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

}  // namespace
}  // namespace quarnel::store

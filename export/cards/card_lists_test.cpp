/*
 * Compares the two card lists with their full expected text, so that row order, empty cells and
 * quoting are all fixed. The verification tests need only cards built in memory. The suggestions
 * test also saves two test runs to a crawl file and reads them back.
 */
#include "export/cards/card_lists.h"

#include <gtest/gtest.h>

#include "export/cards/test_cards.h"
#include "export/test_export_crawl.h"
#include "store/crawl_file_access.h"
#include "store/crawl_file_io.h"

namespace quarnel::exporting::cards {
namespace {

using core::CardKind;
using core::PropertyStatus;
using testing::make_card;
using testing::source;

// Guard and quoting are separate decisions: a leading tab gets the apostrophe but no quotes, a
// leading carriage return gets both, and a plain negative number gets neither.
TEST(CardLists, CsvFieldsAndTheFormulaGuard) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"json_ld[0].\"name\", x", "\"json_ld[0].\"\"name\"\", x\""},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"=a,b", "\"'=a,b\""},
      {"+1", "'+1"},
      {"@x", "'@x"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"-", "'-"},
      {"-x", "'-x"},
      {"-5", "-5"},
      {"-.5", "-.5"},
      // A leading number does not make a formula harmless.
      {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
      {"a\nb", "\"a\nb\""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

// The page card adds no row, as its title is confirmed and feed fields are asked of products only.
// The price is listed three times: not confirmed, then missing for each feed. The brand is absent
// from the card and so only missing, while the unconfirmed colour is no missing feed field.
TEST(CardLists, VerificationRows) {
  const CardSources sources = {
      source(make_card("https://s.example/about", CardKind::page, {{"title", "About"}})),
      source(make_card("https://s.example/p", CardKind::product,
                       {{"title", "Shoe"},
                        {"price", "9 EUR", PropertyStatus::not_found, "json_ld[0].offers.price"},
                        {"description", "D"},
                        {"image", "I"},
                        {"availability", "in_stock"},
                        {"color", "red", PropertyStatus::not_found, "a \"b\", c"}})),
  };
  EXPECT_EQ(verification_csv(sources),
            "URL,Property,Status,Feed,Evidence\n"
            "https://s.example/p,price,not_found,,json_ld[0].offers.price\n"
            "https://s.example/p,color,not_found,,\"a \"\"b\"\", c\"\n"
            "https://s.example/p,brand,missing,OpenAI,\n"
            "https://s.example/p,price,missing,OpenAI,\n"
            "https://s.example/p,brand,missing,Merchant Center,\n"
            "https://s.example/p,price,missing,Merchant Center,\n");
}

// A note on the page's data (a price that is no schema.org number) is a
// thing to fix first, listed with the values the page does not confirm.
TEST(CardLists, VerificationListsTheNotes) {
  core::Card shoe = make_card("https://s.example/p", CardKind::page, {{"title", "Shoe"}});
  // The part before the colon selects the wording and the part after it fills it in. The second
  // note concerns no single property, so its Property cell is empty.
  shoe.notes = {"price_format:json_ld[0].offers.price", "multiple_products:2"};
  EXPECT_EQ(verification_csv({source(shoe)}),
            "URL,Property,Status,Feed,Evidence\n"
            "https://s.example/p,price,note,,\"json_ld[0].offers.price is not a schema.org number (digits and a point "
            "before the decimals, no thousands separators)\"\n"
            "https://s.example/p,,note,,2 products on this page; the first one is used\n");
}

TEST(CardLists, SuggestionsFromInferencesAndTestRuns) {
  exporting::testing::TestExportCrawl crawl;
  store::CrawlFileAccess access(crawl.file());
  // Uses the id as label and each scenario's name as its id, since the list shows only the name
  // and the missing items.
  auto run = [](std::string id, std::int64_t started, std::vector<std::pair<std::string, std::vector<std::string>>> answers) {
    store::TestRun r;
    r.id = std::move(id);
    r.label = r.id;
    r.started_at = core::CardTime(std::chrono::milliseconds(started));
    for (auto& [name, missing] : answers) {
      store::RunAnswer a;
      a.scenario_id = name;
      a.scenario_name = name;
      a.answer.missing = missing;
      r.answers.push_back(std::move(a));
    }
    return r;
  };
  ASSERT_TRUE(store::save_run(access, run("old", 1000, {{"Hiking", {"weight", "=cost"}}})));
  // "weight" for Hiking is in both runs and must come out once. The newer run's rows come first,
  // although it is saved last.
  ASSERT_TRUE(store::save_run(access, run("new", 2000, {{"Hiking", {"weight"}}, {"City", {"colour, size"}}})));

  // Just the first property may appear: the second is merely proposed, and the third is accepted
  // but is no inference.
  auto card = make_card("https://s.example/p", CardKind::product,
                        {{"use_cases", "hiking", PropertyStatus::accepted, "great for hikes"},
                         {"suited_for", "kids", PropertyStatus::proposed, "q"},
                         {"material", "wool", PropertyStatus::accepted, "q"}});
  store::CrawlFileIo reader(crawl.file());
  auto csv = content_suggestions_csv({source(card)}, reader);
  ASSERT_TRUE(csv) << csv.error().to_string();
  // "=cost" gets no apostrophe here, because the scenario's name stands before it in the cell and
  // the text no longer starts with "=". The City item is quoted for its comma.
  EXPECT_EQ(*csv,
            "URL,Key,Text,Quote,Origin\n"
            "https://s.example/p,use_cases,hiking,great for hikes,agent\n"
            ",missing_information,\"City: colour, size\",,test\n"
            ",missing_information,Hiking: weight,,test\n"
            ",missing_information,Hiking: =cost,,test\n");
}

}  // namespace
}  // namespace quarnel::exporting::cards

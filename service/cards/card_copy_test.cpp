/*
 * Copies card decisions and scenarios between two crawl files and checks what reaches the target
 * and whether the source is closed again. Each test builds an older file, closes it, opens a newer
 * target and then copies by path, so the copy has to open the source itself. Refused copies must
 * leave the target empty and the source closed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "service/cards/card_service_fixture.h"
#include "store/cards.h"

namespace quarnel::service {
namespace {

using analysis::cards::testing::card_page;
using analysis::cards::testing::stored_property;
using core::PropertyStatus;

const std::string kShoe = "https://shop.example/p/shoe";
const std::string kGone = "https://shop.example/p/gone";

class CardCopy : public testing::CardService {
 protected:
  // An older crawl file, closed, with decided values and one scenario.
  std::filesystem::path older(const std::string& start) {
    // No pages are needed here, since the copy takes just properties and scenarios from the source
    // and checks quotes against the target's pages.
    auto crawl = crawl_of("older", {}, start);
    store::CrawlFileAccess access(crawl->file);
    // Three of the five values are accepted and so may be copied. The one for kGone is then
    // dropped because the target has no such page, which leaves two.
    EXPECT_TRUE(store::upsert_card_properties(
        access, {stored_property(kShoe, "material", "mesh", "upper of mesh", PropertyStatus::accepted),
                 stored_property(kShoe, "color", "red", "a red shoe", PropertyStatus::accepted),
                 stored_property(kShoe, "size", "42", "size 42", PropertyStatus::proposed),
                 stored_property(kShoe, "weight", "1 kg", "one kilogram", PropertyStatus::rejected),
                 stored_property(kGone, "brand", "Acme", "by Acme", PropertyStatus::accepted)}));
    ScenarioInput in;
    in.name = "Trails";
    in.need = "shoes for trails";
    in.expected = {kShoe};
    in.scope = "/p/";
    EXPECT_TRUE(run(service.save_scenario(crawl->id, in)));
    const std::string id = crawl->id;
    crawl.reset();  // the service's handle is the last one, so the file closes
    EXPECT_TRUE(run(service.close_crawl(id)));
    return dir.path() / "older.quarnel";
  }
  // Asks the service itself, so it shows whether a copy closed the source it had opened.
  bool is_open(const std::string& id) {
    const auto ids = service.open_crawl_ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
};

TEST_F(CardCopy, DecisionsRecheckedAndScenariosAsDrafts) {
  const auto source = older("https://shop.example/");
  // Capitals and a double space differ from the stored quote "upper of mesh", yet it must still
  // match. "size 42" is in the text as well, but that value was merely proposed, so it is not
  // copied.
  auto target = crawl_of("newer", {card_page({.url = kShoe, .text = "Upper of  MESH, size 42"})});
  store::CrawlFileAccess access(target->file);
  ASSERT_TRUE(store::upsert_card_properties(
      access, {stored_property(kShoe, "material", "cotton", "upper of mesh", PropertyStatus::proposed)}));
  // The second round shows what repeating does: properties are overwritten and stay at two, while
  // each scenario gets a new id and is added again, giving two drafts.
  for (int round = 0; round < 2; ++round) {
    auto copied = run(service.copy_cards_from_crawl(target->id, source.string()));
    ASSERT_TRUE(copied) << copied.error().message;
    // Two properties and one scenario; the stale color counts as copied too.
    EXPECT_EQ(*copied, (CopySummary{2, 1}));
    EXPECT_FALSE(is_open("older"));
  }
  auto stored = store::card_properties(access, kShoe);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0].key, "color");
  EXPECT_EQ((*stored)[0].status, PropertyStatus::stale);
  // The accepted "mesh" has replaced the target's own proposed "cotton".
  EXPECT_EQ((*stored)[1].value, "mesh");
  EXPECT_EQ((*stored)[1].status, PropertyStatus::accepted);
  EXPECT_EQ((*stored)[1].updated_at, testing::card_time(testing::kCardNow));
  auto scenarios = run(service.list_scenarios(target->id));
  ASSERT_TRUE(scenarios);
  ASSERT_EQ(scenarios->size(), 2u);
  EXPECT_NE((*scenarios)[0].id, (*scenarios)[1].id);
  for (const auto& s : *scenarios) {
    EXPECT_TRUE(s.draft);
    EXPECT_EQ(s.scope, "/p/");
    EXPECT_EQ(s.expected, std::vector<std::string>{kShoe});
  }
}

TEST_F(CardCopy, OnlyFromTheSameSite) {
  const auto source = older("https://other.example/");
  auto target = crawl_of("newer", {card_page({.url = kShoe, .text = "x"})});
  auto refused = run(service.copy_cards_from_crawl(target->id, source.string()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_EQ(refused.error().message, "the two crawls are not the same site");
  // The source is closed after a refusal too, not just after a successful copy.
  EXPECT_FALSE(is_open("older"));
  EXPECT_TRUE(run(service.list_scenarios(target->id))->empty());

  // A crawl open before the copy stays open; the target may be the source.
  auto self = run(service.copy_cards_from_crawl(target->id, (dir.path() / "newer.quarnel").string()));
  ASSERT_TRUE(self) << self.error().message;
  EXPECT_TRUE(is_open(target->id));
  auto missing = run(service.copy_cards_from_crawl(target->id, (dir.path() / "none.quarnel").string()));
  ASSERT_FALSE(missing);
}

TEST_F(CardCopy, NotIntoARunningCrawl) {
  const auto source = older("https://shop.example/");
  auto target = crawl_of("newer", {card_page({.url = kShoe, .text = "Upper of mesh"})});
  target->starting = true;  // a crawl being started counts as running
  auto refused = run(service.copy_cards_from_crawl(target->id, source.string()));
  // Reset before the assertions, because a failing ASSERT leaves the test at once and the crawl
  // would still count as running.
  target->starting = false;
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::Conflict);
  EXPECT_EQ(refused.error().message, "crawl '" + target->id + "' is running; stop it first");
  EXPECT_FALSE(is_open("older"));
  store::CrawlFileAccess access(target->file);
  // The material quote would match this page, so an empty result comes from the refusal and not
  // from a lack of values to copy.
  EXPECT_TRUE(store::card_properties(access, kShoe)->empty());
  EXPECT_TRUE(run(service.list_scenarios(target->id))->empty());
}

}  // namespace
}  // namespace quarnel::service

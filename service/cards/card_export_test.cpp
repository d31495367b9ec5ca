/*
 * Runs the AI files export against crawl files in a temporary folder and reads back what it left
 * there. The cases cover the refusal of incomplete OpenAI feed options, the selectors and the
 * folder recorded after each export, and the same export started through the general export
 * requests. The second test is one sequence on a single crawl: each export replaces the record
 * that the next check reads, so its steps cannot be reordered.
 */
#include <gtest/gtest.h>

#include "service/cards/card_service_fixture.h"
#include "service/exports/export_operations.h"
#include "store/cards.h"

namespace quarnel::service {
namespace {

using analysis::cards::testing::card_page;

class CardExportOperation : public testing::CardService {};

core::CardsExportOptions openai(std::string seller, std::vector<std::string> countries, std::string store) {
  core::CardsExportOptions o;
  o.openai_feed = true;
  o.seller_name = std::move(seller);
  o.target_countries = std::move(countries);
  o.store_country = std::move(store);
  return o;
}

TEST_F(CardExportOperation, TheOpenAiFeedNeedsItsSellerValues) {
  const std::string message =
      "the OpenAI feed needs the seller name, the target countries and the store country: fill them in the export "
      "dialog";
  // Each set leaves out one value: a blank seller, no countries, a blank store country. All three
  // must give the same message.
  for (const auto& options : {openai("   ", {"IT"}, "IT"), openai("S", {}, "IT"), openai("S", {"IT"}, " ")}) {
    // No crawl has this id, so InvalidInput here also shows that the options are checked before
    // the crawl is looked up.
    auto refused = run(service.export_ai_files("not-open", options, dir.path() / "out"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ServiceErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message, message);
  }
  // A refusal must come before anything is created on disk.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
  auto crawl = crawl_of("shop", {});
  // One empty country code is still a list with an entry, so the export goes ahead.
  EXPECT_TRUE(run(service.export_ai_files(crawl->id, openai("S", {""}, "IT"), dir.path() / "out")));
}

TEST_F(CardExportOperation, SelectorsFromTheConfigurationAndTheRecordedOptions) {
  core::CrawlConfig config = core::default_crawl_config();
  config.start_urls = {"https://shop.example/"};
  config.content_include_selectors = {"#content"};
  config.content_exclude_selectors = {".ads"};
  auto crawl = crawl_with("shop", {card_page({.url = "https://shop.example/p", .titles = {"P"}})}, config);
  // The star unwraps the service result; what is tested is the optional inside, empty before the
  // first export.
  EXPECT_FALSE(*run(service.last_cards_export_options(crawl->id)));

  core::CardsExportOptions options;
  options.markdown = true;
  auto files = run(service.export_ai_files(crawl->id, options, dir.path() / "one"));
  ASSERT_TRUE(files) << files.error().message;
  EXPECT_EQ(*files, 4u);
  // The options passed in had no selectors, so the recorded ones can only come from the crawl's
  // configuration.
  auto recorded = run(service.last_cards_export_options(crawl->id));
  ASSERT_TRUE(recorded && *recorded);
  EXPECT_EQ((*recorded)->content_include, std::vector<std::string>{"#content"});
  EXPECT_EQ((*recorded)->content_exclude, std::vector<std::string>{".ads"});

  // Only the include list is given now. The exclude list still comes from the configuration, which
  // shows that the two fall back separately.
  options.content_include = {"main"};
  ASSERT_TRUE(run(service.export_ai_files(crawl->id, options, dir.path() / "two")));
  recorded = run(service.last_cards_export_options(crawl->id));
  EXPECT_EQ((*recorded)->content_include, std::vector<std::string>{"main"});
  EXPECT_EQ((*recorded)->content_exclude, std::vector<std::string>{".ads"});
  store::CrawlFileAccess access(crawl->file);
  EXPECT_EQ(store::card_meta(access, "last_export")->value_or(""), (dir.path() / "two").string());

  // A cancel made before the export does not stop it; options that do not
  // read back as the record are none.
  service.cancel_card_build();
  EXPECT_TRUE(run(service.export_ai_files(crawl->id, options, dir.path() / "three")));
  // The number 1 stands where a boolean belongs, so the record does not read back. The call still
  // succeeds and reports no options.
  ASSERT_TRUE(store::set_card_meta(access, "export_options", "{\"markdown\":1}"));
  EXPECT_FALSE(*run(service.last_cards_export_options(crawl->id)));
}

TEST_F(CardExportOperation, AsAnExportRequest) {
  auto crawl = crawl_of("shop", {card_page({.url = "https://shop.example/p", .titles = {"P"}})});
  core::ExportSpec request;
  request.dir = (dir.path() / "scheduled").string();
  core::CardsExportOptions options;
  options.llms = true;
  // The type of the options assigned to kind is what makes this request an AI files export.
  request.kind = options;
  std::vector<core::ExportSpec> requests{request};
  auto done = run(run_exports(service, crawl->id, requests));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "scheduled" / "llms.txt"));
}

}  // namespace
}  // namespace quarnel::service

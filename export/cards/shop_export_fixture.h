// The fixture shop stored in a crawl file with a few agent values and a
// test run, ready to be exported, for the card export tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "export/cards/cards_export.h"
#include "export/cards/shop_fixture.h"
#include "export/test_export_crawl.h"
#include "store/crawl_file_access.h"
#include "store/crawl_file_io.h"

namespace quarnel::exporting::cards::testing {

namespace fs = std::filesystem;
using core::PropertyStatus;

// Equals the default origin of shop_records, so the URLs that agent_value builds match those of
// the stored pages.
inline const std::string kShop = "https://shop.example";

// The quote is passed as the property's evidence, and the status is set afterwards because
// new_property is not given one. `path` is joined to the origin as it is, so it has to start with
// "/".
inline core::CardProperty agent_value(const std::string& path, const std::string& key, const std::string& value,
                               const std::string& quote, PropertyStatus status) {
  core::CardProperty p = core::new_property(kShop + path, key, value, quote, core::PropertySource::agent);
  p.status = status;
  p.proposed_by = "assistant";
  // One fixed instant for both stamps keeps the stored values the same from run to run.
  p.created_at = core::CardTime(std::chrono::milliseconds(1'700'000'000'000));
  p.updated_at = p.created_at;
  return p;
}

inline core::CardsExportOptions all_files() {
  core::CardsExportOptions o;
  o.markdown = o.llms = o.openai_feed = o.merchant_feed = o.jsonld = true;
  o.seller_name = "Acme Goods";
  o.target_countries = {"IT", "DE"};
  o.store_country = "IT";
  o.llms_section_limit = 3;
  o.links_to_markdown = true;
  return o;
}

// Every file under `dir`, as paths relative to it, sorted.
inline std::vector<std::string> files_under(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error_code overloads a missing folder does not throw here: the iterator starts at the
  // end and the list stays empty.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory()) out.push_back(fs::relative(it->path(), dir).string());
  }
  // Directory order is unspecified, so tests can compare the list only once it is sorted.
  std::sort(out.begin(), out.end());
  return out;
}

class CardExport : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test exports from a
  // half-filled crawl.
  void SetUp() override {
    core::CrawlConfig config = crawl.file()->config();
    config.store_html = true;
    ASSERT_TRUE(crawl.file()->set_config(config));
    for (const auto& r : shop_records(kShop)) crawl.write(r);
    crawl.flush();
    store::CrawlFileAccess access(crawl.file());
    const std::string quote = "Suited for runners who train on rough trails.";
    // Three values are accepted and two are only proposed. The first one holds a comma and double
    // quotes, which CSV and JSON have to quote or escape.
    ASSERT_TRUE(store::upsert_card_properties(
        access, {agent_value("/p/trail-shoe", "use_cases", "trail running, \"rough\" ground", quote,
                             PropertyStatus::accepted),
                 agent_value("/p/trail-shoe", "suited_for", "runners", quote, PropertyStatus::proposed),
                 agent_value("/p/graph-boot", "material", "leather", "a quote the page lost", PropertyStatus::accepted),
                 agent_value("/p/graph-boot", "brand", "Alpine", "Boot Alpine Pro", PropertyStatus::proposed),
                 agent_value("/p/hidden", "material", "wool", "Hidden", PropertyStatus::accepted)}));
    store::TestRun run;
    run.id = "run-1";
    run.label = "Spring";
    run.started_at = core::CardTime(std::chrono::milliseconds(1'700'000'000'000));
    store::RunAnswer answer;
    answer.scenario_id = "s1";
    answer.scenario_name = "Wet trails";
    // The leading "=" makes the second entry one that needs_formula_guard reports.
    answer.answer.missing = {"waterproofing", "=sole grip"};
    run.answers.push_back(answer);
    ASSERT_TRUE(store::save_run(access, run));
  }

  // Without a reader the export reads the crawl file through a local CrawlFileIo; with one, a test
  // can put its own reader in between. The fixed day string keeps the output independent of the
  // clock.
  core::Result<CardsExportSummary, core::CoreError> export_to(const fs::path& folder,
                                                              const core::CardsExportOptions& options,
                                                              store::CrawlReader* reader = nullptr) {
    store::CrawlFileIo io(crawl.file());
    return export_cards(reader ? *reader : io, options, folder, cancel, [] { return std::string("2024-05-06"); });
  }

  exporting::testing::TestExportCrawl crawl;
  std::atomic<bool> cancel{false};
};

}  // namespace quarnel::exporting::cards::testing
